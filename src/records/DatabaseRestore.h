#pragma once

#include <QDateTime>
#include <QString>

// Puts a backup copy in place of a station's SQLite database, as a command
// rather than by hand: the live database (with its -wal and -shm files) is
// set aside under a dated name, the backup copied into place whole, the
// ticket counter set to the highest number ever issued and a signed Restore
// entry appended, so no ticket number is issued twice and the ledger tells
// what happened.

struct RestoreOutcome {
    bool ok = false;
    QString message;  // for the operator: what was done, or why not
    QString setAside; // where the live database went; empty when nothing moved
};

// The station's ledger key and head files must be named before (a station's
// start does). A backup of another ledger than the head's is refused.
RestoreOutcome RestoreDatabase(const QString& databasePath, const QString& backupPath,
                               const QDateTime& now);
