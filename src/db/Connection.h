#pragma once

#include "core/Result.h"
#include "db/DataSourceInfo.h"
#include "db/LedgerContext.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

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

// A server that does not answer is given up after this many seconds.
constexpr int ServerConnectTimeout = 5;
// How long a statement waits for a database (or, on a server, a row) that
// another connection holds locked before it fails.
constexpr int DefaultBusyTimeout = 5000;

// What a connection is opened with: the source, the server password (empty:
// libpq looks in PGPASSFILE or ~/.pgpass), the wait for locks and the ledger
// context of the station it serves (none: the connection gets its own).
struct ConnectionTarget {
    DataSourceInfo source;
    QString password;
    int busyTimeout = DefaultBusyTimeout;
    std::shared_ptr<LedgerContext> ledger;
};

// An open connection for one operation: one opened for it, closed and removed
// when it goes out of scope, or a station's kept connection lent to it and
// handed back then. Movable, not copyable.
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
    Error failure() const;
    // The same as one text, in the program's language.
    QString errorText() const { return failure().message(); }
    QSqlDatabase database() const;
    // True for a kept connection that served earlier operations (it may have
    // lost its server since).
    bool reused() const { return m_reused; }
    // The connection is not to be used again: a kept one is closed when it
    // is handed back.
    void discard() { m_discard = true; }

    // Lets go of an open connection without closing it: it stays open under
    // the name returned, for whoever keeps it (and closes it).
    QString detach();

    // A connection that failed to open, for that reason.
    static Connection failed(const Error& error);
    // Opens a fresh connection of its own on the target.
    static Connection open(const ConnectionTarget& target, OpenMode mode);
    // Lends the open connection of that name; giveBack(discard) runs when
    // the operation is done with it.
    static Connection lent(const QString& name, bool reused,
                           std::function<void(bool discard)> giveBack);

private:
    void release();
    QString m_name;
    Error m_error;
    bool m_failed = false;
    bool m_reused = false;
    bool m_discard = false;
    std::function<void(bool)> m_giveBack; // set for a lent connection
    // ReadOnly: the folder holding the copy that is open, removed after it.
    std::shared_ptr<QTemporaryDir> m_copy;
};

// A file database that is not there (opened, it would fail in the engine's
// words, or be made anew empty): what to do about it.
std::optional<Error> MissingDatabaseFile(const DataSourceInfo& info);

// The wait for locks the connection was opened with (its own setting).
int BusyTimeoutOf(const QSqlDatabase& db);

// Whether a server connection is still there, asked without a round trip:
// one whose server spoke while it was idle (its last words before it ended
// the session) is gone. A file connection is always there.
bool ConnectionAlive(const QSqlDatabase& db);

// Closes and removes the open connection of that name (its kept statements
// let go first).
void CloseConnection(const QString& name);

// A statement prepared once on a kept connection and kept with it (on a
// server each fresh prepare costs two more round trips, PREPARE and
// DEALLOCATE, and on a file the engine parses it again), or prepared for this
// use alone on a connection that keeps none. The statement serves the
// connection's own thread, one use at a time; it is finished when this goes
// out of scope, so a kept read holds nothing open. When it cannot be
// prepared, the query holds the error.
class PreparedQuery {
public:
    PreparedQuery(const QSqlDatabase& db, const QString& sql);
    ~PreparedQuery();
    PreparedQuery(const PreparedQuery&) = delete;
    PreparedQuery& operator=(const PreparedQuery&) = delete;

    bool isPrepared() const { return m_prepared; }
    // Binds the values in order and runs the statement; false when it was
    // not prepared or failed (the query holds the error).
    bool exec(const QVariantList& values);
    QSqlQuery& operator*() { return *m_query; }
    QSqlQuery* operator->() { return m_query; }

private:
    QSqlQuery m_own;
    QSqlQuery* m_query = &m_own;
    bool m_prepared = false;
};

// The connection of that name keeps its prepared statements from now on.
void KeepStatementsOf(const QString& connectionName);
