#pragma once

#include "core/Result.h"
#include "ledger/Ledger.h"

#include <QString>

// The record a ticket's paper stands on: whether a ticket of a weighing has
// reached a printer before, its save entry in the ledger, and the print that
// is recorded when a ticket reaches a printer. No widgets: the window that
// prints shows what fails.

// Whether a ticket of the weighing recNo has reached a printer (so that a
// reprint is a copy).
Result<bool> TicketPrintedBefore(const StationDatabase& database, const QString& recNo);

// The weighing's save entry in the ledger, so the paper can be checked
// against the record ("brevan verify --ticket"): its number and short code.
// Both empty for a weighing stored before the ledger.
struct TicketLedgerMark {
    QString entry;
    QString code;
};
Result<TicketLedgerMark> ReadTicketLedgerMark(const StationDatabase& database,
                                              const QString& recNo);

// Records that the ticket recNo reached a printer, in the record of printed
// tickets and in the ledger, in the name of operatorName, and logs it. The
// value is what was recorded: a first print or a reprint.
Result<LedgerEntry::Kind> RecordTicketPrinted(const StationDatabase& database, const QString& recNo,
                                              const QString& operatorName);
