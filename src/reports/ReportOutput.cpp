/*
 * Sends a finished report to a printer, with or without the print dialog. Both paths set the page
 * to the document's size with no margins, and both check the print queue when output goes to a
 * real printer. They then render through print(), which turns the printer's page range into
 * zero-based pages. g_pdfTarget, set through setPrinterPdfTarget, is shared by both paths: when it
 * is not empty, output goes to that PDF file instead of a printer.
 */
#include "reports/ReportOutput.h"
#include "widgets/TestSeams.h"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef BREVAN_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace ReportOutput {

namespace {

// Empty means real printing. A path makes sendToPrinter write a PDF there, and makes
// printWithDialog print to that file whatever the dialog chose.
QString g_pdfTarget;

// Full-page mode with zero margins puts the document's millimetre origin at the paper's corner.
// FuzzyMatch lets a size close to a standard paper take that paper.
void setUpPage(QPrinter& printer, const Report::Document& document) {
    printer.setDocName(document.title);
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(document.pageSize, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

// Renders the pages the printer asks for (all, or its page range) and says
// why it failed.
bool print(QPrinter& printer, const Report::Document& document, QString* error) {
    int first = 0;
    int last = document.pageCount() - 1;
    // The printer's page numbers start at 1, and 0 means none was given. For a 10-page document, a
    // range of 3 to 0 becomes first 2 and last 9, and 12 to 15 clamps to 9 and 9.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }
    // The message names the output file when printing to one, and the printer otherwise.
    const QString name =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const Result<> drawn = Report::renderDocument(printer, document, first, last);
    const QString fault = drawn.error().text;
    // A render that succeeds can still leave the printer in its error state, so both are checked.
    // When the render gives no text, the message says the printer refused.
    if (!drawn || printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral(
                         "Printer \"%1\" tidak dapat mencetak laporan (%2). Periksa printer, lalu "
                         "cetak ulang.")
                         .arg(name, fault.isEmpty() ? QStringLiteral("printer menolak") : fault);
        return false;
    }
    return true;
}

QString noPrinterText() {
    return QStringLiteral(
        "Tidak ada printer yang terpasang. Pasang printer dan jadikan printer utama, "
        "atau pilih \"Layar\" pada \"Cetak ke\" di Setting.");
}

} // namespace

namespace {

// Whether the named printer exists and its queue takes a job now; if not,
// the reason for the operator.
bool queueReady(const QString& printerName, QString* error) {
    // An empty name means there is no default printer, which gets its own advice.
    const QString problem = printerName.isEmpty() ? noPrinterText() : queueProblem(printerName);
    if (problem.isEmpty())
        return true;
    if (error)
        *error = problem;
    return false;
}

} // namespace

void setPrinterPdfTarget(const QString& path) {
    g_pdfTarget = path;
}
QString printerPdfTarget() {
    return g_pdfTarget;
}

QString queueProblem(const QString& printerName) {
#ifdef BREVAN_HAVE_CUPS
    const QByteArray name = printerName.toLocal8Bit();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    // A printer CUPS does not know yields no problem here, and the print itself then reports any
    // failure.
    if (!dest)
        return {};
    // The option strings belong to dest, so all three are copied into QStrings before
    // cupsFreeDests releases it.
    auto option = [dest](const char* key) {
        return QString::fromUtf8(cupsGetOption(key, dest->num_options, dest->options));
    };
    const QString accepting = option("printer-is-accepting-jobs");
    const QString state = option("printer-state");
    const QString reason = option("printer-state-reasons");
    cupsFreeDests(1, dest);
    if (accepting.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Printer \"%1\" menolak pekerjaan cetak (antrean cetaknya tidak "
                              "menerima pekerjaan). Minta pengelola printer membuka antrean itu "
                              "lagi, lalu cetak ulang.")
            .arg(printerName);
    // State "5" is reported as a stopped printer, with the state reasons when CUPS gives any.
    if (state == QLatin1String("5"))
        return QStringLiteral("Printer \"%1\" sedang dihentikan (%2), jadi tidak ada yang "
                              "tercetak. Jalankan lagi printer itu di pengaturan printer, lalu "
                              "cetak ulang.")
            .arg(printerName, reason.isEmpty() ? QStringLiteral("stopped") : reason);
#else
    Q_UNUSED(printerName);
#endif
    return {};
}

bool sendToPrinter(const Report::Document& document, QString* error) {
    // The PDF target skips the default printer and its queue check.
    if (!g_pdfTarget.isEmpty()) {
        const Result<> written = Report::writePdf(document, g_pdfTarget);
        if (!written && error)
            *error = written.error().message();
        return written.ok();
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // The queue is checked before a job is built, so a stopped or refusing queue gets its reason.
    if (!queueReady(info.printerName(), error))
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    setUpPage(printer, document);
    return print(printer, document, error);
}

bool printWithDialog(QWidget* parent, const Report::Document& document, QString* error,
                     bool* cancelled) {
    *cancelled = false;
    QPrinter printer(QPrinter::HighResolution);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!g_pdfTarget.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_pdfTarget);
    } else if (!info.isNull()) {
        printer.setPrinterName(info.printerName());
    }
    setUpPage(printer, document);
    // Preselects every page so an untouched dialog prints the whole report, and setMinMax keeps a
    // typed range inside the document.
    printer.setFromTo(1, document.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Cetak"));
    dialog.setMinMax(1, document.pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted) {
        *cancelled = true;
        return false;
    }
    if (!g_pdfTarget.isEmpty()) {
        // The dialog may have picked another destination; the seam's file wins.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_pdfTarget);
    }
    // Only a native printer has a queue to check; output to a PDF file goes straight to print().
    if (printer.outputFormat() == QPrinter::NativeFormat &&
        !queueReady(printer.printerName(), error))
        return false;
    return print(printer, document, error);
}

} // namespace ReportOutput
