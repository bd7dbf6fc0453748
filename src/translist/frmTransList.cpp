/*
 * The transaction list window builds its controls, lists the weighings of a range of days, and
 * offers reprint, delete and export on that list. Loading reads through LoadWeighingsOfDays into
 * the TransListModel. Only a load that succeeds changes the list and records the listed range, and
 * export uses that range rather than the pickers. The first show that the program itself makes
 * lists today's range once. A delete goes through RemoveWeighing, drops the row from the model,
 * lets pending events run and then lists again. Closing releases the report printer held for this
 * window.
 */
#include "translist/frmTransList.h"
#include "widgets/Fonts.h"

#include "core/Clock.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "ledger/Ledger.h"
#include "records/StationCheck.h"
#include "records/StationFiles.h"
#include "records/WeighingExport.h"
#include "reports/ReportPrinter.h"
#include "settings/AppSettings.h"
#include "store/Weighings.h"
#include "translist/TransListModel.h"
#include "weighing/Operations.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlError>
#include <QStyle>
#include <QTreeView>

namespace {

// Window size in twips.
constexpr int WindowWidth = 7545;
constexpr int WindowHeight = 7245;

// Shared by the window and the load failure message.
const QString WindowTitle = QStringLiteral("Daftar Transaksi");

} // namespace

frmTransList::frmTransList(const QString& programFolder, const Settings* settings, QWidget* parent,
                           const StationDatabase& database, ReportPrinter& printer)
    : ChildWindow(parent, "frmTransList", WindowTitle, WindowWidth, WindowHeight),
      m_programFolder(programFolder), m_settings(settings), m_database(database),
      m_printer(printer) {
    // CreateControls must come first: SetupList uses the view, the model and both pickers it
    // creates.
    CreateControls();
    SetupList();
}

frmTransList::~frmTransList() = default;

frmPrintReport* frmTransList::reportPrinter() const {
    return m_printer.heldBy(this);
}

void frmTransList::CreateControls() {
    GroupBox1 = PlaceControl(new QGroupBox(QStringLiteral("Tanggal"), this), "GroupBox1", 240, 120,
                             7095, 735);
    Label1 =
        PlaceControl(new QLabel(QStringLiteral("Dari :"), GroupBox1), "Label1", 120, 240, 735, 375);
    dtStart = PlaceControl(new QDateEdit(GroupBox1), "dtStart", 840, 240, 1575, 375);
    Label2 = PlaceControl(new QLabel(QStringLiteral("Sampai : "), GroupBox1), "Label2", 2520, 240,
                          1335, 375);
    dtEnd = PlaceControl(new QDateEdit(GroupBox1), "dtEnd", 3840, 240, 1575, 375);
    for (QDateEdit* picker : {dtStart, dtEnd})
        picker->setCalendarPopup(true);
    PushButton1 = PlaceControl(new QPushButton(QStringLiteral("Ca&ri"), GroupBox1), "PushButton1",
                               5640, 240, 1215, 375);

    lvTrans = PlaceControl(new QTreeView(this), "lvTrans", 240, 960, 7095, 5655);
    model = new TransListModel(this);
    lvTrans->setModel(model);
    lvTrans->setRootIsDecorated(false);
    lvTrans->setItemsExpandable(false);
    lvTrans->setUniformRowHeights(true); // keeps a long list quick to lay out
    lvTrans->setAllColumnsShowFocus(true);
    lvTrans->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTrans->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTrans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list keeps the query's order (by time) until a column title is
    // clicked; then it is sorted by that column, ticket numbers as numbers.
    lvTrans->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on makes the view call the model's sort with the header's indicator. The -1
    // set just above therefore reaches TransListModel::sort as a column below 0, which leaves the
    // rows in query order.
    lvTrans->setSortingEnabled(true);
    lvTrans->header()->setStretchLastSection(false);
    lvTrans->header()->setSectionsMovable(false);

    cmdPrint = PlaceControl(new QPushButton(QStringLiteral("&Cetak Tiket "), this), "cmdPrint",
                            1920, 6720, 1215, 375);
    cmdDelete = PlaceControl(new QPushButton(QStringLiteral("&Hapus"), this), "cmdDelete", 3240,
                             6720, 1215, 375);
    cmdClose = PlaceControl(new QPushButton(QStringLiteral("&Tutup"), this), "cmdClose", 4560, 6720,
                            1215, 375);

    cmdExport = PlaceControl(new QPushButton(QStringLiteral("Ekspor"), this), "cmdExport", 600,
                             6720, 1215, 375);

    QWidget* order[] = {dtStart,  dtEnd,    PushButton1, lvTrans,
                        cmdPrint, cmdClose, cmdDelete,   cmdExport};
    // Chains each control to the next one in the array, so Tab follows the array's order rather
    // than the order the controls were created in.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The lambda drops LoadTransactions' result; a failure has already been told to the operator.
    connect(PushButton1, &QPushButton::clicked, this, [this] { LoadTransactions(); });
    connect(cmdDelete, &QPushButton::clicked, this, &frmTransList::cmdDelete_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmTransList::cmdPrint_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmTransList::cmdClose_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmTransList::cmdExport_Click);
}

void frmTransList::SetupList() {
    // The column widths are in twips and are converted before they are applied.
    model->clear();
    for (int column = 0; column < TransListColumnCount; ++column)
        lvTrans->header()->resizeSection(column, twips(TransListColumnWidth(column)));
    // The ticket column holds the longest ticket number whole, in the list's
    // own font, with the cell's margins on either side.
    const int margin =
        lvTrans->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvTrans) + 1;
    // "2147483647" is the largest int, so the widest ticket text fits. The focus margin plus one
    // is added on both sides, plus 2 more pixels. The column is only ever widened, never narrowed.
    const int ticketWidth =
        lvTrans->fontMetrics().horizontalAdvance(QStringLiteral("2147483647")) + 2 * margin + 2;
    if (lvTrans->header()->sectionSize(ColRecNo) < ticketWidth)
        lvTrans->header()->resizeSection(ColRecNo, ticketWidth);
    // Both pickers start on today's date, which is the range the first show lists.
    const QDate today = Clock::now().date();
    dtStart->setDate(today);
    dtEnd->setDate(today);
}

void frmTransList::showEvent(QShowEvent* event) {
    // The list opens with today's weighings listed.
    if (!event->spontaneous() && !m_openedOnce) {
        m_openedOnce = true;
        LoadTransactions();
    }
    ChildWindow::showEvent(event);
}

bool frmTransList::LoadTransactions() {
    Result<std::vector<TransListRow>> rows =
        LoadWeighingsOfDays(m_database, dtStart->date(), dtEnd->date());
    // On failure, both the model and the listed range stay as they were.
    if (!rows) {
        MessageBox::show(this,
                         QStringLiteral("Daftar transaksi tidak dapat dimuat; daftar yang tampil "
                                        "belum berubah.\n%1")
                             .arg(rows.error().message()),
                         WindowTitle, MessageBox::Icon::Critical);
        return false;
    }
    model->setRows(std::move(rows.value()));
    // The range is taken from the pickers only after the rows are in, so it always describes what
    // the list shows.
    m_listedFirst = dtStart->date();
    m_listedLast = dtEnd->date();
    return true;
}

void frmTransList::cmdExport_Click() {
    // A null m_listedFirst means nothing has been listed yet. The pickers' range is listed first,
    // and a failed listing ends the export, since its message was already shown.
    if (m_listedFirst.isNull() && !LoadTransactions())
        return;
    const QString title = QStringLiteral("Ekspor");
    const QString csvFilter = QStringLiteral("CSV (*.csv)");
    // The suggested name sits in the program folder and carries the first and last listed days as
    // yyyyMMdd.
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
    if (const Result<> target = RefuseStationFileTarget(path, m_programFolder); !target) {
        MessageBox::show(this, QStringLiteral("Ekspor gagal: ") + target.error().text, title,
                         MessageBox::Icon::Critical);
        return;
    }
    // A long range takes a moment to write. Only data whose ledger holds
    // leave the station.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const StationLedgerState ledger = CheckStationLedger(m_database);
    if (!ledger.holds()) {
        QApplication::restoreOverrideCursor();
        MessageBox::show(this,
                         QStringLiteral("Ekspor ditolak; berkas %1 tidak ditulis.\n%2")
                             .arg(QDir::toNativeSeparators(path), ledger.text()),
                         title, MessageBox::Icon::Critical);
        return;
    }
    // The database and the listed range are passed rather than the model's rows, together with the
    // unit from the settings.
    const Result<ExportedRows> result =
        ExportWeighings(m_database, m_listedFirst, m_listedLast, path, m_settings->record().Satuan);
    QApplication::restoreOverrideCursor();
    MessageBox::show(this, result ? result->message : result.error().message(), title,
                     result ? MessageBox::Icon::Information : MessageBox::Icon::Critical);
}

int frmTransList::SelectedRow() const {
    // The view allows one selected row at most. The row is the model's current, sorted position,
    // which is what rowAt indexes.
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
    // The reason is optional; it goes into the deletion's ledger entry.
    QString reason;
    // Any answer other than Yes cancels the delete; reason holds whatever the operator typed.
    if (MessageBox::ask(this, QStringLiteral("Anda yakin ingin menghapus transaksi ini ?"),
                        QStringLiteral("Hapus Transaksi"), MessageBox::Icon::Question,
                        QStringLiteral("Alasan (boleh kosong) :"), &reason,
                        MessageBox::Answer::Yes) != MessageBox::Answer::Yes)
        return;

    const AppSettingsRecord& settings = m_settings->record();
    // The delete carries the operator and unit from the settings. On failure the list is left
    // untouched.
    if (const Result<int> deleted =
            RemoveWeighing(m_database, recNo, settings.Operator, reason, settings.Satuan);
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
    // Pending events run before the reload. They may destroy the window, and the guard stops
    // before any member is touched.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (!self)
        return;
    // This reloads the pickers' current range, which may differ from the one listed before. A
    // failure is already told to the operator, and the list keeps every row except the deleted
    // one.
    LoadTransactions();
}

void frmTransList::cmdPrint_Click() {
    const QString recNo = SelectedRecNo();
    // A null text means no row is selected or the row has no ticket number; either way nothing is
    // printed.
    if (recNo.isNull())
        return;
    // The ticket is marked DUPLIKAT only when it has been printed before.
    // It always goes to the screen, whatever PrintTo says.
    // A failure is told by the printer; a print from the preview is recorded.
    static_cast<void>(
        m_printer.printTicket(this, recNo, TicketPrint::Again, frmPrintReport::ToScreen));
}

void frmTransList::ClosingSteps() {
    // Releases the printer this window holds, before Closed is raised.
    m_printer.closeFor(this);
}

void frmTransList::cmdClose_Click() {
    close();
}
