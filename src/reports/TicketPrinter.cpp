#include "reports/TicketPrinter.h"

#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "reports/ReportPreview.h"
#include "settings/AppSettings.h"
#include "store/DataSource.h"
#include "store/Ledger.h"
#include "store/TicketPrints.h"
#include "widgets/MessageBox.h"

namespace {

// Whether a ticket of recNo has reached a printer. When the record cannot be
// read the ticket is taken as printed: two tickets called original would be
// worse than a first print marked as a copy.
bool printedBefore(const StationDatabase& database, const QString& recNo) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return true;
    return TicketPrintCount(connection.database(), recNo) != 0;
}

// Records a ticket that reached a printer, in the record of printed tickets
// and in the ledger, in the name of the operator of the moment.
void recordPrint(QWidget* parent, const StationDatabase& database, const Settings* settings,
                 const QString& recNo) {
    const Result<LedgerEntry::Kind> recorded =
        RecordPrintedTicket(database, recNo, settings->record().Operator);
    if (recorded)
        logInfo(
            QStringLiteral("Tiket %1 dicetak%2 oleh %3")
                .arg(recNo,
                     *recorded == LedgerEntry::Kind::Reprint ? QStringLiteral(" ulang") : QString(),
                     settings->record().Operator));
    else
        MessageBox::show(parent,
                         QStringLiteral("Tiket %1 sudah dicetak, tetapi catatan cetaknya tidak "
                                        "dapat disimpan, jadi cetakan berikutnya mungkin tidak "
                                        "ditandai DUPLIKAT dan tidak tercatat di buku besar.\n%2")
                             .arg(recNo, recorded.error().message()),
                         QStringLiteral("Cetak Laporan"), MessageBox::Icon::Exclamation);
}

// The ticket's save entry in the ledger: its number and short code, so the
// paper can be checked against the record ("brevan verify --ticket").
// Empty for a weighing stored before the ledger.
std::pair<QString, QString> ledgerMark(const StationDatabase& database, const QString& recNo) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return {};
    const Result<std::optional<LedgerEntry>> entry = SaveEntryOf(connection.database(), recNo);
    if (!entry || !*entry)
        return {};
    return {QString::number((*entry)->Seq), LedgerShortCode((*entry)->Mac)};
}

} // namespace

bool PrintTicket(frmPrintReport* printer, const QString& programFolder, const QString& recNo,
                 TicketPrint which, ReportDestination destination) {
    const bool duplicate =
        which == TicketPrint::Again && printedBefore(printer->stationDatabase(), recNo);
    printer->setReportName(joinPath(programFolder, QStringLiteral("Reports/rptTicket.rpt")));
    printer->AddParameterFields(QStringLiteral("pDuplicate"),
                                duplicate ? QStringLiteral("True") : QStringLiteral("False"));
    const auto [entry, code] = ledgerMark(printer->stationDatabase(), recNo);
    printer->AddParameterFields(QStringLiteral("pLedgerEntry"), entry);
    printer->AddParameterFields(QStringLiteral("pLedgerCode"), code);
    printer->TicketSelectExpert(recNo);
    if (!printer->PrintReport(destination)) {
        logWarning(QStringLiteral("Tiket %1 tidak tercetak").arg(recNo));
        return false;
    }
    if (destination != frmPrintReport::ToPrinter)
        logInfo(QStringLiteral("Tiket %1 ditampilkan di layar").arg(recNo));
    // Only a ticket that reaches a printer counts: at once, or later from
    // its preview's "Cetak". A preview that merely opens is no print.
    const Settings* settings = printer->settings();
    if (destination == frmPrintReport::ToPrinter) {
        recordPrint(printer->parentWidget(), printer->stationDatabase(), settings, recNo);
    } else if (ReportPreview* preview = printer->previews().value(printer->previews().size() - 1)) {
        const StationDatabase database = printer->stationDatabase();
        QObject::connect(preview, &ReportPreview::printed, preview,
                         [preview, database, settings, recNo] {
                             recordPrint(preview, database, settings, recNo);
                         });
    }
    return true;
}
