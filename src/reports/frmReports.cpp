/*
 * A window for daily reports: a report list, a date range and a product filter. The constructor
 * places the controls, fills the report list, sets both dates to today and offers the known
 * products as completions in the filter box. The Print button turns the chosen entry, the two
 * dates and the filter text into a daily report request. It then asks the shared ReportPrinter to
 * show that report on screen, with this window as the holder. Closing the window closes the
 * printer it holds and that printer's previews.
 */
#include "reports/frmReports.h"

#include "core/Clock.h"
#include "core/LocaleText.h"
#include "reportengine/ReportRequests.h"
#include "reports/ReportPrinter.h"
#include "reports/frmPrintReport.h"
#include "widgets/Twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>

frmReports::frmReports(const QString& programFolder, QWidget* parent,
                       const StationDatabase& database, ReportPrinter& printer)
    : ChildWindow(parent, "frmReports", QStringLiteral("Laporan"), 7380, 2745),
      m_programFolder(programFolder), m_database(database), m_printer(printer) {
    // The window is deleted after closing; a printer it still holds is its child and goes with it.
    setAttribute(Qt::WA_DeleteOnClose);

    GroupBox1 = PlaceControl(new QGroupBox(QStringLiteral("Cetak Laporan"), this), "GroupBox1", 120,
                             120, 7095, 1935);
    Label3 = PlaceControl(new QLabel(QStringLiteral("Laporan : "), GroupBox1), "Label3", 240, 300,
                          1095, 375);
    cmbReports = PlaceControl(new QComboBox(GroupBox1), "cmbReports", 1440, 360, 5415, 315);
    // Not editable, so only the listed entries can be chosen.
    cmbReports->setEditable(false);
    Label1 = PlaceControl(new QLabel(QStringLiteral("Dari : "), GroupBox1), "Label1", 240, 800,
                          1095, 375);
    dtStart = PlaceControl(new QDateEdit(GroupBox1), "dtStart", 1440, 840, 1575, 375);
    Label2 = PlaceControl(new QLabel(QStringLiteral("Sampai : "), GroupBox1), "Label2", 3120, 840,
                          735, 375);
    dtEnd = PlaceControl(new QDateEdit(GroupBox1), "dtEnd", 3840, 840, 1575, 375);
    Label4 = PlaceControl(new QLabel(QStringLiteral("Filter Barang : "), GroupBox1), "Label4", 240,
                          1260, 1095, 375);
    txtProduct = PlaceControl(new QLineEdit(GroupBox1), "txtProduct", 1440, 1320, 5295, 375);
    cmdPrint = PlaceControl(new QPushButton(QStringLiteral("&Cetak"), this), "cmdPrint", 2520, 2160,
                            1215, 375);
    cmdClose = PlaceControl(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 3840, 2160,
                            1215, 375);
    // The regional short date, with the year in full.
    const QString dateFormat = LocaleText::shortDateFormatFullYear();
    // Both pickers get a calendar popup and the same display format.
    for (QDateEdit* picker : {dtStart, dtEnd}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(dateFormat);
    }
    cmdPrint->setDefault(true);

    // The known products are offered in the filter box; any text can still
    // be typed. The arrow at the box's end shows the whole list.
    m_products = new QStringListModel(this);
    auto* completer = new QCompleter(m_products, txtProduct);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Case-insensitive substring matching: typing "ab" offers every product that contains "ab"
    // anywhere, in any case.
    completer->setFilterMode(Qt::MatchContains);
    txtProduct->setCompleter(completer);
    QAction* showAll = txtProduct->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                             QLineEdit::TrailingPosition);
    showAll->setObjectName(QStringLiteral("actProductList"));
    showAll->setToolTip(QStringLiteral("Daftar barang"));
    connect(showAll, &QAction::triggered, this, [this, completer] {
        // The list is read again on each click, so products stored since the window opened are
        // shown; the empty prefix offers the whole list.
        m_products->setStringList(ReadKnownProducts());
        completer->setCompletionPrefix(QString());
        completer->complete();
    });
    // Read once at opening for completion while typing.
    m_products->setStringList(ReadKnownProducts());

    // Opening: the reports, today's date in both pickers, the first
    // report selected.
    cmbReports->addItems(dailyReportEntries());
    const QDate today = Clock::now().date();
    dtStart->setDate(today);
    dtEnd->setDate(today);
    cmbReports->setCurrentIndex(0);

    connect(cmdPrint, &QPushButton::clicked, this, &frmReports::cmdPrint_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmReports::cmdClose_Click);
}

frmReports::~frmReports() = default;

frmPrintReport* frmReports::reportPrinter() const {
    // heldBy never makes a printer: this is null before the first print and again after the
    // printer closes.
    return m_printer.heldBy(this);
}

QString frmReports::templatePath(int position) const {
    return dailyReportTemplate(m_programFolder, position);
}

void frmReports::cmdPrint_Click() {
    // The list offers only its entries; without a selection there is
    // nothing to print.
    const QString path = templatePath(cmbReports->currentIndex());
    if (path.isEmpty())
        return;
    // A failure is told by the printer.
    m_printer.printReport(
        this,
        dailyReportRequest(m_database, path, dtStart->date(), dtEnd->date(), txtProduct->text()),
        frmPrintReport::ToScreen);
}

QStringList frmReports::ReadKnownProducts() const {
    return readKnownProducts(m_database);
}

void frmReports::cmdClose_Click() {
    close();
}

void frmReports::ClosingSteps() {
    // Closes the printer and its previews, then lets their pending events run before this window
    // finishes closing.
    m_printer.closeFor(this);
    QCoreApplication::processEvents();
}

void frmReports::done(int result) {
    ChildWindow::done(result);
    // Pending events run once more after Closed.
    QCoreApplication::processEvents();
}
