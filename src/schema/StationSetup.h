#pragma once

#include "db/DataSource.h"
#include "db/DatabaseSetup.h"

#include <QString>
#include <QStringList>

// Creates a SQLite database file with the three tables at path. It is built
// under a temporary name and moved into place only when complete, and never
// replaces an existing file. Its ledger begins with the key and head the
// station's ledger context names (none: beside the file).
Result<> CreateDatabaseFile(const QString& path,
                            const std::shared_ptr<LedgerContext>& ledger = nullptr);

// On a server database that has none of the three tables, creates them from
// the schema in one transaction. Stations starting together take turns, so
// only one of them creates the tables. A database with some but not all of
// them is left as it is and reported. The value tells whether this call made
// them.
Result<bool> CreateServerTables(QSqlDatabase db);

// A database made ready at start-up.
struct PreparedDatabase {
    bool created = false; // a new, empty database file (or the server's tables) was made
    QString notice;       // for the operator: where the new one was made; else empty
};

// Makes the registered data source usable at start-up: a SQLite file that
// does not exist yet is created from the schema, and so are the tables of a
// server database that has none; an existing database is never changed
// beyond a check that it has the three tables and, on a file, a write of one
// header value as it was, which finds a file, folder, -wal or -shm file that
// cannot be written. The error says what is wrong and what to do; a database
// that can only be read is still there to read from.
Result<PreparedDatabase> PrepareDatabase(const StationDatabase& database);
