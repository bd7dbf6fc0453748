#include "reports/TicketPrinter.h"

#include "core/EventLog.h"
#include "reportengine/ReportRequests.h"
#include "reports/ReportPreview.h"
#include "settings/AppSettings.h"
#include "weighing/TicketRecord.h"
#include "widgets/MessageBox.h"

Result<> PrintTicket(frmPrintReport* printer, const QString& programFolder, const QString& recNo,
                     TicketPrint which, ReportDestination destination,
                     const TicketReachedPrinter& reached) {
    // When the record cannot be read the ticket is taken as printed: two
    // tickets called original would be worse than a first print marked as a
    // copy.
    bool duplicate = false;
    if (which == TicketPrint::Again) {
        const Result<bool> printed = TicketPrintedBefore(printer->stationDatabase(), recNo);
        duplicate = !printed || *printed;
    }
    const Result<TicketLedgerMark> mark = ReadTicketLedgerMark(printer->stationDatabase(), recNo);
    printer->setRequest(ticketReportRequest(programFolder, recNo, duplicate,
                                            mark ? mark->entry : QString(),
                                            mark ? mark->code : QString()));
    if (!printer->PrintReport(destination)) {
        logWarning(QStringLiteral("Tiket %1 tidak tercetak").arg(recNo));
        return Failure(printer->lastError());
    }
    if (destination != frmPrintReport::ToPrinter)
        logInfo(QStringLiteral("Tiket %1 ditampilkan di layar").arg(recNo));
    // Only a ticket that reaches a printer counts: at once, or later from
    // its preview's "Cetak". A preview that merely opens is no print.
    if (!reached)
        return {};
    if (destination == frmPrintReport::ToPrinter) {
        reached(printer->holder());
    } else if (ReportPreview* preview = printer->previews().value(printer->previews().size() - 1)) {
        QObject::connect(preview, &ReportPreview::printed, preview,
                         [preview, reached] { reached(preview); });
    }
    return {};
}

void RecordTicketPrintOrTell(QWidget* over, const StationDatabase& database,
                             const Settings* settings, const QString& recNo) {
    const Result<LedgerEntry::Kind> recorded =
        RecordTicketPrinted(database, recNo, settings->record().Operator);
    if (!recorded)
        MessageBox::show(over,
                         QStringLiteral("Tiket %1 sudah dicetak, tetapi catatan cetaknya tidak "
                                        "dapat disimpan, jadi cetakan berikutnya mungkin tidak "
                                        "ditandai DUPLIKAT dan tidak tercatat di buku besar.\n%2")
                             .arg(recNo, recorded.error().message()),
                         QStringLiteral("Cetak Laporan"), MessageBox::Icon::Exclamation);
}
