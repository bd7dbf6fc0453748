#pragma once

#include "core/Result.h"
#include "db/Connection.h"
#include "db/DataSourceInfo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The station's database, built once at start from its settings (the file
// beside the program or the server of its [Database] section, the password
// read once from its owner-only file) and handed to every use case that reads
// or writes the records. A copy is the same database.
//
// It keeps one connection per thread that uses it, opened at the first
// operation and lent to one operation at a time: a server save then costs its
// statements, not a new session and a password exchange, and a SQLite file
// keeps its WAL open between saves. Before a kept server connection is lent
// it is checked; one whose server ended the session is opened anew. An
// operation run through run() that finds its kept connection lost part way
// (the server restarted, the session was ended) is run once more on a new
// one, as long as nothing of it was committed.
class StationDatabase {
public:
    // No database: every operation fails with the reason given.
    explicit StationDatabase(const QString& reason = QString());
    // The database the target names.
    explicit StationDatabase(const ConnectionTarget& target);

    bool isValid() const;
    bool isServer() const;
    const DataSourceInfo& source() const;
    // The station's ledger context, shared by every connection it opens
    // (empty for no database).
    const std::shared_ptr<LedgerContext>& ledgerContext() const;
    // The same database and station without the connections this one keeps:
    // the file as it is now, after it was replaced.
    StationDatabase reopened() const;
    // The same database with another wait for locks (new connections).
    StationDatabase withBusyTimeout(int milliseconds) const;
    int busyTimeout() const;

    // A connection for one operation: the calling thread's kept one for a
    // Durable operation while no other operation has it, else a fresh one.
    Connection OpenConnection(OpenMode mode = OpenMode::Durable) const;

    // Runs the operation on a connection (see above for the second try).
    template <typename T>
    Result<T> run(const std::function<Result<T>(QSqlDatabase)>& operation,
                  OpenMode mode = OpenMode::Durable) const {
        std::optional<Error> first; // what the first try ran into
        for (int attempt = 0;; ++attempt) {
            Connection connection = OpenConnection(mode);
            if (!connection.isOpen())
                return first ? *first : connection.failure();
            Result<T> result = operation(connection.database());
            if (result || !lostPartWay(connection, result.error(), attempt))
                return result;
            first = result.error();
        }
    }

    // Closes the calling thread's kept connection (once no operation has it),
    // so the next operation opens the database as it is then: after a write
    // was refused, a file whose permissions were mended since is opened anew.
    void letGo() const;

private:
    struct Shared;
    bool lostPartWay(Connection& connection, const Error& error, int attempt) const;
    std::shared_ptr<Shared> d;
};

// The documented database password of the platform's connection string: a
// station's own server password is never it, and it is never shown.
inline const QString DefaultDatabasePassword = QStringLiteral("MorqetilZTX5831");

// The station's own server password: the first line of the file "dbpassword"
// in the program folder, which only its owner may read. No file: an empty
// text (libpq then looks in PGPASSFILE or ~/.pgpass). A file that others can
// read, or an empty one, is not used and the reason is the error.
Result<QString> ReadDatabasePassword(const QString& programFolder);
