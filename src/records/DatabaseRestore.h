#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"

#include <QDateTime>
#include <QString>

// Puts a backup copy in place of a station's SQLite database, as a command
// rather than by hand: the live database (with its -wal and -shm files) is
// set aside under a dated name, the backup copied into place whole, the
// ticket counter set to the highest number ever issued and a signed Restore
// entry appended, so no ticket number is issued twice and the ledger tells
// what happened.

// A finished restore.
struct RestoredDatabase {
    QString message;  // for the operator: what was done
    QString setAside; // where the live database went; empty when there was none
};

// Puts the backup in place of the station's SQLite database, checked with the
// key and head its ledger context names. A backup of another ledger than the
// head's is refused. On an error (its text says why not) the live database is
// where it was.
Result<RestoredDatabase> RestoreDatabase(const StationDatabase& database, const QString& backupPath,
                                         const QDateTime& now);
