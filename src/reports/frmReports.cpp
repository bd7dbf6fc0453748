#include "frmReports.h"

#include "Clock.h"
#include "LocaleText.h"
#include "ProgramPaths.h"
#include "SelectionFormula.h"
#include "Twips.h"
#include "frmPrintReport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The report list: entry and template, by position.
const struct {
    const char* entry;
    const char* file;
} ReportList[] = {
    {"Rekapitulasi penimbangan harian", "Reports/rptDaily.rpt"},
    {"Laporan penimbangan harian (Barang)", "Reports/rptDByProd.rpt"},
};

template <typename T>
T* place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

} // namespace

frmReports::frmReports(const QString& programFolder, const Settings* settings, QWidget* parent)
    : QDialog(parent), m_programFolder(programFolder), m_settings(settings) {
    setObjectName(QStringLiteral("frmReports"));
    setWindowTitle(QStringLiteral("Laporan"));
    if (QFile::exists(QStringLiteral(":/icons/brevan.svg")))
        setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(7380), twips(2745));

    GroupBox1 = place(new QGroupBox(QStringLiteral("Cetak Laporan"), this), "GroupBox1", 120, 120,
                      7095, 1935);
    Label3 =
        place(new QLabel(QStringLiteral("Laporan : "), GroupBox1), "Label3", 240, 300, 1095, 375);
    cmbReports = place(new QComboBox(GroupBox1), "cmbReports", 1440, 360, 5415, 315);
    cmbReports->setEditable(false);
    Label1 = place(new QLabel(QStringLiteral("Dari : "), GroupBox1), "Label1", 240, 800, 1095, 375);
    dtStart = place(new QDateEdit(GroupBox1), "dtStart", 1440, 840, 1575, 375);
    Label2 =
        place(new QLabel(QStringLiteral("Sampai : "), GroupBox1), "Label2", 3120, 840, 735, 375);
    dtEnd = place(new QDateEdit(GroupBox1), "dtEnd", 3840, 840, 1575, 375);
    Label4 = place(new QLabel(QStringLiteral("Filter Barang : "), GroupBox1), "Label4", 240, 1260,
                   1095, 375);
    txtProduct = place(new QLineEdit(GroupBox1), "txtProduct", 1440, 1320, 5295, 375);
    cmdPrint =
        place(new QPushButton(QStringLiteral("&Cetak"), this), "cmdPrint", 2520, 2160, 1215, 375);
    cmdClose =
        place(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 3840, 2160, 1215, 375);
    // The regional short date, with the year in full.
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    for (QDateEdit* picker : {dtStart, dtEnd}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(dateFormat);
    }
    cmdPrint->setDefault(true);

    // Opening: the two reports, today's date in both pickers, the first
    // report selected.
    for (const auto& report : ReportList)
        cmbReports->addItem(QString::fromUtf8(report.entry));
    const QDate today = Clock::now().date();
    dtStart->setDate(today);
    dtEnd->setDate(today);
    cmbReports->setCurrentIndex(0);

    connect(cmdPrint, &QPushButton::clicked, this, &frmReports::cmdPrint_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmReports::cmdClose_Click);
}

frmReports::~frmReports() = default;

QString frmReports::templatePath(int position) const {
    if (position < 0 || position >= int(std::size(ReportList)))
        return {};
    return joinPath(m_programFolder, QString::fromLatin1(ReportList[position].file));
}

void frmReports::cmdPrint_Click() {
    // The list offers only its two entries; without a selection there is
    // nothing to print.
    const QString path = templatePath(cmbReports->currentIndex());
    if (path.isEmpty())
        return;
    if (!vfrmPrintReport) {
        vfrmPrintReport = new frmPrintReport(m_settings, this);
        connect(vfrmPrintReport, &frmPrintReport::Closed, this,
                &frmReports::vfrmPrintReport_Closed);
    }
    vfrmPrintReport->setReportName(path);
    const QString product = txtProduct->text().trimmed();
    // The typed product becomes a text literal of the formula; a quote in it
    // is doubled so that it cannot change what the formula selects.
    const QString condition = product.isEmpty() ? QString()
                                                : QStringLiteral("{tblTransactions.ProdCode}=") +
                                                      formulaTextLiteral(product);
    vfrmPrintReport->AddParameterFields(QStringLiteral("pFilter"), product);
    vfrmPrintReport->AddParameterFields(QStringLiteral("pDate1"),
                                        LocaleText::shortDate(dtStart->date()));
    vfrmPrintReport->AddParameterFields(QStringLiteral("pDate2"),
                                        LocaleText::shortDate(dtEnd->date()));
    vfrmPrintReport->SelectExpert(dtStart->date(), dtEnd->date(), condition);
    vfrmPrintReport->PrintReport(frmPrintReport::ToScreen);
}

void frmReports::cmdClose_Click() {
    close();
}

void frmReports::vfrmPrintReport_Closed() {
    vfrmPrintReport = nullptr;
}

void frmReports::Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (vfrmPrintReport)
        vfrmPrintReport->CloseReport();
    QCoreApplication::processEvents();
    emit Closed();
    QCoreApplication::processEvents();
}

void frmReports::done(int result) {
    Unload();
    QDialog::done(result);
}

void frmReports::closeEvent(QCloseEvent* event) {
    // The close box goes through done(); a close of a hidden window does not.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        Unload();
}
