#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"

#include <QString>

// The operator's operations on stored weighings, each one transaction: the
// repository's writes and the ledger entry that records them, or nothing.

// Deletes one weighing in its own write transaction, with a ledger entry that
// holds the whole row, its unit (that of its save entry, else unit), who
// deleted it and why (optional). A failure leaves the row and no entry.
Result<int> RemoveWeighing(const StationDatabase& database, const QString& recNo,
                           const QString& actor, const QString& reason = QString(),
                           const QString& unit = QString());
