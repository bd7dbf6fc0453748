// Every indicator family end to end: the simulator speaks the family on a
// pseudo-terminal, the main window reads it. A steady weight is taken, a
// moving one and an overload are refused, and a line that stops answering
// is no weight; polled indicators are asked for every frame. A weight keeps
// the digits and unit the indicator sent from the label to the ticket.

#include "IndicatorLine.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "records/WeighingExport.h"
#include "reports/ReportPreview.h"
#include "reports/frmPrintReport.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "store/Weighings.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using Keys = QList<QPair<QString, QString>>;

// Counts every recorded box titled "Transaksi" since the last MessageBox::clearShown(). The list
// is not cleared here, so the count is cumulative within a row: each refused take adds one, which
// is why familyThroughTheSimulator expects 1, then 2, then 3.
int takeRefusals() {
    int count = 0;
    for (const MessageBox::Shown& box : MessageBox::shown())
        count += box.title == QStringLiteral("Transaksi");
    return count;
}

} // namespace

// Qt Test runs init before and cleanup after each data row, so every row builds its own station
// folder and main window inside the test function and drops them afterwards.
class FamiliesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void familyThroughTheSimulator_data();
    void familyThroughTheSimulator();
    void noFramesHintNamesTheFinder();
    void sentDigitsToTheTicket_data();
    void sentDigitsToTheTicket();

private:
    // Looks up a descendant of the main window by object name. A missing name calls qFatal, which
    // aborts the whole run rather than failing one row.
    template <typename T> T* child(const char* name) const {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // The state label's text is what the QTRY macros poll while the window reads frames in the
    // event loop.
    QString stateWord() const { return child<QLabel>("lblState")->text(); }
    // Presses "Ambil Berat": the weight box's text afterwards.
    QString take() {
        // Clearing first means a refused take leaves an empty box instead of the previous weight,
        // so refusals can be checked against QString().
        child<QLineEdit>("txtWeight")->clear();
        child<QPushButton>("cmdDT")->click();
        return child<QLineEdit>("txtWeight")->text();
    }

    // Both are created inside each test function; cleanup resets the window before the folder so
    // the window never outlives the settings folder it was built on.
    std::unique_ptr<TestStation> m_folder;
    std::unique_ptr<frmMain> m_window;
};

void FamiliesWindowTest::initTestCase() {
    Q_INIT_RESOURCE(resources);
    // Both takeRefusals and the hint lookup read boxes back through MessageBox::shown().
    MessageBox::setTestMode(true);
}

void FamiliesWindowTest::init() {
    // The locale is set per row because the ticket and CSV checks expect English (United States)
    // formatting, for example "123,456.785" with a comma thousands separator.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Starting from an empty list keeps refusal counts and hint lookups from seeing boxes left
    // over from an earlier row.
    MessageBox::clearShown();
}

void FamiliesWindowTest::cleanup() {
    m_window.reset();
    m_folder.reset();
}

// Escapes in pollCommand are doubled, so the settings file receives the backslash text itself, not
// control bytes. TOLEDO8217 is polled with no PollCommand written, yet the check against
// pollRequest still expects a request for it.
void FamiliesWindowTest::familyThroughTheSimulator_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("polled");
    // PollCommand as written in Setting.dat; empty: none.
    QTest::addColumn<QString>("pollCommand");
    QTest::newRow("SICS continuous") << "SICS" << false << "";
    QTest::newRow("SICS polled") << "SICS" << true << "SI\\r\\n";
    QTest::newRow("TOLEDO8217, polled by itself") << "TOLEDO8217" << true << "";
    QTest::newRow("SBI continuous") << "SBI" << false << "";
    QTest::newRow("SBI polled with ESC P") << "SBI" << true << "\\x1bP";
    QTest::newRow("RINSTRUM continuous") << "RINSTRUM" << false << "";
    QTest::newRow("SMA polled") << "SMA" << true << "W\\r";
}

void FamiliesWindowTest::familyThroughTheSimulator() {
    QFETCH(QString, format);
    QFETCH(bool, polled);
    QFETCH(QString, pollCommand);

    QProcess sim;
    // The simulator takes the family name in lower case, while the settings file keeps it as given
    // in the row.
    QStringList arguments{QStringLiteral("--format"),   format.toLower(),
                          QStringLiteral("--scenario"), QStringLiteral("script"),
                          QStringLiteral("--rate"),     QStringLiteral("20"),
                          QStringLiteral("--verbose")};
    if (polled)
        arguments << QStringLiteral("--polled");
    sim.start(QStringLiteral(INDICATOR_SIM), arguments);
    QVERIFY(sim.waitForStarted());
    // The simulator's first output line is the device path of its pseudo-terminal, which becomes
    // CommDevice below.
    QVERIFY(sim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(device.startsWith(QStringLiteral("/dev/")));

    m_folder = std::make_unique<TestStation>();
    const QString file = joinPath(m_folder->folder(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    // Keys are written one by one over the defaults; PrintTicketWhenSaved 0 keeps these rows from
    // printing a ticket.
    Keys keys{{"CommPort", "1"},       {"CommDevice", device},
              {"FrameFormat", format}, {"PrintTicketWhenSaved", "0"},
              {"StableTime", "300"},   {"FrameTimeout", "600"},
              {"PollInterval", "100"}};
    // Without a row value the PollCommand key is not written at all, so the file's default stays.
    if (!pollCommand.isEmpty())
        keys.append({QStringLiteral("PollCommand"), pollCommand});
    for (const auto& [key, value] : keys)
        QVERIFY(WriteINI(SettingSection, key, value, file));
    m_window = std::make_unique<TestWindow>(m_folder->folder());
    m_window->show();
    child<QPushButton>("cmdConnect")->click();
    QVERIFY(m_window->session()->isConnected());
    // Continuous rows must end up with an empty poll request and polled rows with a non-empty one.
    QCOMPARE(m_window->session()->link()->pollRequest().isEmpty(), !polled);

    // The phases start with the first frame the simulator sends after this.
    sim.write("12.5 2.5\nmoving 12.5 2.5\nover 2.5\npause 3\n12.5 60\n");

    // The script's phases arrive in order, steady, moving, over, pause, steady again, and the
    // state words are awaited in that same order.
    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    QCOMPARE(take(), QStringLiteral("12.5"));
    QCOMPARE(takeRefusals(), 0);

    QTRY_COMPARE(stateWord(), QStringLiteral("BERGERAK"));
    // A moving weight is refused: the box stays empty and one refusal box is recorded.
    QCOMPARE(take(), QString());
    QCOMPARE(takeRefusals(), 1);

    QTRY_COMPARE(stateWord(), QStringLiteral("OL"));
    QCOMPARE(take(), QString());
    QCOMPARE(takeRefusals(), 2);

    // The indicator stops sending (or answering): no weight.
    QTRY_COMPARE(stateWord(), QStringLiteral("TIDAK ADA DATA"));
    // While no data comes, the weight label is struck through in addition to the state word.
    QVERIFY(child<QLabel>("lblWeight")->font().strikeOut());
    QCOMPARE(take(), QString());
    QCOMPARE(takeRefusals(), 3);
    if (polled) {
        // Every frame was asked for, and the requests go on while no answer comes.
        QVERIFY(sim.readAllStandardError().count("request\n") > 10);
        QTest::qWait(500);
        QCOMPARE(stateWord(), QStringLiteral("TIDAK ADA DATA"));
        // Because the previous read drained stderr, this count holds only requests made during the
        // 500 ms wait, so it proves polling continues while the indicator is silent.
        QVERIFY(sim.readAllStandardError().count("request\n") >= 3);
    }
    // The line speaks again.
    QTRY_COMPARE_WITH_TIMEOUT(stateWord(), QStringLiteral("STABIL"), 8000);
    QCOMPARE(take(), QStringLiteral("12.5"));

    // The simulator is killed and reaped so its process and pseudo-terminal do not outlive the
    // row.
    sim.kill();
    QVERIFY(sim.waitForFinished());
}

void FamiliesWindowTest::noFramesHintNamesTheFinder() {
    // Bytes that form no frame (a wrong baud rate): the hint tells the
    // technician how to find the right settings.
    IndicatorLine line;
    QVERIFY(line.isOpen());
    m_folder = std::make_unique<TestStation>();
    const QString file = joinPath(m_folder->folder(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    // Only the port and device are set, so FrameFormat keeps its default from
    // WriteDefaultSettings.
    QVERIFY(WriteINIKeys(SettingSection,
                         {{QStringLiteral("CommPort"), QStringLiteral("1")},
                          {QStringLiteral("CommDevice"), line.path()}},
                         file));
    m_window = std::make_unique<TestWindow>(m_folder->folder());
    m_window->show();
    child<QPushButton>("cmdConnect")->click();
    QVERIFY(m_window->session()->isConnected());
    // The timer is declared after line, so it is destroyed first and no timeout can send on a
    // destroyed line.
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&line] { line.send("\xfe\x13#!@x\x7f"); });
    noise.start(50);
    // Returns the text of the first recorded box with that title whose text contains the phrase,
    // or an empty string if there is none.
    const auto hinted = [] {
        for (const MessageBox::Shown& box : MessageBox::shown()) {
            if (box.title == QStringLiteral("Koneksi Indikator") &&
                box.text.contains(QStringLiteral("sebagai berat")))
                return box.text;
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!hinted().isEmpty(), 10000);
    // QVERIFY2 prints the whole hint when the command name is absent.
    QVERIFY2(hinted().contains(QStringLiteral("brevan indicator detect")), qPrintable(hinted()));
}

void FamiliesWindowTest::sentDigitsToTheTicket_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("satuan");
    // The weight as the label, the weight box, the stored row (and the
    // ledger and export) and the ticket show it.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("ticket");
    QTest::newRow("A12E one decimal") << "" << QByteArray("ST  123.5kg\r\n") << "kg"
                                      << "123.5" << 123.5 << "123.5";
    // Nine significant digits, a single-precision number's undoing.
    QTest::newRow("SMA 123456.785") << "SMA" << QByteArray("\n 1G  123456.785kg \r") << "kg"
                                    << "123456.785" << 123456.785 << "123,456.785";
    QTest::newRow("SICS 220.00907 g") << "SICS" << QByteArray("S S   220.00907 g\r\n") << "g"
                                      << "220.00907" << 220.00907 << "220.00907";
    QTest::newRow("SICS 5000.0002") << "SICS" << QByteArray("S S   5000.0002 kg\r\n") << "kg"
                                    << "5000.0002" << 5000.0002 << "5,000.0002";
    // The indicator's decimal point set to a comma.
    QTest::newRow("AND decimal comma") << "AND" << QByteArray("ST,GS,+0001,234kg\r\n") << "kg"
                                       << "1.234" << 1.234 << "1.234";
    // TOLEDO status C names grams (0x21); status B's lb/kg bit is left clear.
    QTest::newRow("TOLEDO grams") << "TOLEDO" << QByteArray("\x02\"0!012345000000\r") << "g"
                                  << "12345" << 12345.0 << "12,345";
}

void FamiliesWindowTest::sentDigitsToTheTicket() {
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    QFETCH(QString, satuan);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    QFETCH(QString, ticket);

    IndicatorLine line;
    QVERIFY(line.isOpen());
    m_folder = std::make_unique<TestStation>();
    // The ticket report file must be in the station folder for the save to produce a preview to
    // inspect.
    QVERIFY(m_folder->copyReports({QStringLiteral("rptTicket.rpt")}));
    const QString file = joinPath(m_folder->folder(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    QVERIFY(WriteINIKeys(SettingSection,
                         {{QStringLiteral("CommPort"), QStringLiteral("1")},
                          {QStringLiteral("CommDevice"), line.path()},
                          {QStringLiteral("FrameFormat"), format},
                          {QStringLiteral("StableTime"), QStringLiteral("300")}},
                         file));
    m_window = std::make_unique<TestWindow>(m_folder->folder());
    // DecDigit 0 is set on purpose: the checks below still expect every sent decimal, so the
    // weight must not be rounded to the configured digits. The ticket goes to the screen, where
    // previews() can read it.
    m_window->settings()->update([&satuan](AppSettingsRecord& s) {
        s.Satuan = satuan;
        s.DecDigit = 0;
        s.PrintTicketWhenSaved = 1;
        s.PrintTo = PrintToCode::Screen;
    });
    m_window->show();
    child<QPushButton>("cmdConnect")->click();
    QVERIFY(m_window->session()->isConnected());
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] { line.send(frame); });
    sender.start(50);

    QTRY_COMPARE(stateWord(), QStringLiteral("STABIL"));
    // The label joins the digits and the unit with one space, for example "123.5 kg".
    QCOMPARE(child<QLabel>("lblWeight")->text(), shown + QLatin1Char(' ') + satuan);
    QCOMPARE(take(), shown);
    QCOMPARE(takeRefusals(), 0);
    sender.stop();
    // The editable product box gets a name before the weighing is saved.
    child<QComboBox>("cmbProducts")->setEditText(QStringLiteral("Beras"));
    child<QPushButton>("cmdSave")->click();

    // The row and its ledger entry hold the number sent, and the text shown.
    const StationDatabase& database = m_window->session()->database();
    // All rows of tblTransactions are read back; the row must be the only one, since each row of
    // data starts from a fresh folder.
    const Result<std::vector<WeighingRow>> rows =
        database.run<std::vector<WeighingRow>>([](QSqlDatabase db) {
            return ReadWeighingRows(
                db,
                QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                               "tblTransactions"),
                {});
        });
    QVERIFY2(rows, qPrintable(rows.error().message()));
    QCOMPARE(rows->size(), size_t(1));
    // QCOMPARE on doubles uses a fuzzy compare with a tight relative tolerance, so a value that
    // passed through single precision, such as 123456.785, would not match.
    QCOMPARE(rows->front().Weight, stored);
    const Result<std::vector<LedgerEntry>> entries =
        database.run<std::vector<LedgerEntry>>([](QSqlDatabase db) { return ReadLedger(db); });
    QVERIFY2(entries, qPrintable(entries.error().message()));
    // The last ledger entry must be the save, carrying both the number and the text exactly as
    // shown, plus the unit.
    QCOMPARE(entries->back().kind, LedgerEntry::Kind::Save);
    QCOMPARE(entries->back().Weight.toDouble(), stored);
    QCOMPARE(entries->back().WeightShown, shown);
    QCOMPARE(entries->back().Unit, satuan);
    const QByteArray csv =
        CsvBytes(*rows, satuan, QLocale(QLocale::English, QLocale::UnitedStates));
    // The shown text must appear as a whole CSV field between commas, so the export keeps the
    // digits without thousands separators, for example ",123456.785,".
    QVERIFY2(csv.contains(',' + shown.toLatin1() + ','), csv.constData());

    // The ticket shows the same digits (with the regional thousands
    // separator) and the unit.
    frmPrintReport* printer = m_window->ticketPrinter();
    QVERIFY(printer);
    QVERIFY(!printer->previews().isEmpty());
    QStringList texts;
    for (const Report::DrawItem& item : printer->previews().last()->document().page(0))
        texts << item.text;
    // The expected item is ": " plus the ticket digits, a space and the unit, for example ":
    // 123,456.785 kg"; on failure every item on the page is printed, joined by '|'.
    QVERIFY2(texts.contains(QStringLiteral(": ") + ticket + QLatin1Char(' ') + satuan),
             qPrintable(texts.join(QLatin1Char('|'))));
}

// QTEST_MAIN supplies main, creating the application object the window and timers need and running
// every slot with its data rows.
QTEST_MAIN(FamiliesWindowTest)
#include "tst_families_window.moc"
