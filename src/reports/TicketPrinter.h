#pragma once

#include "core/Result.h"
#include "reports/frmPrintReport.h"

#include <QString>

#include <functional>

// Which print of a ticket is asked for.
enum class TicketPrint {
    AfterSave, // the ticket of a weighing just stored
    Again,     // the ticket of a stored weighing, from the transaction list
};

// Told when a ticket reached a printer: at once, or later from its preview's
// "Cetak"; over is the window it was printed from.
using TicketReachedPrinter = std::function<void(QWidget* over)>;

// Prints the ticket of one transaction through printer, with the template
// Reports/rptTicket.rpt of programFolder. A ticket is marked as a duplicate
// only when it is printed again and a ticket of that transaction has reached
// a printer before (or that cannot be read). It records nothing and shows
// nothing itself: reached is told when the ticket reaches a printer, and a
// failed print is told by the printer, whose reason the error carries.
Result<> PrintTicket(frmPrintReport* printer, const QString& programFolder, const QString& recNo,
                     TicketPrint which, ReportDestination destination,
                     const TicketReachedPrinter& reached);

// What a window does when its ticket reached a printer: records the print
// through the weighing's RecordTicketPrinted (the record of printed tickets
// and the ledger, in the name of the operator of the moment) and tells the
// operator over the window when the record fails.
void RecordTicketPrintOrTell(QWidget* over, const StationDatabase& database,
                             const Settings* settings, const QString& recNo);
