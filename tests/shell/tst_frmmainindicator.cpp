/*
 * Drives the main window against a pseudo-terminal indicator line and checks what reaches the
 * weight label, the Connect button and the recorded message boxes. Each test builds an
 * IndicatorLine and calls makeWindow, which writes a fresh Setting.dat pointing CommDevice at the
 * line's device. It then clicks Connect through connectPort, sends frame bytes on the line and
 * polls the label or the link's reading until they change. MessageBox runs in test mode, so boxes
 * can be read back through MessageBox::shown(); init clears that record and resets the locale, and
 * cleanup destroys the window before its folder. Icon images captured once in initTestCase let the
 * button's look be compared pixel by pixel.
 */
#include "Controls.h"
#include "IndicatorLine.h"
#include "TestWindow.h"
#include "core/LocaleText.h"
#include "core/ProgramPaths.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "shell/frmSetting.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Title of every box about the comm port; portMessages keeps only boxes with this title, so boxes
// from other parts of the window are not counted.
const QString PortTitle = QStringLiteral("Koneksi Indikator");

using Line = IndicatorLine;

using Keys = QList<QPair<QString, QString>>;

// Recorded boxes about the port, in the order they were shown.
QList<MessageBox::Shown> portMessages() {
    QList<MessageBox::Shown> result;
    for (const MessageBox::Shown& box : MessageBox::shown()) {
        if (box.title == PortTitle)
            result << box;
    }
    return result;
}

// The boxes of "Ambil Berat".
QList<MessageBox::Shown> takeWeightMessages() {
    QList<MessageBox::Shown> result;
    for (const MessageBox::Shown& box : MessageBox::shown()) {
        if (box.title == QStringLiteral("Transaksi"))
            result << box;
    }
    return result;
}

// Renders an icon at 32 by 32 so two icons can be compared as images; both sides of a comparison
// go through this same size.
QImage iconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

class frmMainIndicatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void framesReachLabel_data();
    void framesReachLabel();
    void overloadShownAndRefused();
    void takenAtTenFramesASecond();
    void movingLoadRefused();
    void settingsChangedAfterStartWorkAtConnect();
    void handEditsHonoured();
    void twoClicksReturnToClosed();
    void connectFailures_data();
    void connectFailures();
    void portVanishes();
    void simulatorEndToEnd();

private:
    // A window on a fresh program folder whose Setting.dat holds the defaults
    // and the given keys.
    frmMain* makeWindow(const Keys& keys);
    // Clicks Connect and asserts the open state: session connected, link open, "Disconnect"
    // caption and the open icon. Most tests use it as their precondition.
    void connectPort();
    QLabel* weightLabel() const {
        return m_window->findChild<QLabel*>(QStringLiteral("lblWeight"));
    }
    QPushButton* connectButton() const {
        return m_window->findChild<QPushButton*>(QStringLiteral("cmdConnect"));
    }
    // Presses "Ambil Berat"; the weight box's text afterwards.
    QString takeWeight() {
        m_window->findChild<QPushButton*>(QStringLiteral("cmdDT"))->click();
        return m_window->findChild<QLineEdit*>(QStringLiteral("txtWeight"))->text();
    }
    void verifyClosedLook();
    void verifyLabel(const QString& text, bool struckThrough) {
        QCOMPARE(weightLabel()->text(), text);
        QCOMPARE(weightLabel()->font().strikeOut(), struckThrough);
    }

    // The folder must outlive the window, which was given its path; cleanup resets the window
    // first.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<frmMain> m_window;
    // Reference images of the two button icons, taken once for all tests.
    QImage m_openImage;
    QImage m_closedImage;
};

void frmMainIndicatorTest::initTestCase() {
    // The window's pictures live in the shell library's resources.
    Q_INIT_RESOURCE(resources);
    // Lets every test inspect shown boxes through MessageBox::shown() and
    // MessageBox::clearShown().
    MessageBox::setTestMode(true);
    m_openImage = iconImage(QIcon(QStringLiteral(":/icons/port-open.svg")));
    m_closedImage = iconImage(QIcon(QStringLiteral(":/icons/port-closed.svg")));
    // The pictures must differ, or comparing them proves nothing.
    QVERIFY(!m_openImage.isNull());
    QVERIFY(m_openImage != m_closedImage);
}

void frmMainIndicatorTest::init() {
    // Each test starts in en_US, so numbers print with a decimal point; framesReachLabel overrides
    // this per data row.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MessageBox::clearShown();
}

void frmMainIndicatorTest::cleanup() {
    // Window first, so it is gone before the folder holding its Setting.dat is removed.
    m_window.reset();
    m_folder.reset();
}

// Returns null if either settings write fails, so callers wrap it in QVERIFY. The given keys are
// written over the defaults, so an empty list gives a default setup.
frmMain* frmMainIndicatorTest::makeWindow(const Keys& keys) {
    m_folder = std::make_unique<QTemporaryDir>();
    const QString file = joinPath(m_folder->path(), QStringLiteral("Setting.dat"));
    if (!WriteDefaultSettings(file))
        return nullptr;
    if (!WriteINIKeys(SettingSection, keys, file))
        return nullptr;
    m_window = std::make_unique<TestWindow>(m_folder->path());
    m_window->show();
    return m_window.get();
}

void frmMainIndicatorTest::connectPort() {
    connectButton()->click();
    QVERIFY(m_window->session()->isConnected());
    QVERIFY(m_window->session()->link()->isOpen());
    QCOMPARE(connectButton()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(iconImage(connectButton()->icon()), m_openImage);
}

// Closed state: not connected, link closed, "Connect" caption, closed icon, and the label reading
// 0 with the current Satuan, struck through.
void frmMainIndicatorTest::verifyClosedLook() {
    QVERIFY(!m_window->session()->isConnected());
    QVERIFY(!m_window->session()->link()->isOpen());
    QCOMPARE(connectButton()->text(), QStringLiteral("Connect"));
    QCOMPARE(iconImage(connectButton()->icon()), m_closedImage);
    // Satuan is read at check time, so a unit changed during a test (as in
    // twoClicksReturnToClosed) is what is expected here.
    QCOMPARE(weightLabel()->text(), QStringLiteral("0 ") + m_window->settings()->record().Satuan);
    QVERIFY(weightLabel()->font().strikeOut());
}

void frmMainIndicatorTest::framesReachLabel_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("weight");
    QTest::addColumn<bool>("struck");

    // Two frames, of which the label must end on the second. The "point" row expects 123.5 kg, and
    // "comma" expects the same value under id_ID with a decimal comma.
    const QByteArray two = "ST  122.0kg\r\nST  123.5kg\r\n";
    QTest::newRow("point") << "en_US" << Keys{} << two << "123.5 kg" << 123.5 << false;
    QTest::newRow("comma") << "id_ID" << Keys{} << two << "123,5 kg" << 123.5 << false;
    QTest::newRow("negative") << "en_US" << Keys{} << QByteArray("ST -000.5kg\r\nST -000.5kg\r\n")
                              << "-0.5 kg" << -0.5 << false;
    // Frames that name no unit show Satuan's; frames that name one show it
    // as sent (a unit other than Satuan is not takeable).
    QTest::newRow("unit from Satuan")
        << "en_US" << Keys{{"Satuan", "ton"}} << QByteArray("ST  122.0  \r\nST  123.5  \r\n")
        << "123.5 ton" << 123.5 << false;
    // Satuan is ton but the frames say kg: the label shows kg, and this is the only row expecting
    // a struck-through label.
    QTest::newRow("unit as sent") << "en_US" << Keys{{"Satuan", "ton"}} << two << "123.5 kg"
                                  << 123.5 << true;
    QTest::newRow("short reads, one frame")
        << "en_US" << Keys{{"CommMode", "0"}} << QByteArray("ST  123.5kg\r\n") << "123.5 kg"
        << 123.5 << false;
    // Three frames after two stray leading bytes, read with CommMode 0. Only the last, 130.0, is
    // expected, printed as "130 kg" with no trailing zero.
    QTest::newRow("short reads, frames across reads")
        << "en_US" << Keys{{"CommMode", "0"}}
        << QByteArray("XYST  120.0kg\r\nST  123.5kg\r\nST  130.0kg\r\n") << "130 kg" << 130.0
        << false;
}

void frmMainIndicatorTest::framesReachLabel() {
    QFETCH(QString, locale);
    QFETCH(Keys, keys);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caption);
    QFETCH(double, weight);
    QFETCH(bool, struck);
    // Set after init's default, so this row's number format is in force when the window is made.
    QLocale::setDefault(QLocale(locale));
    Line line;
    QVERIFY(line.isOpen());
    // The line's device is appended to the row's keys, so CommPort 1 and CommDevice point the
    // window at the pseudo-terminal.
    keys << Keys{{"CommPort", "1"}, {"CommDevice", line.path()}};
    QVERIFY(makeWindow(keys));
    QCOMPARE(weightLabel()->text(), QStringLiteral("0 ") + m_window->settings()->record().Satuan);
    QVERIFY(weightLabel()->font().strikeOut());
    connectPort();
    // Opening alone changes nothing on the label.
    QVERIFY(weightLabel()->font().strikeOut());

    QVERIFY(line.send(bytes));
    // QTRY_COMPARE polls while running events, giving the window time to read and parse the line.
    QTRY_COMPARE(weightLabel()->text(), caption);
    // The parsed weight is checked as a number too, apart from how the caption formats it.
    QCOMPARE(m_window->session()->link()->reading().weight, weight);
    QCOMPARE(weightLabel()->font().strikeOut(), struck);
}

void frmMainIndicatorTest::overloadShownAndRefused() {
    Line line;
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", line.path()}}));
    connectPort();
    QVERIFY(line.send("ST  123.5kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("123.5 kg"));
    // Waits for stability first, so the later refusal follows the OL frame and not an unsettled
    // reading.
    QTRY_VERIFY(m_window->session()->link()->isStable());
    // Over range: the label says what the indicator sent, struck through, and
    // the weight before it is no longer takeable.
    QVERIFY(line.send("ST  OL   kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("OL"));
    QVERIFY(weightLabel()->font().strikeOut());
    QVERIFY(!m_window->session()->link()->isStable());
    // Pressing "Ambil Berat" leaves the weight box empty and shows exactly one Transaksi box,
    // whose text names the displayed OL.
    QCOMPARE(takeWeight(), QString());
    QCOMPARE(takeWeightMessages().size(), 1);
    QVERIFY2(takeWeightMessages().first().text.contains(QStringLiteral("(OL)")),
             qPrintable(takeWeightMessages().first().text));

    // An error display that is no number: shown as sent, refused with it.
    MessageBox::clearShown();
    QVERIFY(line.send("ST  Err3 kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("Err3"));
    QCOMPARE(takeWeight(), QString());
    QCOMPARE(takeWeightMessages().size(), 1);
    // The second refusal quotes the display text in double quotes.
    QVERIFY(takeWeightMessages().first().text.contains(QStringLiteral("\"Err3\"")));
}

void frmMainIndicatorTest::takenAtTenFramesASecond() {
    // A steady load on an indicator that streams ten frames a second.
    Line line;
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", line.path()}}));
    connectPort();
    QTimer pacer;
    // One frame every 100 ms. The timer is a local, so it stops when the test ends.
    connect(&pacer, &QTimer::timeout, this, [&] { line.send("ST  123.5kg\r\n"); });
    pacer.start(100);
    // Up to five seconds for the link to count the load as stable.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->link()->isStable(), 5000);
    // The weight box receives the number without its unit.
    QCOMPARE(takeWeight(), QStringLiteral("123.5"));
    QVERIFY(takeWeightMessages().isEmpty());
}

void frmMainIndicatorTest::movingLoadRefused() {
    // A load that never settles, two frames a second: a press between frames
    // is refused every time.
    Line line;
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", line.path()}}));
    connectPort();
    for (int frame = 0; frame < 6; ++frame) {
        // Weights 40, 47.5, 55, … 77.5: each frame differs from the last by 7.5, so the load never
        // settles.
        const double weight = 40 + 7.5 * frame;
        QVERIFY(
            line.send("ST" + QByteArray::number(weight, 'f', 1).rightJustified(7, ' ') + "kg\r\n"));
        QTRY_COMPARE(m_window->session()->link()->reading().weight, weight);
        // A 400 ms wait after each frame is read, before the next is sent, gives the two frames a
        // second; the press falls between frames.
        QTest::qWait(400);
        QCOMPARE(takeWeight(), QString());
    }
    // One refusal per frame, all with the same text.
    QCOMPARE(takeWeightMessages().size(), 6);
    for (const MessageBox::Shown& box : takeWeightMessages())
        QCOMPARE(box.text, QStringLiteral("Penimbangan tidak stabil"));
}

void frmMainIndicatorTest::settingsChangedAfterStartWorkAtConnect() {
    // The port is set up at each Connect from the settings in force then.
    Line line;
    // A device path that does not exist, so the first Connect fails with exactly one port box
    // whose text contains "Connect lagi".
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", "/nonexistent/ttyBrevan"}}));
    connectButton()->click();
    QCOMPARE(portMessages().size(), 1);
    QVERIFY(portMessages().first().text.contains(QStringLiteral("Connect lagi")));
    verifyClosedLook();

    // Corrected (as the settings dialog does: write, then reload), no restart.
    Settings* settings = m_window->settings();
    // Written straight into the file and then reloaded, without recreating the window; the next
    // Connect must use the new device and frame format.
    QVERIFY(WriteINI(SettingSection, QStringLiteral("CommDevice"), line.path(), settings->file()));
    QVERIFY(WriteINI(SettingSection, QStringLiteral("FrameFormat"), QStringLiteral("AND"),
                     settings->file()));
    settings->reload();
    connectPort();
    // A frame in the AND format; its -0012.50 must show as -12.5 kg.
    QVERIFY(line.send("ST,GS,-0012.50kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("-12.5 kg"));
}

void frmMainIndicatorTest::handEditsHonoured() {
    // Setting.dat edited by hand while the window runs; nothing but the
    // program itself reads it again.
    Line line;
    // Starts from defaults only; the port keys are written to the file afterwards, just before
    // Connect.
    QVERIFY(makeWindow({}));
    const QString file = m_window->settings()->file();
    // Reads a key straight from the file, not through the window's settings object.
    auto fileValue = [&file](const char* key) {
        return ReadINI(SettingSection, QString::fromLatin1(key), file);
    };

    // Connect uses the port, device and frame format the file holds now.
    QVERIFY(WriteINIKeys(SettingSection,
                         {{"CommPort", "1"}, {"CommDevice", line.path()}, {"FrameFormat", "AND"}},
                         file));
    connectPort();
    QCOMPARE(m_window->session()->link()->deviceName(), line.path());
    QVERIFY(line.send("ST,GS,-0012.50kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("-12.5 kg"));
    // The second click disconnects before the settings dialog is opened.
    connectButton()->click();

    // The dialog opened after an edit shows it; an edit made while it is open
    // survives its save, which writes what the operator changed.
    QVERIFY(WriteINI(SettingSection, QStringLiteral("CommPort"), QStringLiteral("7"), file));
    QString shownPort;
    QString shownAfterSave;
    bool saved = false;
    // Polls every 10 ms for the settings dialog and plays the operator from inside it. The checks
    // after CommandBars_Execute(3) rely on that call returning only once the dialog has been
    // closed.
    QTimer operatorAtDialog;
    connect(&operatorAtDialog, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<frmSetting*>(m_window->childWindow(3));
        if (!dialog || !dialog->isVisible())
            return;
        operatorAtDialog.stop();
        // Records what the dialog shows for the port, expected to be the 7 written while no dialog
        // was open.
        shownPort = control<QLineEdit>(dialog, "txtCommPort")->text();
        // Edits made while the dialog is open. The operator changes only txtOperator, so the save
        // must leave CommPort 5 and FrameFormat TOLEDO in the file.
        QVERIFY(WriteINIKeys(SettingSection, {{"CommPort", "5"}, {"FrameFormat", "TOLEDO"}}, file));
        control<QLineEdit>(dialog, "txtOperator")->setText(QStringLiteral("Sari"));
        // The save's result is kept and checked after the dialog closes.
        saved = dialog->cmdSave_Click();
        shownAfterSave = control<QLineEdit>(dialog, "txtCommPort")->text();
        dialog->close();
    });
    operatorAtDialog.start(10);
    m_window->CommandBars_Execute(3);
    QCOMPARE(shownPort, QStringLiteral("7"));
    QVERIFY(saved);
    QCOMPARE(fileValue("CommPort"), QStringLiteral("5"));
    QCOMPARE(fileValue("FrameFormat"), QStringLiteral("TOLEDO"));
    QCOMPARE(fileValue("CommDevice"), line.path());
    QCOMPARE(fileValue("Operator"), QStringLiteral("Sari"));
    // After saving, the dialog and the window's record both hold the file's values, 5 and TOLEDO,
    // and no port box was shown.
    QCOMPARE(shownAfterSave, QStringLiteral("5"));
    QCOMPARE(int(m_window->settings()->record().CommPort), 5);
    QCOMPARE(m_window->settings()->record().FrameFormat, QStringLiteral("TOLEDO"));
    QVERIFY(portMessages().isEmpty());
}

void frmMainIndicatorTest::twoClicksReturnToClosed() {
    Line line;
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", line.path()}}));
    connectPort();
    QVERIFY(line.send("ST  123.5kg\r\nST  123.5kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("123.5 kg"));
    // A unit changed in the settings shows at the next frame and at the closing.
    m_window->settings()->update([](AppSettingsRecord& s) { s.Satuan = QStringLiteral("lb"); });
    QVERIFY(line.send("ST  123.5  \r\nST  123.5  \r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("123.5 lb"));

    connectButton()->click();
    verifyClosedLook();
    // The closed label takes the new unit: "0 lb".
    QCOMPARE(weightLabel()->text(), QStringLiteral("0 lb"));
    // Closing ends stability: nothing of this connection can be taken.
    QVERIFY(!m_window->session()->link()->isStable());
    // Frames sent while closed change nothing.
    line.send("ST  999.0kg\r\nST  999.0kg\r\n");
    QTest::qWait(100);
    verifyClosedLook();

    // The port opens again, and what waited on the line before is dropped.
    connectPort();
    // 200 ms for any bytes left from the closed period to arrive; the label must still read 0 lb,
    // struck through.
    QTest::qWait(200);
    verifyLabel(QStringLiteral("0 lb"), true);
    QVERIFY(line.send("ST  124.0  \r\nST  124.0  \r\n"));
    // 124.0 prints as 124, with no trailing zero.
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("124 lb"));
    QVERIFY(portMessages().isEmpty());
}

void frmMainIndicatorTest::connectFailures_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<QString>("startupProblem");
    QTest::addColumn<QStringList>("messageParts");

    // "<line>" stands for the device of a fresh pseudo-terminal.
    QTest::newRow("missing device")
        << Keys{{"CommPort", "1"}, {"CommDevice", "/nonexistent/ttyBrevan"}} << false << QString()
        << QStringList{"/nonexistent/ttyBrevan", "tidak ditemukan"};
    // CommPort 200 with no CommDevice expects the message to name /dev/ttyS199, one below the port
    // number.
    QTest::newRow("port number without device")
        << Keys{{"CommPort", "200"}} << false << QString()
        << QStringList{"/dev/ttyS199", "tidak dapat dibuka"};
    QTest::newRow("in use by another program")
        << Keys{{"CommPort", "1"}, {"CommDevice", "<line>"}} << true << QString()
        << QStringList{"<line>", "dipakai program lain"};
    // CommPort 0 expects a message naming the CommPort key itself.
    QTest::newRow("no port set") << Keys{{"CommPort", "0"}} << false << QString()
                                 << QStringList{"belum diatur", "CommPort"};
    // The Setting value 9600,N,8 is also the startupProblem, so this row expects a box with it
    // once the window is up, before Connect is clicked.
    QTest::newRow("line settings not usable")
        << Keys{{"CommPort", "1"}, {"CommDevice", "<line>"}, {"Setting", "9600,N,8"}} << false
        << "9600,N,8" << QStringList{"<line>", "pengaturan jalur"};
}

void frmMainIndicatorTest::connectFailures() {
    QFETCH(Keys, keys);
    QFETCH(bool, holdOpen);
    QFETCH(QString, startupProblem);
    QFETCH(QStringList, messageParts);
    Line line;
    // Puts the pseudo-terminal's path in place of <line> in both the keys and the expected message
    // parts.
    for (auto& key : keys)
        key.second.replace(QStringLiteral("<line>"), line.path());
    for (QString& part : messageParts)
        part.replace(QStringLiteral("<line>"), line.path());
    // A second port on the same device, opened only in the "in use" row, so the window finds the
    // device taken.
    QSerialPort other(line.path());
    if (holdOpen)
        QVERIFY(other.open(QIODevice::ReadWrite));
    QVERIFY(makeWindow(keys));
    // Start-up boxes are awaited and then cleared, so the count below holds only Connect's box.
    if (!startupProblem.isEmpty()) {
        // Told once the window is up.
        QTRY_VERIFY(std::any_of(
            MessageBox::shown().cbegin(), MessageBox::shown().cend(),
            [&](const MessageBox::Shown& box) { return box.text.contains(startupProblem); }));
        MessageBox::clearShown();
    }

    connectButton()->click();
    const QList<MessageBox::Shown> boxes = portMessages();
    // Exactly one port box per failed Connect, containing every expected part, with the window
    // left closed.
    QCOMPARE(boxes.size(), 1);
    for (const QString& part : messageParts)
        QVERIFY2(boxes.first().text.contains(part), qPrintable(boxes.first().text));
    verifyClosedLook();
}

void frmMainIndicatorTest::portVanishes() {
    Line line;
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", line.path()}}));
    connectPort();
    QVERIFY(line.send("ST  123.5kg\r\nST  123.5kg\r\n"));
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("123.5 kg"));

    // Closing the test's side of the line must make the window drop the connection without any
    // click.
    line.close();
    QTRY_VERIFY(!m_window->session()->isConnected());
    verifyClosedLook();
    const QList<MessageBox::Shown> boxes = portMessages();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains(QStringLiteral("terputus")));
    // The box names the device that was lost.
    QVERIFY(boxes.first().text.contains(m_window->session()->link()->deviceName()));

    // The button works as before: a click tries to open again (and fails,
    // since the device is gone).
    connectButton()->click();
    // A second box, from the failed reopen.
    QCOMPARE(portMessages().size(), 2);
    verifyClosedLook();
}

void frmMainIndicatorTest::simulatorEndToEnd() {
    QTemporaryDir linkFolder;
    // Path where the simulator is asked to place a symlink to its device.
    const QString link = linkFolder.filePath(QStringLiteral("indicator"));
    QProcess sim;
    // INDICATOR_SIM is a macro holding the simulator program's path.
    sim.start(QStringLiteral(INDICATOR_SIM),
              {QStringLiteral("--scenario"), QStringLiteral("script"), QStringLiteral("--link"),
               link, QStringLiteral("--rate"), QStringLiteral("20")});
    QVERIFY(sim.waitForStarted());
    // The simulator's first output line is its device path, and the symlink must point to it.
    QVERIFY(sim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(device.startsWith(QStringLiteral("/dev/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    // The window is given the symlink, not the device it points to.
    QVERIFY(makeWindow({{"CommPort", "1"}, {"CommDevice", link}}));
    connectPort();
    // Each line written to the simulator's standard input gives a weight, and the label must
    // follow it.
    sim.write("42.5 1\n");
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("42.5 kg"));
    sim.write("-3.25 1\n");
    // -3.25 is shown with one decimal place, as -3.3 kg.
    QTRY_COMPARE(weightLabel()->text(), QStringLiteral("-3.3 kg"));

    // Killing the simulator ends the line: the window must close by itself and show exactly one
    // port box.
    sim.kill();
    QVERIFY(sim.waitForFinished());
    QTRY_VERIFY(!m_window->session()->isConnected());
    verifyClosedLook();
    QCOMPARE(portMessages().size(), 1);
}

QTEST_MAIN(frmMainIndicatorTest)
#include "tst_frmmainindicator.moc"
