/*
 * Checks how the main window starts from a settings folder: each test makes a fresh temporary
 * folder, sometimes seeds it with keys through WriteINI, then builds a TestWindow on it. The tests
 * cover the default file written into an empty folder and the disconnected controls, the look when
 * WeighSource is 0, the centred layout after the first show, and the message raised for an
 * out-of-range CommPort. Message boxes are put in test mode before any test, so the tests can read
 * the shown messages back through MessageBox::shown().
 */
#include "TestWindow.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageBox::setTestMode(true); }
    void firstRunInEmptyFolder();
    void keyboardWeighSource();
    void firstDisplayCentresTheWeighingArea();
    void outOfRangeSettingIsReported();
};

void StartupTest::firstRunInEmptyFolder() {
    QTemporaryDir dir;
    TestWindow window(dir.path());
    QFile file(dir.filePath("Setting.dat"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact bytes are compared, CRLF line ends and key order included, so any change to the
    // default keys or their order fails here.
    QCOMPARE(file.readAll(),
             QByteArray("[Setting]\r\nDecDigit=0\r\nSatuan=kg\r\nPrintTo=0\r\nWeighSource=1\r\n"
                        "Setting=9600,N,8,1\r\nPrintTicketWhenSaved=1\r\nOperator=Operator\r\n"
                        "CommPort=0\r\nCommMode=1\r\n"));
    QCOMPARE(window.windowTitle(), QString("Brevan (Ind. A12E)"));
    auto* connectButton = window.findChild<QPushButton*>("cmdConnect");
    auto* weightBox = window.findChild<QLineEdit*>("txtWeight");
    auto* unit = window.findChild<QLabel*>("lblUnit");
    auto* weight = window.findChild<QLabel*>("lblWeight");
    QVERIFY(connectButton && weightBox && unit && weight);
    QVERIFY(!connectButton->isHidden());
    QCOMPARE(connectButton->text(), QString("Connect"));
    QVERIFY(weightBox->isReadOnly());
    QCOMPARE(unit->text(), QString("kg"));
    // The unit from Satuan is appended to the zero weight.
    QCOMPARE(weight->text(), QString("0 kg"));
    QVERIFY(weight->font().strikeOut());
    QCOMPARE(window.session()->isConnected(), false);
    QVERIFY(!window.session()->link()->hasReading());
    QVERIFY(!window.session()->link()->isStable());
}

void StartupTest::keyboardWeighSource() {
    QTemporaryDir dir;
    // The file does not exist yet, so the window starts from a file holding only these two keys.
    QVERIFY(WriteINI("Setting", "WeighSource", "0", dir.filePath("Setting.dat")));
    QVERIFY(WriteINI("Setting", "Satuan", "ton", dir.filePath("Setting.dat")));
    TestWindow window(dir.path());
    QVERIFY(window.findChild<QPushButton*>("cmdConnect")->isHidden());
    QVERIFY(!window.findChild<QLineEdit*>("txtWeight")->isReadOnly());
    QCOMPARE(window.findChild<QLabel*>("lblWeight")->text(), QString("0 ton"));
    // An existing file is not completed with the missing keys.
    QCOMPARE(ReadINI("Setting", "CommPort", dir.filePath("Setting.dat")), QString("Error"));
}

void StartupTest::firstDisplayCentresTheWeighingArea() {
    QTemporaryDir dir;
    TestWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* frame = window.findChild<QWidget*>("frameWeighing");
    QWidget* inner = window.centralWidget();
    // Integer division: a frame 600 wide in an inner area 801 wide must sit at x 100.
    QCOMPARE(frame->x(), (inner->width() - frame->width()) / 2);
    QCOMPARE(frame->y(), (inner->height() - frame->height()) / 2);
    QWidget* banner = window.findChild<QWidget*>("Picture1");
    QWidget* credit = window.findChild<QWidget*>("lblCompany");
    // The credit label's bottom edge must meet the banner's bottom edge.
    QCOMPARE(credit->y() + credit->height(), banner->height());
    // The layout's size is the smallest; the window may grow from it.
    QCOMPARE(window.size(), window.minimumSizeHint().expandedTo(window.minimumSize()));
    // The window is not fixed at its starting width.
    QVERIFY(window.maximumSize().width() > window.width());
}

void StartupTest::outOfRangeSettingIsReported() {
    QTemporaryDir dir;
    QVERIFY(WriteINI("Setting", "CommPort", "300", dir.filePath("Setting.dat")));
    MessageBox::clearShown();
    TestWindow window(dir.path());
    window.show();
    // Polled rather than checked once, so a report raised after show still counts.
    QTRY_VERIFY(!MessageBox::shown().isEmpty());
    QVERIFY(MessageBox::shown().last().text.contains("CommPort"));
    // The rejected value is not kept; the record holds 0, the same value the default file writes.
    QCOMPARE(window.settings()->record().CommPort, quint8(0));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
