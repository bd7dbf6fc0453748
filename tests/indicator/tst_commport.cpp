/*
 * Checks the serial line's text form and how the port object uses it. LineSettings::parse turns
 * "baud,parity,data,stop" into values and a normalised string or refuses it as Invalid. CommPort
 * takes a port number, a device name and settings text, builds the device name from them and must
 * say why it cannot open. The open failures come from a missing port number, a path that does not
 * exist and unusable settings, so no real serial device is needed.
 */
#include "indicator/CommPort.h"
#include "indicator/LineSettings.h"

#include <QtTest>

class CommPortTest : public QObject {
    Q_OBJECT
private slots:
    void lineSettings_data();
    void lineSettings();
    void badSettingsLeavePortUnconfigured();
    void deviceNames_data();
    void deviceNames();
    void openFailures_data();
    void openFailures();
};

// Valid rows give the parsed fields and the normalised text: parity letter upper case, blanks
// dropped, stop bits written 1, 1.5 or 2. Parity N, E, O, M and S map to the QSerialPort values,
// and data bits run from 5 to 8.
void CommPortTest::lineSettings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");

    QTest::newRow("default") << "9600,N,8,1" << true << "9600,N,8,1" << 9600
                             << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("lower case") << "9600,n,8,1" << true << "9600,N,8,1" << 9600
                                << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("blanks") << " 19200 , e , 7 , 2 " << true << "19200,E,7,2" << 19200
                            << int(QSerialPort::EvenParity) << 7 << int(QSerialPort::TwoStop);
    QTest::newRow("odd, one and a half")
        << "2400,O,5,1.5" << true << "2400,O,5,1.5" << 2400 << int(QSerialPort::OddParity) << 5
        << int(QSerialPort::OneAndHalfStop);
    QTest::newRow("mark") << "115200,M,6,1" << true << "115200,M,6,1" << 115200
                          << int(QSerialPort::MarkParity) << 6 << int(QSerialPort::OneStop);
    QTest::newRow("space") << "1200,s,8,2" << true << "1200,S,8,2" << 1200
                           << int(QSerialPort::SpaceParity) << 8 << int(QSerialPort::TwoStop);
    // Each of these must be refused: a wrong field count or separator, a baud rate that is not a
    // positive whole number in range, an unknown or empty parity, data bits 9 or 4, stop bits 3
    // and an empty last field.
    const QStringList bad = {
        "",           "Error",       "9600",       "9600,N,8",       "9600,N,8,1,1", "9600;N;8;1",
        "96OO,N,8,1", "-9600,N,8,1", "0,N,8,1",    "99999999,N,8,1", "9600.5,N,8,1", "9600,X,8,1",
        "9600,,8,1",  "9600,NO,8,1", "9600,N,9,1", "9600,N,4,1",     "9600,N,8,3",   "9600,N,8,1,5",
        "9600,N,8,"};
    // The row name quotes the text so the empty string still gets its own tag; invalid rows fill
    // the value columns with zeros that are never fetched.
    for (const QString& text : bad)
        QTest::newRow(qPrintable(QStringLiteral("bad \"%1\"").arg(text)))
            << text << false << QString() << 0 << 0 << 0 << 0;
}

void CommPortTest::lineSettings() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normalised);
    const Result<LineSettings> parsed = LineSettings::parse(text);
    QCOMPARE(parsed.ok(), valid);
    // A refusal must be of kind Invalid and carry a message; the value columns are fetched only
    // for valid rows.
    if (!valid) {
        QCOMPARE(parsed.error().kind, Error::Kind::Invalid);
        QVERIFY(!parsed.error().text.isEmpty());
        return;
    }
    const LineSettings& line = *parsed;
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QCOMPARE(line.baudRate, baud);
    QCOMPARE(int(line.parity), parity);
    QCOMPARE(int(line.dataBits), dataBits);
    QCOMPARE(int(line.stopBits), stopBits);
    QCOMPARE(line.toString(), normalised);
}

void CommPortTest::badSettingsLeavePortUnconfigured() {
    CommPort port;
    // The first call succeeds, so the port holds good settings before the bad text arrives.
    QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
    const Result<> refused = port.setSettings(QStringLiteral("9600,N,8,x"));
    QVERIFY(!refused);
    // The error text must name the stop-bit field, where the "x" sits.
    QVERIFY(refused.error().text.contains(QStringLiteral("bit stop")));
    // A rejected text does not fall back on the settings before it.
    QVERIFY(!port.hasSettings());
}

// Port number 0 means no port, even when a device is set. Otherwise the number gives COMn on
// Windows and /dev/ttyS(n-1) elsewhere, so 1 gives /dev/ttyS0 and 255 gives /dev/ttyS254; a device
// name, trimmed of blanks, replaces the numbered name.
void CommPortTest::deviceNames_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no port") << 0 << QString() << QString();
    QTest::newRow("no port, device set") << 0 << "/dev/ttyUSB0" << QString();
#ifdef Q_OS_WIN
    QTest::newRow("first") << 1 << QString() << "COM1";
    QTest::newRow("last") << 255 << QString() << "COM255";
#else
    QTest::newRow("first") << 1 << QString() << "/dev/ttyS0";
    QTest::newRow("last") << 255 << QString() << "/dev/ttyS254";
#endif
    QTest::newRow("device overrides") << 3 << " /dev/ttyUSB0 "
                                      << "/dev/ttyUSB0";
}

void CommPortTest::deviceNames() {
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(QString, expected);
    CommPort port;
    port.setCommPort(number);
    port.setDevice(device);
    QCOMPARE(port.deviceName(), expected);
}

// Each row names a fragment the error text must hold: no port set, a device path that does not
// exist, and settings of only three fields, which fail even though /dev/null exists.
void CommPortTest::openFailures_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no port") << 0 << QString() << "9600,N,8,1"
                             << "belum diatur";
    QTest::newRow("missing device") << 1 << "/nonexistent/ttyBrevan"
                                    << "9600,N,8,1"
                                    << "tidak ditemukan";
    QTest::newRow("unusable settings") << 1 << "/dev/null"
                                       << "9600,N,8"
                                       << "pengaturan jalur";
}

void CommPortTest::openFailures() {
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(QString, settings);
    QFETCH(QString, reason);
    CommPort port;
    port.setCommPort(number);
    port.setDevice(device);
    (void)port.setSettings(settings); // some rows give unusable settings on purpose
    // Opening must fail and leave the port closed; errorText then carries the reason.
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QVERIFY2(port.errorText().contains(reason), qPrintable(port.errorText()));
}

QTEST_GUILESS_MAIN(CommPortTest)
#include "tst_commport.moc"
