/*
 * Tests the transaction list window against a test station's database, driving its date pickers,
 * buttons and tree view by object name and checking the rows listed, the boxes shown, the ledger
 * entries, the exported CSV files and the report printer. initTestCase makes the station, its
 * ticket report and Setting.dat once; init then rebuilds tblTransactions with the seven History
 * rows before each case, fixes the clock and locale, and makes a fresh ReportPrinter. MessageBox
 * and FileDialog run in test mode, so each case queues answers and file names before the click and
 * reads back what was shown or asked. Export cases first call beginLedger so that a ledger covers
 * the stored rows.
 */
#include "Controls.h"
#include "TestStation.h"
#include "core/Clock.h"
#include "core/LocaleText.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "reports/ReportPrinter.h"
#include "reports/frmPrintReport.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "translist/TransListModel.h"
#include "translist/frmTransList.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// One weighing as init() inserts it. A null prodCode or op binds a null field, and weight is a
// QVariant so that one row can carry a null weight.
struct Stored {
    const char* recNo;
    const char* prodCode; // nullptr: null field
    QVariant weight;
    const char* dt;
    const char* op;
};

// Around the first of May 2009.
const Stored History[] = {
    {"0005", "A01", 10.0, "2009-04-30 23:59:59", "Budi"},
    {"0001", "A01", 3000.0, "2009-05-01 00:00:00", "Budi"},
    {"0007", nullptr, 12.5, "2009-05-01 08:30:00", nullptr},
    {"0006", "B02", QVariant(), "2009-05-01 08:30:00", "Sari"},
    {"0002", "B02", 7.25, "2009-05-01 23:59:59", "Sari"},
    {"0003", "C03", 1.0, "2009-05-02 00:00:00", "Budi"},
    {"0004", "C03", 2.0, "2009-05-02 00:00:01", "Budi"},
};

} // namespace

// Every case shares one station and one Settings, so whatever a case writes into m_settings is
// still there for the cases run after it.
class TransListTest : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase: the folder, the database, the copied report and Setting.dat that
    // every window is opened over.
    TestStation m_station;
    // Bound to the station's Setting.dat; windows get a pointer to it, so update() calls made
    // while a window is open reach that window.
    Settings m_settings;
    // The report printer of each case, made as main() makes the program's.
    std::unique_ptr<ReportPrinter> m_printer;

    // Each helper opens its own test connection for the one call and reports whether the statement
    // ran, so changes are made behind the window's back.
    bool exec(const QString& statement) {
        Connection connection = OpenTestConnection();
        QSqlQuery query(connection.database());
        return query.exec(statement);
    }
    // Reads the table directly rather than through the window, ordered by RecNo as text, which is
    // why "0001" to "0007" come out in number order.
    QStringList storedRecNos() {
        Connection connection = OpenTestConnection();
        QSqlQuery query(connection.database());
        query.exec(QStringLiteral("SELECT RecNo FROM tblTransactions ORDER BY RecNo"));
        QStringList found;
        while (query.next())
            found << query.value(0).toString();
        return found;
    }
    // A failed read gives an empty vector, so a case sees no entries rather than an error.
    static std::vector<LedgerEntry> ledger() {
        Connection connection = OpenTestConnection();
        const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
        return entries ? *entries : std::vector<LedgerEntry>();
    }
    // Reads the ticket column row by row in the model's current order, so after a sort click it
    // gives the sorted order the user sees.
    static QStringList listed(const frmTransList& window) {
        QStringList found;
        for (int row = 0; row < control<QTreeView>(&window, "lvTrans")->model()->rowCount(); ++row)
            found << control<QTreeView>(&window, "lvTrans")
                         ->model()
                         ->index(row, ColRecNo)
                         .data()
                         .toString();
        return found;
    }
    // The ticket numbers of an exported CSV file, in its order.
    static QStringList exportedRecNos(const QString& path) {
        // Gives the ticket numbers of the data lines only, with the header line and whatever
        // follows the last CRLF left out.
        QFile file(path);
        // An unreadable file yields one marker entry, so a comparison with the listed rows fails
        // visibly instead of matching an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("not written")};
        // Lines end in CRLF, so the text after the final CRLF is an empty piece: "h\r\na\r\nb\r\n"
        // splits into four pieces, and mid(1, 2) keeps just a and b.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        QStringList recNos;
        // The ticket number is the text before the first comma of each line.
        for (const QString& line : lines.mid(1, lines.size() - 2))
            recNos << line.section(QLatin1Char(','), 0, 0);
        return recNos;
    }
    // A new ledger begun over the rows stored now, as a station's start
    // begins one: an export only writes data whose ledger holds.
    bool beginLedger() {
        // The head file and its spare are removed together with the table, so the ledger made next
        // starts with no earlier head beside it.
        QFile::remove(m_station.filePath(QStringLiteral("ledger.head")));
        QFile::remove(m_station.filePath(QStringLiteral("ledger.head.spare")));
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS tblLedger")))
            return false;
        Connection connection = OpenTestConnection();
        // EnsureLedgerTables recreates tblLedger over the rows stored at this moment; later edits
        // to tblTransactions are then changes the ledger does not cover.
        return EnsureLedgerTables(connection.database()).ok();
    }
    // Sets both pickers and then clicks the search button, so the window lists the range the
    // pickers hold at the click.
    static void search(frmTransList& window, QDate first, QDate last) {
        control<QDateEdit>(&window, "dtStart")->setDate(first);
        control<QDateEdit>(&window, "dtEnd")->setDate(last);
        control<QPushButton>(&window, "PushButton1")->click();
    }
    // Finds the row by its ticket text in the current model order and selects the whole row
    // through the selection model, as a mouse click would.
    static void select(frmTransList& window, const QString& recNo) {
        for (int row = 0; row < control<QTreeView>(&window, "lvTrans")->model()->rowCount();
             ++row) {
            if (control<QTreeView>(&window, "lvTrans")
                    ->model()
                    ->index(row, ColRecNo)
                    .data()
                    .toString() == recNo) {
                // ClearAndSelect with Rows drops any earlier selection and selects every column of
                // the found row.
                control<QTreeView>(&window, "lvTrans")
                    ->selectionModel()
                    ->select(control<QTreeView>(&window, "lvTrans")->model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
        // QFAIL returns from this helper only; the case is marked failed and goes on to its next
        // line.
        QFAIL("row not listed");
    }

private slots:
    // Test mode keeps boxes and file dialogs from blocking: boxes take queued answers (Yes when
    // none is queued) and record what they showed.
    void initTestCase() {
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        const Result<> made = m_station.createDatabase();
        QVERIFY2(made, qPrintable(made.error().message()));
        // The ticket report is copied into the station, where the reprint case expects it at
        // Reports/rptTicket.rpt.
        QVERIFY(m_station.copyReports({QStringLiteral("rptTicket.rpt")}));
        m_settings.setFile(m_station.filePath(QStringLiteral("Setting.dat")));
        // Default settings are written to the file first and then reloaded, so m_settings holds
        // exactly what the file says.
        QVERIFY(WriteDefaultSettings(m_settings.file()));
        m_settings.reload();
    }

    void init() {
        // A new printer per case, made over the station folder, the shared settings and the test
        // database, as the program's main makes its own.
        m_printer = std::make_unique<ReportPrinter>(m_station.folder(), m_settings, TestDatabase());
        // Clears the record of shown boxes so that each case counts only its own.
        MessageBox::clearShown();
        QLocale::setDefault(QLocale::c());
        // 19 May 2009 lies after every History row, so a window opened on "today" lists nothing
        // unless the case moves the clock.
        Clock::set(QDateTime(QDate(2009, 5, 19), QTime(14, 30)));
        // The table and the keepRows trigger are dropped and the table remade from the first
        // schema statement, so rows a case added, deleted or guarded are gone before the next
        // case.
        QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS tblTransactions")));
        QVERIFY(exec(QStringLiteral("DROP TRIGGER IF EXISTS keepRows")));
        QVERIFY(exec(SchemaStatements().first()));
        Connection connection = OpenTestConnection();
        QSqlQuery insert(connection.database());
        // One prepared insert is reused for every History row, with its five values bound in
        // column order and DT stored as text.
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, "
                                              "Weight, DT, Operator) VALUES (?, ?, ?, ?, ?)")));
        for (const Stored& row : History) {
            insert.addBindValue(QString::fromLatin1(row.recNo));
            insert.addBindValue(row.prodCode ? QVariant(QString::fromLatin1(row.prodCode))
                                             : QVariant());
            insert.addBindValue(row.weight);
            insert.addBindValue(QString::fromLatin1(row.dt));
            insert.addBindValue(row.op ? QVariant(QString::fromLatin1(row.op)) : QVariant());
            QVERIFY(insert.exec());
        }
    }

    // Resets the clock and locale that cases change (cellTexts switches to Indonesian) and drops
    // any file-dialog answer a case left unused.
    void cleanup() {
        FileDialog::clear();
        Clock::reset();
        QLocale::setDefault(QLocale::c());
    }

    // With the clock on 1 May the window lists that day as it opens, with no click on the search
    // button.
    void opensListingToday() {
        Clock::set(QDateTime(QDate(2009, 5, 1), QTime(14, 30)));
        // The longest ticket number a list may have to show.
        QVERIFY(exec(QStringLiteral("INSERT INTO tblTransactions VALUES "
                                    "('2147483647', 'A01', 1, '2009-05-01 09:00:00', 'Budi')")));
        // Rows come out by time: 0001 at 00:00:00, 0006 and 0007 tied at 08:30 and ordered by
        // number, the added ticket at 09:00, 0002 at 23:59:59, and 0003 at midnight of 2 May; 0005
        // (30 April) and 0004 (one second past midnight) stay out.
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        QCOMPARE(window.windowTitle(), QStringLiteral("Daftar Transaksi"));
        window.show();
        QCOMPARE(control<QDateEdit>(&window, "dtStart")->date(), QDate(2009, 5, 1));
        QCOMPARE(control<QDateEdit>(&window, "dtEnd")->date(), QDate(2009, 5, 1));
        QCOMPARE(listed(window),
                 QStringList({"0001", "0006", "0007", "2147483647", "0002", "0003"}));
        QVERIFY(MessageBox::shown().isEmpty());
        // Each column must be at least its width in the table divided by 15 and rounded: 1000
        // gives 67 and 2000 gives 133.
        const QStringList titles = {"No. Tiket", "Barang", "Tanggal", "Berat (kg)", "Operator"};
        const int widths[] = {1000, 2000, 2000, 1000, 1000};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(control<QTreeView>(&window, "lvTrans")
                         ->model()
                         ->headerData(column, Qt::Horizontal)
                         .toString(),
                     titles[column]);
            QVERIFY(control<QTreeView>(&window, "lvTrans")->header()->sectionSize(column) >=
                    qRound(widths[column] / 15.0));
        }
        // The ticket column is as wide as the view says its widest cell
        // needs, so no number is cut.
        const int needed = static_cast<QAbstractItemView*>(control<QTreeView>(&window, "lvTrans"))
                               ->sizeHintForColumn(ColRecNo);
        const int width = control<QTreeView>(&window, "lvTrans")->header()->sectionSize(ColRecNo);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    // The query lists by time, then by ticket number as a number; a click on
    // a column title sorts by that column (ticket numbers as numbers, empty
    // cells first), the selection follows its row, and the next search keeps
    // the order. An export writes the query's order.
    void listSortsByColumn_data() {
        // The query order puts the four 08:30 rows as 0006, 0007, 9999, 10000, so ticket numbers
        // are compared as numbers; as text, "10000" would sort before "9999".
        QTest::addColumn<int>("column"); // -1: not sorted
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("query order")
            << -1 << true << QStringList{"0001", "0006", "0007", "9999", "10000", "0002", "0003"};
        QTest::newRow("ticket") << int(ColRecNo) << true
                                << QStringList{"0001", "0002", "0003", "0006",
                                               "0007", "9999", "10000"};
        QTest::newRow("ticket descending")
            << int(ColRecNo) << false
            << QStringList{"10000", "9999", "0007", "0006", "0003", "0002", "0001"};
        // By weight the null weight of 0006 comes first, then 1, 7.25, 9.5, 12.5, 20 and 3000.
        QTest::newRow("weight") << int(ColWeight) << true
                                << QStringList{"0006", "0003",  "0002", "9999",
                                               "0007", "10000", "0001"};
        // All seven times differ except the four at 08:30, which keep the order the query gave
        // them.
        QTest::newRow("time, ties as listed")
            << int(ColDT) << true
            << QStringList{"0001", "0006", "0007", "9999", "10000", "0002", "0003"};
        // The null operator of 0007 sorts first; the Budi rows keep their query order (0001, 9999,
        // 10000, 0003), and so do the Sari rows (0006, 0002).
        QTest::newRow("operator") << int(ColOperator) << true
                                  << QStringList{"0007", "0001", "9999", "10000",
                                                 "0003", "0006", "0002"};
    }
    // 9999 is selected before the sort so the case can check that the selection moves with its
    // row, not with its position.
    void listSortsByColumn() {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        // Stored after the others, at a time they share: the query must
        // still put 9999 before 10000.
        QVERIFY(exec(QStringLiteral("INSERT INTO tblTransactions VALUES "
                                    "('10000', 'A01', 20, '2009-05-01 08:30:00', 'Budi'), "
                                    "('9999', 'A01', 9.5, '2009-05-01 08:30:00', 'Budi')")));
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        window.show();
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("9999"));
        if (column >= 0)
            control<QTreeView>(&window, "lvTrans")
                ->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCOMPARE(listed(window), expected);
        QCOMPARE(window.SelectedRecNo(), QStringLiteral("9999"));
        // A second search over the same range must keep both the sort and the selection.
        control<QPushButton>(&window, "PushButton1")->click();
        QCOMPARE(listed(window), expected);
        // Only the unsorted row runs the export; no ledger was begun in this case, so the rows are
        // not covered and the file must not appear.
        if (column < 0) {
            // Rows stored behind the program's back (no ledger covers them)
            // do not leave the station: the export is refused.
            const QString path = m_station.filePath(QStringLiteral("urut.csv"));
            FileDialog::answerNext(path);
            control<QPushButton>(&window, "cmdExport")->click();
            QVERIFY(!QFile::exists(path));
            QVERIFY2(MessageBox::shown().value(0).text.startsWith(QStringLiteral("Ekspor ditolak")),
                     qPrintable(MessageBox::shown().value(0).text));
        }
    }

    // The question before a deletion opens with the keyboard in the reason
    // field: a reason typed at once and Enter delete with that reason.
    void reasonTypedAtOnceIsKept() {
        // The list has rows because of the search alone; the window is never shown, and the button
        // is clicked all the same.
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0007"));
        // Test mode is turned off so that a real modal QMessageBox opens; the scope guard turns it
        // back on however the case ends, even when a QVERIFY returns early.
        MessageBox::setTestMode(false);
        const auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
        QString focused;
        QTimer typist;
        // The click blocks inside the box's own event loop, so a timer polling every 10 ms is what
        // reaches the box once it becomes the active modal widget.
        connect(&typist, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            typist.stop();
            QWidget* focus = box->focusWidget();
            focused = focus ? focus->objectName() : QStringLiteral("(none)");
            // With no focus widget the box is rejected so the click returns, and "(none)" makes
            // the focus check fail.
            if (!focus)
                return box->reject();
            // Typing goes to whichever widget has the focus, so the reason is kept only if that
            // widget is the reason field; Return then accepts the box.
            QTest::keyClicks(focus, QStringLiteral("timbang ulang"));
            QTest::keyClick(focus, Qt::Key_Return);
        });
        typist.start(10);
        control<QPushButton>(&window, "cmdDelete")->click();
        QCOMPARE(focused, QStringLiteral("txtReason"));
        QVERIFY(!storedRecNos().contains(QStringLiteral("0007")));
        // The deletion is the newest ledger entry, so back() holds the reason that was typed.
        QCOMPARE(ledger().back().Reason, QStringLiteral("timbang ulang"));
    }

    // A day runs from its midnight to the next midnight inclusive: 0003, stamped exactly 00:00:00
    // on 2 May, is listed for both 1 May and 2 May, while 0004, one second later, is listed only
    // for 2 May.
    void listsWholeDays_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("expected");
        const QDate may1(2009, 5, 1);
        QTest::newRow("one day, with midnight of the next")
            << may1 << may1 << QStringList{"0001", "0006", "0007", "0002", "0003"};
        QTest::newRow("two days") << may1.addDays(-1) << may1
                                  << QStringList{"0005", "0001", "0006", "0007", "0002", "0003"};
        QTest::newRow("day after")
            << may1.addDays(1) << may1.addDays(1) << QStringList{"0003", "0004"};
        // A start after the end, and a month with no weighings, both list nothing and show no box.
        QTest::newRow("start after end") << may1.addDays(1) << may1 << QStringList{};
        QTest::newRow("no weighings") << QDate(2010, 1, 1) << QDate(2010, 1, 31) << QStringList{};
    }
    void listsWholeDays() {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, expected);
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, first, last);
        QCOMPARE(listed(window), expected);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // Row 0 is 0001, row 1 is 0006 with its null weight, and row 2 is 0007 with a null product and
    // a null operator.
    void cellTexts() {
        QLocale::setDefault(QLocale(QLocale::Indonesian, QLocale::Indonesia));
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        auto cell = [&](int row, int column) {
            return control<QTreeView>(&window, "lvTrans")
                ->model()
                ->index(row, column)
                .data()
                .toString();
        };
        // 3000 with DecDigit set to 2 stays 3000; a midnight shows the date alone.
        m_settings.update([](AppSettingsRecord& s) { s.DecDigit = 2; });
        QCOMPARE(cell(0, ColWeight), QStringLiteral("3000"));
        QCOMPARE(cell(0, ColDT), LocaleText::shortDate(QDate(2009, 5, 1)));
        QCOMPARE(cell(0, ColProdCode), QStringLiteral("A01"));
        QCOMPARE(cell(0, ColOperator), QStringLiteral("Budi"));
        // Null fields give empty cells; the weight takes the regional separator.
        QCOMPARE(cell(1, ColWeight), QString());
        QCOMPARE(cell(2, ColProdCode), QString());
        QCOMPARE(cell(2, ColOperator), QString());
        QCOMPARE(cell(2, ColWeight), QStringLiteral("12,5"));
        QCOMPARE(cell(2, ColDT),
                 LocaleText::generalDateTime(QDateTime(QDate(2009, 5, 1), QTime(8, 30))));
        // The Indonesian locale writes the time with dots, and the weight 12.5 comes out as
        // "12,5".
        QVERIFY(cell(2, ColDT).contains(QStringLiteral("08.30.00")));
        // Sets DecDigit to 0, since the shared settings reach every later case.
        m_settings.update([](AppSettingsRecord& s) { s.DecDigit = 0; });
    }

    // DT is compared as text: "2009-05-01 9:00" sorts after "2009-05-01 23:59:59" because '9'
    // comes after '2', and before 2 May's rows, so 0008 is listed between 0002 and 0003.
    void oddStoredValuesShowAsStored() {
        // Written by hand into the database: a time without its leading zero
        // and a weight that is no number.
        QVERIFY(exec(QStringLiteral("INSERT INTO tblTransactions VALUES "
                                    "('0008', 'A01', 'berat?', '2009-05-01 9:00', 'Budi')")));
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        QCOMPARE(listed(window), QStringList({"0001", "0006", "0007", "0002", "0008", "0003"}));
        QCOMPARE(control<QTreeView>(&window, "lvTrans")->model()->index(4, ColDT).data().toString(),
                 QStringLiteral("2009-05-01 9:00"));
        QCOMPARE(
            control<QTreeView>(&window, "lvTrans")->model()->index(4, ColWeight).data().toString(),
            QStringLiteral("berat?"));
    }

    // A typed reason is trimmed, "  timbang ulang " being kept as "timbang ulang", and answering
    // No records nothing even when a reason was typed.
    void deleteAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason"); // in the deletion's ledger entry
        QTest::newRow("Yes with a reason") << true << "  timbang ulang "
                                           << "timbang ulang";
        QTest::newRow("Yes without a reason") << true << ""
                                              << "";
        QTest::newRow("No") << false << "salah"
                            << "";
    }
    // The ledger is read before the click so that the case can count exactly the entries the
    // deletion adds.
    void deleteAsks() {
        QFETCH(bool, yes);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        const std::vector<LedgerEntry> before = ledger();
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0007"));
        // The pickers move after the search; a reload takes their range as it is now.
        control<QDateEdit>(&window, "dtEnd")->setDate(QDate(2009, 5, 2));
        // The answer and the reason text are queued before the click; the box takes both when it
        // opens.
        MessageBox::answerNext(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
        MessageBox::typeNext(typed);
        control<QPushButton>(&window, "cmdDelete")->click();

        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.text, QStringLiteral("Anda yakin ingin menghapus transaksi ini ?"));
        QCOMPARE(box.title, QStringLiteral("Hapus Transaksi"));
        QCOMPARE(box.icon, MessageBox::Icon::Question);
        QCOMPARE(box.buttons, MessageBox::Buttons::YesNo);
        QCOMPARE(box.field, QStringLiteral("Alasan (boleh kosong) :"));
        const std::vector<LedgerEntry> after = ledger();
        // After Yes the window lists again over the pickers as they are now, 1 to 2 May, so 0004
        // appears and 0007 is gone; after No the 1 May list stays.
        if (yes) {
            QCOMPARE(storedRecNos(), QStringList({"0001", "0002", "0003", "0004", "0005", "0006"}));
            QCOMPARE(listed(window), QStringList({"0001", "0006", "0002", "0003", "0004"}));
            QCOMPARE(after.size(), before.size() + 1);
            const LedgerEntry& deletion = after.back();
            QCOMPARE(deletion.kind, LedgerEntry::Kind::Delete);
            QCOMPARE(deletion.RecNo, QStringLiteral("0007"));
            QCOMPARE(deletion.Weight.toDouble(), 12.5);
            // The actor is the operator from the settings, not the operator stored on the row,
            // which for 0007 is null.
            QCOMPARE(deletion.Actor, m_settings.record().Operator);
            QCOMPARE(deletion.Reason, reason);
            // Stored without a save entry: the unit the list showed it in.
            QCOMPARE(deletion.Unit, m_settings.record().Satuan);
            QVERIFY(!deletion.Unit.isEmpty());
        } else {
            QCOMPARE(storedRecNos().size(), 7);
            QCOMPARE(listed(window), QStringList({"0001", "0006", "0007", "0002", "0003"}));
            QCOMPARE(after.size(), before.size());
        }
    }

    // Delete and Print do nothing, and show no box, both before any search and with rows listed
    // but none selected.
    void deleteAndReprintNeedASelectedRow() {
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        control<QPushButton>(&window, "cmdDelete")->click(); // empty list
        control<QPushButton>(&window, "cmdPrint")->click();
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        control<QPushButton>(&window, "cmdDelete")->click(); // rows, none selected
        control<QPushButton>(&window, "cmdPrint")->click();
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(!window.reportPrinter());
        QCOMPARE(storedRecNos().size(), 7);
    }

    // Renaming the table makes the second search fail; it is renamed back before the checks so the
    // stored rows can still be counted and later cases find the table.
    void failedSearchKeepsTheList() {
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0002"));
        QVERIFY(exec(QStringLiteral("ALTER TABLE tblTransactions RENAME TO tblGone")));
        search(window, QDate(2009, 4, 30), QDate(2009, 5, 2));
        QVERIFY(exec(QStringLiteral("ALTER TABLE tblGone RENAME TO tblTransactions")));
        QCOMPARE(listed(window), QStringList({"0001", "0006", "0007", "0002", "0003"}));
        // The failed search leaves both the previous list and its selection in place, and reports
        // the failure in one critical box.
        QCOMPARE(window.SelectedRecNo(), QStringLiteral("0002"));
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Critical);
    }

    // The trigger aborts every delete; the question is answered Yes by default, so a second box
    // follows it, naming ticket 0002.
    void failedDeleteChangesNothing() {
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0002"));
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER keepRows BEFORE DELETE ON tblTransactions "
                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        control<QPushButton>(&window, "cmdDelete")
            ->click(); // the question is answered Yes by default
        QCOMPARE(MessageBox::shown().size(), 2);
        QVERIFY(MessageBox::shown().last().text.contains(QStringLiteral("0002")));
        QCOMPARE(storedRecNos().size(), 7);
        QCOMPARE(listed(window), QStringList({"0001", "0006", "0007", "0002", "0003"}));
    }

    // PrintTo is set to the printer, yet a reprint gives one preview on screen with the duplicate
    // parameter in slot 1.
    void reprintGoesToTheScreenAsDuplicate() {
        // Tickets after a save go to the printer.
        m_settings.update([](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Printer; });
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0002"));
        control<QPushButton>(&window, "cmdPrint")->click();
        QPointer<frmPrintReport> printer = window.reportPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->ReportName(),
                 m_station.filePath(QStringLiteral("Reports/rptTicket.rpt")));
        QCOMPARE(printer->parameterText(1), QStringLiteral("pDuplicate;True; True"));
        // The selection formula limits the report to the selected ticket, its number quoted as
        // text.
        QCOMPARE(printer->selectionFormula(), QStringLiteral("{tblTransactions.RecNo}='0002'"));
        QVERIFY2(printer->lastError().isEmpty(), qPrintable(printer->lastError()));
        QCOMPARE(printer->previews().size(), 1);
        // The next reprint uses the same printer, its parameters from slot 1 again.
        select(window, QStringLiteral("0001"));
        control<QPushButton>(&window, "cmdPrint")->click();
        // The same printer window is reused, and its slot 1 and its formula are set again for the
        // new ticket.
        QCOMPARE(window.reportPrinter(), printer.data());
        QCOMPARE(printer->parameterText(1), QStringLiteral("pDuplicate;True; True"));
        QCOMPARE(printer->selectionFormula(), QStringLiteral("{tblTransactions.RecNo}='0001'"));
        QCOMPARE(storedRecNos().size(), 7); // nothing reloaded or changed
    }

    void closingClosesThePrinterFirst_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Tutup") << true;
        QTest::newRow("close box") << false;
    }
    // The lambda is connected before the window closes; when the window emits Closed it records
    // how often the printer's Closed has fired, so 1 means the printer had closed first.
    void closingClosesThePrinterFirst() {
        QFETCH(bool, byButton);
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        window.show();
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        select(window, QStringLiteral("0002"));
        control<QPushButton>(&window, "cmdPrint")->click();
        // A QPointer is used because the printer window can be deleted when it closes.
        QPointer<frmPrintReport> printer = window.reportPrinter();
        QVERIFY(printer);
        QSignalSpy printerClosed(printer.data(), &frmPrintReport::Closed);
        int printerClosedBefore = -1;
        connect(&window, &frmTransList::Closed, this,
                [&] { printerClosedBefore = int(printerClosed.count()); });
        QSignalSpy closed(&window, &frmTransList::Closed);
        if (byButton)
            control<QPushButton>(&window, "cmdClose")->click();
        else
            window.close();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(printerClosedBefore, 1);
        // After the close the window holds no printer and is hidden, whether Tutup was clicked or
        // the window closed itself.
        QVERIFY(!window.reportPrinter());
        QVERIFY(!window.isVisible());
    }

    // "Ekspor" writes the range of the last search, whatever the pickers say
    // now, to the file chosen, and says where it went.
    void exportWritesTheListedRange() {
        // The search covers 1 May, five rows; moving dtEnd to 19 May without a new search must not
        // widen the export.
        QVERIFY(beginLedger());
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        control<QDateEdit>(&window, "dtEnd")->setDate(QDate(2009, 5, 19)); // changed, not searched
        const QString path = m_station.filePath(QStringLiteral("daftar.csv"));
        FileDialog::answerNext(path);
        control<QPushButton>(&window, "cmdExport")->click();
        // FileDialog records each dialog it was asked to open, so this checks that one dialog
        // titled "Ekspor" was opened.
        QCOMPARE(FileDialog::asked(), QStringList{"Ekspor"});
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.icon, MessageBox::Icon::Information);
        QVERIFY2(box.text.startsWith(QStringLiteral("Ekspor selesai: 5 transaksi")),
                 qPrintable(box.text));
        QCOMPARE(exportedRecNos(path), listed(window));
    }

    // Before any search the pickers' range is listed first, then written.
    void exportBeforeASearchListsFirst() {
        // With no search yet, the export first lists 2 May from the pickers (0003 and 0004) and
        // then writes those rows.
        QVERIFY(beginLedger());
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        control<QDateEdit>(&window, "dtStart")->setDate(QDate(2009, 5, 2));
        control<QDateEdit>(&window, "dtEnd")->setDate(QDate(2009, 5, 2));
        const QString path = m_station.filePath(QStringLiteral("belum.csv"));
        FileDialog::answerNext(path);
        control<QPushButton>(&window, "cmdExport")->click();
        QCOMPARE(listed(window), QStringList({"0003", "0004"}));
        QCOMPARE(exportedRecNos(path), listed(window));
    }

    // An empty answer stands for a cancelled dialog: no file and no box. A name without a suffix
    // is written as an .xlsx file, and a path through a folder that is not there fails.
    void exportCancelledNamedOrFailed_data() {
        QTest::addColumn<QString>("answer"); // empty: the dialog is cancelled
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
        QTest::newRow("name without a suffix") << "tanpa"
                                               << "tanpa.xlsx"
                                               << "Ekspor selesai";
        QTest::newRow("folder missing") << "hilang/daftar.csv"
                                        << ""
                                        << "Ekspor gagal";
    }
    void exportCancelledNamedOrFailed() {
        QVERIFY(beginLedger());
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, message);
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        // The folder's file list is compared before and after, so the only change allowed is the
        // one file the row expects.
        const QStringList before = QDir(m_station.folder()).entryList(QDir::Files);
        FileDialog::answerNext(answer.isEmpty() ? QString() : m_station.filePath(answer));
        control<QPushButton>(&window, "cmdExport")->click();
        QStringList after = QDir(m_station.folder()).entryList(QDir::Files);
        if (!written.isEmpty())
            QVERIFY(after.removeOne(written));
        QCOMPARE(after, before);
        QCOMPARE(MessageBox::shown().size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY(MessageBox::shown().first().text.startsWith(message));
        // The written file is removed so the folder is left as it was.
        if (!written.isEmpty())
            QVERIFY(QFile::remove(m_station.filePath(written)));
    }

    // No export of weighings changed behind the program's back, nor into the
    // station's own files: the box says why and no file is written.
    void exportRefusedForChangedDataOrAStationFile_data() {
        // Each edit runs after beginLedger, so it is a change the ledger does not cover; the last
        // row exports untouched data into the station's own Log folder.
        QTest::addColumn<QString>("edit"); // run on the database before the export
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("weight changed")
            << "UPDATE tblTransactions SET Weight = 1 WHERE RecNo = '0001'"
            << "ditolak.csv"
            << "Ekspor ditolak";
        QTest::newRow("weighing added")
            << "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) VALUES "
               "('0009', 'A01', 5, '2009-05-01 09:00:00', 'Budi')"
            << "ditolak.xlsx"
            << "Ekspor ditolak";
        QTest::newRow("into the log") << QString() << "Log/daftar.csv"
                                      << "Ekspor gagal";
    }
    void exportRefusedForChangedDataOrAStationFile() {
        QFETCH(QString, edit);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QVERIFY(beginLedger());
        if (!edit.isEmpty())
            QVERIFY(exec(edit));
        // Log is made beforehand, so that row fails only because the target lies among the
        // station's own files, not because the folder is missing.
        QVERIFY(QDir(m_station.folder()).mkpath(QStringLiteral("Log")));
        frmTransList window(m_station.folder(), &m_settings, nullptr, TestDatabase(), *m_printer);
        search(window, QDate(2009, 5, 1), QDate(2009, 5, 1));
        FileDialog::answerNext(m_station.filePath(answer));
        control<QPushButton>(&window, "cmdExport")->click();
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.icon, MessageBox::Icon::Critical);
        QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
        // The chosen file is absent after the refusal, whichever of the two causes made it.
        QVERIFY(!QFile::exists(m_station.filePath(answer)));
    }
};

// QTEST_MAIN makes a full QApplication, which the windows, views and modal boxes of these cases
// need.
QTEST_MAIN(TransListTest)
#include "tst_translist.moc"
