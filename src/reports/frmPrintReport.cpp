/*
 * Wraps one ReportEngine for a single holder window. Callers first set a request (or a template,
 * parameters and selection). PrintReport then adds the four fixed parameters read from the
 * settings, and produce opens a database connection for the run only, drives the engine with a
 * progress callback, and either opens a new ReportPreview or sends the document to the printer.
 * Failures go through fail, which stores lastError and shows the reason, plus any advice, over the
 * holder. Previews are tracked with QPointer so closed ones drop out of previews(). CloseReport
 * closes them, raises Closed once and schedules deletion.
 */
#include "reports/frmPrintReport.h"

#include "db/DataSource.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "settings/AppSettings.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QScopeGuard>

namespace {
const QString PrintTitle = QStringLiteral("Cetak Laporan");
// The check adds one before comparing. A request that already holds 252 parameters takes the first
// three fixed ones (reaching 255) and refuses the fourth, because 255 + 1 > 255.
constexpr int MaxParameterSlots = 255;
constexpr int DefaultProgressDelayMs = 1000;
// Shared by every printer; PrintProgress::setDelay changes it.
int g_progressDelayMs = DefaultProgressDelayMs;
} // namespace

frmPrintReport::frmPrintReport(const Settings* settings, QWidget* holder,
                               const StationDatabase& database)
    : QObject(holder), m_database(database), m_settings(settings), m_holder(holder) {
    setObjectName(QStringLiteral("frmPrintReport"));
}

// Previews shown over no window go with their printer.
frmPrintReport::~frmPrintReport() {
    // Previews made over a holder go as that holder's children; only parentless ones would outlive
    // their printer.
    for (ReportPreview* preview : previews()) {
        if (!preview->parentWidget())
            delete preview;
    }
}

void frmPrintReport::setRequest(const ReportRequest& request) {
    m_reportName = request.templatePath;
    m_engine.setRequest(request);
}

void frmPrintReport::setReportName(QString pReportName) {
    // The reset comes first, so parameters and the selection of the previous template do not carry
    // over.
    m_engine.reset();
    m_reportName = pReportName;
    m_engine.setReportFile(m_reportName);
}

bool frmPrintReport::AddParameterFields(QString pParameter, QString pValue) {
    // The limit is checked before adding, so a refusal leaves the engine and ParameterCount
    // unchanged.
    if (ParameterCount() + 1 > MaxParameterSlots) {
        m_lastError =
            QStringLiteral("Laporan menerima paling banyak %1 parameter. Pilih berkas laporan lagi "
                           "sebelum menambah parameter.")
                .arg(MaxParameterSlots);
        MessageBox::show(m_holder.data(), m_lastError, PrintTitle, MessageBox::Icon::Exclamation);
        return false;
    }
    m_engine.addParameter(pParameter, pValue);
    return true;
}

void frmPrintReport::TicketSelectExpert(QString pRecNo) {
    // The ticket number is a value of the selection: it never becomes part
    // of a formula that is read again.
    m_engine.setSelection(ReportSelection::ticket(pRecNo));
}

void frmPrintReport::SelectExpert(const QDateTime& pDate1, const QDateTime& pDate2,
                                  QString pFilter) {
    // Only the date parts are used, so 23:59 on the end day still falls inside the range.
    const ReportSelection days = ReportSelection::days(pDate1.date(), pDate2.date());
    if (pFilter.trimmed().isEmpty()) {
        m_engine.setSelection(days);
        return;
    }
    // A condition given as formula text joins the days' formula and is
    // translated with it.
    m_engine.setSelection(
        ReportSelection::fromFormula(days.formulaText() + QStringLiteral(" And ") + pFilter));
}

void frmPrintReport::setSelection(const ReportSelection& selection) {
    m_engine.setSelection(selection);
}

void frmPrintReport::SelectExpert(const QDate& pDate1, const QDate& pDate2,
                                  const QString& pFilter) {
    SelectExpert(pDate1.startOfDay(), pDate2.startOfDay(), pFilter);
}

bool frmPrintReport::PrintReport(ReportDestination pDestination) {
    // Cleared first, so a successful print leaves lastError empty.
    m_lastError.clear();
    const AppSettingsRecord& settings = m_settings->record();
    // Read at each print, so an operator change between prints shows in the next report.
    const QString fixed[][2] = {{QStringLiteral("pCompany"), CompanyName(settings)},
                                {QStringLiteral("pOperator"), settings.Operator},
                                {QStringLiteral("pUnit"), settings.Satuan},
                                {QStringLiteral("pDecDigit"), QString::number(settings.DecDigit)}};
    for (const auto& parameter : fixed) {
        if (!AddParameterFields(parameter[0], parameter[1]))
            return false; // already told
    }
    QString error;
    const bool done = produce(pDestination, &error);
    // A false result with an empty error means the operator cancelled: lastError is set, but no
    // message is shown.
    if (!done && !error.isEmpty())
        fail(error);
    else if (!done)
        m_lastError = QStringLiteral("Laporan dibatalkan.");
    return done;
}

bool frmPrintReport::produce(ReportDestination destination, QString* error) {
    // A value cast from any other qint32 is refused, and the message names the two valid codes.
    if (destination != ToScreen && destination != ToPrinter) {
        *error =
            QStringLiteral("Tujuan cetak %1 tidak dikenal; gunakan %2 (layar) atau %3 (printer).")
                .arg(qint32(destination))
                .arg(qint32(ToScreen))
                .arg(qint32(ToPrinter));
        return false;
    }
    Report::Document document;
    // The busy cursor from the first moment; a report that takes longer than
    // the progress delay (a second) shows its progress with a button to stop
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every return, failures included.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // A range of 0 to 0 shows a busy indicator rather than a percentage.
    QProgressDialog progress(QStringLiteral("Menyiapkan laporan ..."), QStringLiteral("Batal"), 0,
                             0, m_holder.data());
    progress.setObjectName(QStringLiteral("dlgReportProgress"));
    progress.setWindowTitle(PrintTitle);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(g_progressDelayMs);
    QElapsedTimer started;
    started.start();
    const ReportProgress report = [&progress, &started](ReportStage stage, int rows) {
        progress.setLabelText(
            (stage == ReportStage::Reading
                 ? QStringLiteral("Menyiapkan laporan: %1 penimbangan dibaca ...")
                 : QStringLiteral("Menyiapkan laporan: %1 penimbangan disusun ..."))
                .arg(rows));
        // The callback shows the dialog itself. With the default 1000 ms, a callback at 1200 ms
        // shows it and one at 800 ms does not.
        if (!progress.isVisible() && started.elapsed() >= g_progressDelayMs)
            progress.show();
        // Processing events repaints the label and lets a Cancel click register; returning false
        // asks the engine to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    {
        // Log on to the data source "Brevan" with the database password for
        // this print only; leaving the block logs off.
        const Connection connection = m_database.OpenConnection();
        if (!connection.isOpen()) {
            *error = QStringLiteral("Laporan tidak dapat membuka database \"%1\": %2")
                         .arg(DataSourceName, connection.errorText());
            return false;
        }
        Result<Report::Document> made = m_engine.run(connection.database(), report);
        if (!made) {
            *error = made.error().message(); // empty when the operator stopped it
            return false;
        }
        document = std::move(made.value());
    }
    // The progress dialog is closed before the preview or the print dialog appears over the
    // holder.
    progress.close();
    bool done = true;
    if (destination == ToScreen) {
        auto* preview = new ReportPreview(document, m_holder.data());
        // Tracked by a QPointer, so a preview that is closed and deleted drops out of previews().
        m_previews.append(preview);
        preview->show();
        preview->raise();
        preview->activateWindow();
    } else {
        // On failure, sendToPrinter fills error, which PrintReport then shows through fail.
        done = ReportOutput::sendToPrinter(document, error);
    }
    QCoreApplication::processEvents();
    return done;
}

void frmPrintReport::fail(const QString& reason) {
    m_lastError = reason;
    QString text = reason;
    // The advice goes on a new line after the reason.
    if (!m_failureAdvice.isEmpty())
        text += QLatin1Char('\n') + m_failureAdvice;
    MessageBox::show(m_holder.data(), text, PrintTitle, MessageBox::Icon::Exclamation);
}

QList<ReportPreview*> frmPrintReport::previews() const {
    QList<ReportPreview*> open;
    for (const QPointer<ReportPreview>& preview : m_previews) {
        if (preview)
            open.append(preview.data());
    }
    return open;
}

void frmPrintReport::CloseReport() {
    // m_closed makes repeated calls do nothing, so Closed is raised once and deletion is scheduled
    // once.
    if (m_closed)
        return;
    m_closed = true;
    for (ReportPreview* preview : previews())
        preview->close();
    emit Closed();
    // Deletion waits for the event loop, so ReportPrinter's Closed handler runs while this object
    // still exists.
    deleteLater();
}

void PrintProgress::setDelay(int milliseconds) {
    // A negative value restores the default; zero shows progress at the first callback.
    g_progressDelayMs = milliseconds < 0 ? DefaultProgressDelayMs : milliseconds;
}
