#include "reports/TicketPrinter.h"

#include "core/Clock.h"
#include "core/ProgramPaths.h"
#include "reports/ReportPreview.h"
#include "store/DataSource.h"
#include "store/TicketPrints.h"
#include "widgets/MessageBox.h"

namespace {

// Whether a ticket of recNo has reached a printer. When the record cannot be
// read the ticket is taken as printed: two tickets called original would be
// worse than a first print marked as a copy.
bool printedBefore(const QString& recNo) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen())
        return true;
    return TicketPrintCount(connection.database(), recNo) != 0;
}

void recordPrint(QWidget* parent, const QString& recNo) {
    QString error;
    {
        const Connection connection = OpenConnection(ConnectionString());
        if (!connection.isOpen())
            error = connection.errorText();
        else
            RecordTicketPrint(connection.database(), recNo, Clock::now(), &error);
    }
    if (!error.isEmpty())
        MessageBox::show(parent,
                         QStringLiteral("Tiket %1 sudah dicetak, tetapi catatan cetaknya tidak "
                                        "dapat disimpan, jadi cetakan berikutnya mungkin tidak "
                                        "ditandai DUPLIKAT.\n%2")
                             .arg(recNo, error),
                         QStringLiteral("Cetak Laporan"), MessageBox::Icon::Exclamation);
}

} // namespace

bool PrintTicket(frmPrintReport* printer, const QString& programFolder, const QString& recNo,
                 TicketPrint which, ReportDestination destination) {
    const bool duplicate = which == TicketPrint::Again && printedBefore(recNo);
    printer->setReportName(joinPath(programFolder, QStringLiteral("Reports/rptTicket.rpt")));
    printer->AddParameterFields(QStringLiteral("pDuplicate"),
                                duplicate ? QStringLiteral("True") : QStringLiteral("False"));
    printer->TicketSelectExpert(recNo);
    if (!printer->PrintReport(destination))
        return false;
    QWidget* parent = printer->parentWidget();
    if (destination == frmPrintReport::ToPrinter) {
        recordPrint(parent, recNo);
    } else if (ReportPreview* preview = printer->previews().value(printer->previews().size() - 1)) {
        QObject::connect(preview, &ReportPreview::printed, preview,
                         [preview, recNo] { recordPrint(preview, recNo); });
    }
    return true;
}
