#pragma once

#include <QSqlDatabase>
#include <QString>

// Named data sources (the program uses one, "Brevan") and the connections
// opened on them. Every database operation opens its own connection with
// OpenConnection(ConnectionString()) and lets it go at its end.

inline const QString DataSourceName = QStringLiteral("Brevan");

// Request code for adding a system data source.
constexpr int ODBC_ADD_SYS_DSN = 4;

// Where a data source points.
struct DataSourceInfo {
    QString name;     // "Brevan"
    QString driver;   // Qt SQL driver: "QSQLITE" or "QPSQL"
    QString database; // SQLite file path, or the server's database name
    QString host;     // server only
    int port = 0;     // server only
    QString user;     // server only
};

// Records the data source "Brevan" for the SQLite database file at
// databasePath (or for the configured server). Returns false and shows
// "DSN Creation Failed" (titled with the executable's name) when it fails.
bool RegisterDataSource(int request, const QString& databasePath);

// The registered data source of that name; an empty info when none.
DataSourceInfo RegisteredDataSource(const QString& name);

// "DSN=Brevan;PWD=<database password>". The password is never logged or shown.
QString ConnectionString();

// The database password setting: the documented default unless the station
// overrides it.
QString DatabasePassword();

// Overrides the database password (an empty text restores the default).
void SetDatabasePassword(const QString& password);

// Reads the station's override from the file "dbpassword" in the program
// folder (first line). The file must be readable by its owner only; a file
// that others can read, or an empty one, is not used and false is returned
// with the reason. No file: the default applies and true is returned.
bool LoadDatabasePassword(const QString& programFolder, QString* problem = nullptr);

// How long a statement waits for a database that another connection holds
// locked before it fails (milliseconds, default 5000).
void SetBusyTimeout(int milliseconds);
int BusyTimeout();

// How a SQLite connection treats the file when it opens: Durable switches it
// to the WAL journal with synchronous FULL (every operation); AsIs leaves the
// file exactly as it is (the start-up check of a file the program did not make).
enum class OpenMode { Durable, AsIs };

// An open connection for one operation. It closes and removes itself when it
// goes out of scope. Movable, not copyable.
class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool isOpen() const;
    // The reason the connection failed to open, in the program's language.
    QString errorText() const;
    QSqlDatabase database() const;

private:
    friend Connection OpenConnection(const QString& connectionString, OpenMode mode);
    void release();
    QString m_name;
    QString m_error;
};

// Parses "DSN=...;PWD=..." and opens a fresh connection on that data source.
Connection OpenConnection(const QString& connectionString, OpenMode mode = OpenMode::Durable);

// Keeps one idle connection open on a SQLite data source for the rest of the
// run (called at start-up, on the main thread). Without it every operation's
// connection is the last one to close, and the last one checkpoints and
// removes the WAL: several extra disk syncs per save. Registering the data
// source again, or the end of the program, lets it go.
void KeepDataSourceWarm(const QString& name);
