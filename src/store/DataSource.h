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

// The database password setting.
QString DatabasePassword();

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
    friend Connection OpenConnection(const QString& connectionString);
    void release();
    QString m_name;
    QString m_error;
};

// Parses "DSN=...;PWD=..." and opens a fresh connection on that data source.
Connection OpenConnection(const QString& connectionString);
