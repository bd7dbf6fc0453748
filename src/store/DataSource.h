#pragma once

#include "store/StoreResult.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

// Named data sources (the program uses one, "Brevan") and the connections
// opened on them. Every database operation opens its own connection with
// OpenConnection(ConnectionString()) and lets it go at its end.

inline const QString DataSourceName = QStringLiteral("Brevan");

// Request code for adding a system data source.
constexpr int ODBC_ADD_SYS_DSN = 4;

// The Qt SQL drivers of the two engines.
inline const QString SqliteDriverName = QStringLiteral("QSQLITE");
inline const QString ServerDriverName = QStringLiteral("QPSQL");

// Where a data source points.
struct DataSourceInfo {
    QString name;     // "Brevan"
    QString driver;   // Qt SQL driver: "QSQLITE" or "QPSQL"
    QString database; // SQLite file path, or the server's database name
    QString host;     // server only: name, address, or a socket folder
    int port = 0;     // server only
    QString user;     // server only
    QString sslMode;  // server only: libpq sslmode, empty for libpq's default
    bool isServer() const { return driver == ServerDriverName; }
    // "name" on host:port, for messages.
    QString serverText() const;
};

// A station points "Brevan" at a PostgreSQL server with its own section of
// Setting.dat, which the default settings never write:
//   [Database]
//   Driver=QPSQL      (QSQLITE, or no section: the file beside the program)
//   Host=...          required
//   Port=5432         optional
//   Name=...          the database on the server, required
//   User=...          required
//   SslMode=...       optional: disable, allow, prefer, require, verify-ca, verify-full
// The password never lives there (see LoadDatabasePassword).
inline const QString DatabaseSectionName = QStringLiteral("Database");
constexpr int DefaultServerPort = 5432;

// Reads one key of that section: an empty text when the key is missing.
using DatabaseSettingReader = std::function<QString(const QString& key)>;

struct DatabaseSettings {
    enum class Kind { File, Server, Invalid };
    Kind kind = Kind::File;
    DataSourceInfo server; // Server: where "Brevan" points
    // Invalid: what is wrong and how to mend it. Otherwise a warning for the
    // operator, or empty.
    QString problem;
};

// What the station's [Database] section asks for.
DatabaseSettings ReadDatabaseSettings(const DatabaseSettingReader& read);

// The text a failed registration is told with; the window shows it titled
// with the executable's name.
inline const QString DsnCreationFailed = QStringLiteral("DSN Creation Failed");

// Records the data source "Brevan" for the SQLite database file at
// databasePath. Fails with DsnCreationFailed for an unknown request or a
// path that cannot hold the database.
Result<> RegisterDataSource(int request, const QString& databasePath);

// The same for a PostgreSQL server (driver QPSQL, host, database name, user).
Result<> RegisterDataSource(int request, const DataSourceInfo& server);

// Forgets the data source; operations on it then fail with the reason given.
void UnregisterDataSource(const QString& name, const QString& reason);

// The registered data source of that name; an empty info when none.
DataSourceInfo RegisteredDataSource(const QString& name);

// "DSN=Brevan;PWD=<database password>". For a server the password is only
// sent when the dbpassword file gives one; otherwise "DSN=Brevan" lets libpq
// find it in the standard password file (PGPASSFILE or ~/.pgpass). The
// password is never logged or shown.
QString ConnectionString();

// The database password setting: the documented default unless the station
// overrides it.
QString DatabasePassword();

// Overrides the database password (an empty text restores the default).
void SetDatabasePassword(const QString& password);

// True when the station's own password (the dbpassword file) is in use.
bool HasDatabasePasswordOverride();

// Reads the station's override from the file "dbpassword" in the program
// folder (first line). The file must be readable by its owner only; a file
// that others can read, or an empty one, is not used and the reason is the
// error. No file: the default applies.
Result<> LoadDatabasePassword(const QString& programFolder);

// How long a statement waits for a database (or, on a server, a row) that
// another connection holds locked before it fails (milliseconds, default 5000).
void SetBusyTimeout(int milliseconds);
int BusyTimeout();

// How a SQLite connection treats the file when it opens: Durable switches a
// file that can be written to the WAL journal and commits with synchronous
// FULL (every operation; a file that can only be read is opened as it is, so
// it can still be read); AsIs leaves the file exactly as it is (the start-up
// check of a file the program did not make); ReadOnly only reads and leaves
// every file untouched, also on read-only media (a check of the records): a
// database with a -wal or -journal file beside it is copied with those files
// into a temporary folder and the copy is opened (it is removed with the
// connection), otherwise the file is opened read-only and immutable. Opening
// the station's own files would let the engine checkpoint the WAL, roll back
// a journal or remove -wal/-shm. On a server ReadOnly is AsIs.
enum class OpenMode { Durable, AsIs, ReadOnly };

// An open connection for one operation. It closes and removes itself when it
// goes out of scope (a lent idle connection goes back instead). Movable, not
// copyable.
class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool isOpen() const;
    // The reason the connection failed to open.
    StoreError failure() const;
    // The same as one text, in the program's language.
    QString errorText() const { return failure().message(); }
    QSqlDatabase database() const;

private:
    friend Connection OpenConnection(const QString& connectionString, OpenMode mode);
    void release();
    QString m_name;
    StoreError m_error;
    bool m_failed = false;
    bool m_borrowed = false; // the idle connection, lent for this operation
    // ReadOnly: the folder holding the copy that is open, removed after it.
    std::shared_ptr<QTemporaryDir> m_copy;
};

// Parses "DSN=...;PWD=..." and opens a fresh connection on that data source;
// on the main thread a durable SQLite operation is lent the idle connection
// of KeepDataSourceWarm instead while no other operation has it.
// A server that does not answer is given up after ServerConnectTimeout seconds.
Connection OpenConnection(const QString& connectionString, OpenMode mode = OpenMode::Durable);
constexpr int ServerConnectTimeout = 5;

// Keeps one idle connection open on a SQLite data source for the rest of the
// run (at start-up and after each save, on the main thread; cheap when it is
// open already). It has read the database once, so it holds the WAL and its
// index open: without it every operation's connection is the last one to
// close, and the last one checkpoints and removes the WAL, several extra disk
// syncs per save. Registering the data source again, LetDataSourceGo, or the
// end of the program, lets it go.
void KeepDataSourceWarm(const QString& name);

// Lets the idle connection go (main thread), so the next operation opens the
// database afresh: after a write was refused, a file whose permissions were
// mended since is then opened as it is now.
void LetDataSourceGo();
