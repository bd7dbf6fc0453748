#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"
#include "ledger/Ledger.h"

#include <QString>

// The operator's operations on stored weighings, each one transaction on a
// connection of its own: the repositories' writes and the ledger entry that
// records them, or nothing. (The save is SaveTransaction.)

// Deletes one weighing, with a ledger entry that holds the whole row, its
// unit (that of its save entry, else unit), who deleted it and why
// (optional). A failure leaves the row and no entry.
Result<int> RemoveWeighing(const StationDatabase& database, const QString& recNo,
                           const QString& actor, const QString& reason = QString(),
                           const QString& unit = QString());

// Records that the ticket recNo reached a printer: a row of the printed
// tickets and a ledger entry, a Reprint when a ticket of it had reached a
// printer before, else a Print (a first print after a failed one is no
// reprint). The value is the entry's kind.
Result<LedgerEntry::Kind> RecordPrintedTicket(const StationDatabase& database, const QString& recNo,
                                              const QString& actor);

// Appends one entry that records no repository change (a settings change),
// in a transaction of its own.
Result<LedgerEntry> RecordLedgerEntry(const StationDatabase& database, const LedgerEntry& entry);
