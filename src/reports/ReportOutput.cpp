#include "ReportOutput.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace ReportOutput {

namespace {
QString g_pdfTarget;
}

void setPrinterPdfTarget(const QString& path) {
    g_pdfTarget = path;
}
QString printerPdfTarget() {
    return g_pdfTarget;
}

bool sendToPrinter(const Report::Document& document, QString* error) {
    if (!g_pdfTarget.isEmpty())
        return Report::writePdf(document, g_pdfTarget, error);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral(
                "Tidak ada printer yang terpasang. Pasang printer dan jadikan printer utama, "
                "atau pilih \"Layar\" pada \"Cetak ke\" di Setting.");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(document.title);
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(document.pageSize, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QString fault;
    if (!Report::renderDocument(printer, document, &fault) ||
        printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral(
                         "Printer \"%1\" tidak dapat mencetak laporan (%2). Periksa printer, lalu "
                         "cetak ulang.")
                         .arg(info.printerName(),
                              fault.isEmpty() ? QStringLiteral("printer menolak") : fault);
        return false;
    }
    return true;
}

} // namespace ReportOutput
