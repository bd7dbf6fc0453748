#pragma once

#include "reports/frmPrintReport.h"

#include <QObject>
#include <QString>

// Which print of a ticket is asked for.
enum class TicketPrint {
    AfterSave, // the ticket of a weighing just stored
    Again,     // the ticket of a stored weighing, from the transaction list
};

// Prints the ticket of one transaction through printer, with the template
// Reports/rptTicket.rpt of programFolder. A ticket is marked as a duplicate
// only when a ticket of that transaction has reached a printer before; a
// ticket that reaches a printer (at once, or later from its preview) is
// recorded. A failure is told by the printer; returns false then.
bool PrintTicket(frmPrintReport* printer, const QString& programFolder, const QString& recNo,
                 TicketPrint which, ReportDestination destination);

// The report printer a window holds in its vfrmPrintReport, made on first
// use as a hidden child of the window, with the window's settings; its
// Closed empties the reference through the window's vfrmPrintReport_Closed.
template <class Holder> frmPrintReport* HeldPrinter(Holder* holder, const Settings* settings) {
    if (!holder->vfrmPrintReport) {
        holder->vfrmPrintReport = new frmPrintReport(settings, holder, holder->stationDatabase());
        QObject::connect(holder->vfrmPrintReport.data(), &frmPrintReport::Closed, holder,
                         &Holder::vfrmPrintReport_Closed);
    }
    return holder->vfrmPrintReport;
}
