#include "frmTransList.h"
#include "Fonts.h"

#include "AppSettings.h"
#include "Clock.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "FileDialog.h"
#include "Ledger.h"
#include "MessageBox.h"
#include "ProgramPaths.h"
#include "TransListModel.h"
#include "Twips.h"
#include "WeighingExport.h"
#include "Weighings.h"
#include "frmPrintReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QTreeView>

namespace {

// Window size in twips.
constexpr int WindowWidth = 7545;
constexpr int WindowHeight = 7245;

const QString WindowTitle = QStringLiteral("Daftar Transaksi");

template <typename T>
T* place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

} // namespace

frmTransList::frmTransList(const QString& programFolder, const Settings* settings, QWidget* parent)
    : QDialog(parent), m_programFolder(programFolder), m_settings(settings) {
    setObjectName(QStringLiteral("frmTransList"));
    setWindowTitle(WindowTitle);
    // The program icon (present when the program's resources are linked in).
    if (QFile::exists(QStringLiteral(":/icons/brevan.svg")))
        setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(WindowWidth), twips(WindowHeight));
    // The layout is made for the platform's small dialog font.
    setFont(defaultProgramFont());
    CreateControls();
    SetupList();
}

frmTransList::~frmTransList() = default;

void frmTransList::CreateControls() {
    GroupBox1 =
        place(new QGroupBox(QStringLiteral("Tanggal"), this), "GroupBox1", 240, 120, 7095, 735);
    Label1 = place(new QLabel(QStringLiteral("Dari :"), GroupBox1), "Label1", 120, 240, 735, 375);
    dtStart = place(new QDateEdit(GroupBox1), "dtStart", 840, 240, 1575, 375);
    Label2 =
        place(new QLabel(QStringLiteral("Sampai : "), GroupBox1), "Label2", 2520, 240, 1335, 375);
    dtEnd = place(new QDateEdit(GroupBox1), "dtEnd", 3840, 240, 1575, 375);
    for (QDateEdit* picker : {dtStart, dtEnd})
        picker->setCalendarPopup(true);
    PushButton1 = place(new QPushButton(QStringLiteral("Ca&ri"), GroupBox1), "PushButton1", 5640,
                        240, 1215, 375);

    lvTrans = place(new QTreeView(this), "lvTrans", 240, 960, 7095, 5655);
    model = new TransListModel(this);
    lvTrans->setModel(model);
    lvTrans->setRootIsDecorated(false);
    lvTrans->setItemsExpandable(false);
    lvTrans->setUniformRowHeights(true); // keeps a long list quick to lay out
    lvTrans->setAllColumnsShowFocus(true);
    lvTrans->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTrans->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTrans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTrans->setSortingEnabled(false); // the list keeps the query's order
    lvTrans->header()->setStretchLastSection(false);
    lvTrans->header()->setSectionsMovable(false);

    cmdPrint = place(new QPushButton(QStringLiteral("&Cetak Tiket "), this), "cmdPrint", 1920, 6720,
                     1215, 375);
    cmdDelete =
        place(new QPushButton(QStringLiteral("&Hapus"), this), "cmdDelete", 3240, 6720, 1215, 375);
    cmdClose =
        place(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 4560, 6720, 1215, 375);

    cmdExport =
        place(new QPushButton(QStringLiteral("Ekspor"), this), "cmdExport", 600, 6720, 1215, 375);

    QWidget* order[] = {dtStart,  dtEnd,    PushButton1, lvTrans,
                        cmdPrint, cmdClose, cmdDelete,   cmdExport};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(PushButton1, &QPushButton::clicked, this, [this] { LoadTransactions(); });
    connect(cmdDelete, &QPushButton::clicked, this, &frmTransList::cmdDelete_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmTransList::cmdPrint_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmTransList::cmdClose_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmTransList::cmdExport_Click);
}

void frmTransList::SetupList() {
    model->clear();
    for (int column = 0; column < TransListColumnCount; ++column)
        lvTrans->header()->resizeSection(column, twips(TransListColumnWidth(column)));
    const QDate today = Clock::now().date();
    dtStart->setDate(today);
    dtEnd->setDate(today);
}

bool frmTransList::LoadTransactions() {
    Result<std::vector<TransListRow>> rows = LoadWeighingsOfDays(dtStart->date(), dtEnd->date());
    if (!rows) {
        MessageBox::show(this,
                         QStringLiteral("Daftar transaksi tidak dapat dimuat; daftar yang tampil "
                                        "belum berubah.\n%1")
                             .arg(rows.error().message()),
                         WindowTitle, MessageBox::Icon::Critical);
        return false;
    }
    model->setRows(std::move(rows.value()));
    m_listedFirst = dtStart->date();
    m_listedLast = dtEnd->date();
    return true;
}

void frmTransList::cmdExport_Click() {
    if (m_listedFirst.isNull() && !LoadTransactions())
        return;
    const QString title = QStringLiteral("Ekspor");
    const QString csvFilter = QStringLiteral("CSV (*.csv)");
    const QString suggested =
        joinPath(m_programFolder, QStringLiteral("Transaksi-%1-%2.xlsx")
                                      .arg(m_listedFirst.toString(QStringLiteral("yyyyMMdd")),
                                           m_listedLast.toString(QStringLiteral("yyyyMMdd"))));
    QString filter;
    QString path = FileDialog::getSaveFileName(
        this, title, suggested, QStringLiteral("Excel (*.xlsx);;") + csvFilter, &filter);
    if (path.isEmpty())
        return;
    // A name without a known suffix takes the chosen filter's.
    if (ExportFormatOf(path) == ExportFormat::Unknown)
        path += filter == csvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // A long range takes a moment to write.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ExportResult result =
        ExportWeighings(m_listedFirst, m_listedLast, path, m_settings->record().Satuan);
    QApplication::restoreOverrideCursor();
    MessageBox::show(this, result.message, title,
                     result.ok ? MessageBox::Icon::Information : MessageBox::Icon::Critical);
}

int frmTransList::SelectedRow() const {
    const QModelIndexList selected = lvTrans->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString frmTransList::SelectedRecNo() const {
    const int row = SelectedRow();
    return row < 0 ? QString() : model->rowAt(row).RecNo;
}

void frmTransList::cmdDelete_Click() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString recNo = model->rowAt(row).RecNo;
    if (recNo.isNull())
        return; // a row without a ticket number cannot be told apart from others
    if (MessageBox::show(this, QStringLiteral("Anda yakin ingin menghapus transaksi ini ?"),
                         QStringLiteral("Hapus Transaksi"), MessageBox::Icon::Question,
                         MessageBox::Buttons::YesNo,
                         MessageBox::Answer::Yes) != MessageBox::Answer::Yes)
        return;

    if (const Result<int> deleted = RemoveWeighing(recNo, m_settings->record().Operator);
        !deleted) {
        MessageBox::show(this,
                         QStringLiteral("Transaksi %1 tidak dapat dihapus; data tidak berubah.\n%2")
                             .arg(recNo, deleted.error().message()),
                         QStringLiteral("Hapus Transaksi"), MessageBox::Icon::Critical);
        return;
    }
    // The deleted row leaves the list at once, so the list never shows it
    // even when the reload below fails.
    model->removeRowAt(row);

    QPointer<frmTransList> self(this);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (!self)
        return;
    LoadTransactions();
}

void frmTransList::cmdPrint_Click() {
    const QString recNo = SelectedRecNo();
    if (recNo.isNull())
        return;
    if (!vfrmPrintReport) {
        vfrmPrintReport = new frmPrintReport(m_settings, this);
        connect(vfrmPrintReport.data(), &frmPrintReport::Closed, this,
                &frmTransList::vfrmPrintReport_Closed);
    }
    vfrmPrintReport->setReportName(
        joinPath(m_programFolder, QStringLiteral("Reports/rptTicket.rpt")));
    vfrmPrintReport->AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("True"));
    vfrmPrintReport->TicketSelectExpert(recNo);
    // A reprint always goes to the screen, whatever PrintTo says.
    if (vfrmPrintReport->PrintReport(frmPrintReport::ToScreen))
        RecordPrintedTicket(this, recNo, true, m_settings->record().Operator);
}

void RecordPrintedTicket(QWidget* parent, const QString& recNo, bool reprint,
                         const QString& actor) {
    if (const Result<> recorded = RecordTicketPrint(recNo, reprint, actor); !recorded)
        MessageBox::show(parent,
                         QStringLiteral("Pencetakan tiket %1 tidak tercatat di buku besar. %2")
                             .arg(recNo, recorded.error().message()),
                         QStringLiteral("Buku Besar"), MessageBox::Icon::Exclamation);
}

void frmTransList::vfrmPrintReport_Closed() {
    vfrmPrintReport = nullptr;
}

void frmTransList::ClosingSteps() {
    if (m_closedRaised)
        return;
    m_closedRaised = true;
    if (vfrmPrintReport)
        vfrmPrintReport->CloseReport();
    emit Closed();
}

void frmTransList::cmdClose_Click() {
    close();
}

void frmTransList::closeEvent(QCloseEvent* event) {
    ClosingSteps();
    QDialog::closeEvent(event);
}

void frmTransList::reject() {
    ClosingSteps();
    QDialog::reject();
}
