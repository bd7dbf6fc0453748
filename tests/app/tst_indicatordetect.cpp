// The format finder, "brevan indicator detect", run as the technician runs it
// against the simulator speaking each family, against noise and a silent
// line, and writing its findings into a station's Setting.dat.

#include "IndicatorLine.h"
#include "core/ProgramPaths.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
};

// Runs the command; the event loop keeps turning meanwhile (a test may feed
// the line from a timer).
Run detect(const QStringList& arguments, const QString& workingFolder = QString()) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(BREVAN_EXE),
                  QStringList{QStringLiteral("indicator"), QStringLiteral("detect")} + arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    QElapsedTimer waited;
    waited.start();
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 60000)
        QTest::qWait(20);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString time = run.out.section(QStringLiteral("Waktu pencarian"), 1).section('\n', 0, 0);
    qInfo("detect %s: exit %d, time%s", qPrintable(arguments.join(' ')), run.exitCode,
          qPrintable(time));
    return run;
}

// A simulator of the family; its device path.
QString startSimulator(QProcess* sim, const QString& format, bool polled) {
    QStringList arguments{QStringLiteral("--format"),   format,
                          QStringLiteral("--scenario"), QStringLiteral("steady"),
                          QStringLiteral("--rate"),     QStringLiteral("10")};
    if (polled)
        arguments << QStringLiteral("--polled");
    sim->start(QStringLiteral(INDICATOR_SIM), arguments);
    if (!sim->waitForStarted() || !sim->waitForReadyRead(5000))
        return QString();
    return QString::fromLocal8Bit(sim->readLine()).trimmed();
}

} // namespace

class IndicatorDetectTest : public QObject {
    Q_OBJECT
private slots:
    void findsEveryFamily_data();
    void findsEveryFamily();
    void noiseAndSilenceFitNothing_data();
    void noiseAndSilenceFitNothing();
    void writesTheStationSettings_data();
    void writesTheStationSettings();
    void relativeDeviceIsAPathFromTheCurrentFolder();
    void neverWritesWhileAWindowRuns();
    void deviceThatWillNotOpenIsNoSearch();
};

void IndicatorDetectTest::findsEveryFamily_data() {
    QTest::addColumn<QString>("simFormat");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<QString>("frameFormat");
    // The PollCommand line printed; empty: the key without a request.
    QTest::addColumn<QString>("pollCommand");
    QTest::newRow("A12E") << "a12e" << false << "A12E"
                          << "";
    QTest::newRow("AND") << "and" << false << "AND"
                         << "";
    QTest::newRow("TOLEDO") << "toledo" << false << "TOLEDO"
                            << "";
    QTest::newRow("SICS continuous") << "sics" << false << "SICS"
                                     << "";
    QTest::newRow("SICS polled") << "sics" << true << "SICS"
                                 << "PollCommand=SI\\r\\n";
    QTest::newRow("TOLEDO8217") << "toledo8217" << true << "TOLEDO8217"
                                << "";
    QTest::newRow("SBI continuous") << "sbi" << false << "SBI"
                                    << "";
    QTest::newRow("SBI polled") << "sbi" << true << "SBI"
                                << "PollCommand=\\x1bP";
    QTest::newRow("RINSTRUM") << "rinstrum" << false << "RINSTRUM"
                              << "";
    QTest::newRow("SMA continuous") << "sma" << false << "SMA"
                                    << "";
    QTest::newRow("SMA polled") << "sma" << true << "SMA"
                                << "PollCommand=W\\r";
}

void IndicatorDetectTest::findsEveryFamily() {
    QFETCH(QString, simFormat);
    QFETCH(bool, polled);
    QFETCH(QString, frameFormat);
    QFETCH(QString, pollCommand);
    QProcess sim;
    const QString device = startSimulator(&sim, simFormat, polled);
    QVERIFY(device.startsWith(QStringLiteral("/dev/")));
    const Run run = detect(
        {QStringLiteral("--device"), device, QStringLiteral("--seconds"), QStringLiteral("20")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    const QStringList lines = run.out.split('\n');
    // A pseudo-terminal takes any line setting: the first one tried fits.
    QVERIFY2(lines.contains(QStringLiteral("Setting=9600,N,8,1")), qPrintable(run.out));
    QVERIFY2(lines.contains(QStringLiteral("FrameFormat=") + frameFormat), qPrintable(run.out));
    QVERIFY2(lines.contains(QStringLiteral("CommDevice=") + device), qPrintable(run.out));
    // Always one PollCommand line, so that writing it leaves no request of
    // an earlier indicator behind.
    QCOMPARE(run.out.count(QStringLiteral("PollCommand=")), 1);
    QVERIFY2(lines.contains(pollCommand.isEmpty() ? QStringLiteral("PollCommand=") : pollCommand),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Contoh bacaan: 123.5")), qPrintable(run.out));
    sim.kill();
    sim.waitForFinished();
}

void IndicatorDetectTest::noiseAndSilenceFitNothing_data() {
    QTest::addColumn<bool>("noise");
    // Whether the first setting is tried in full within two seconds: a line
    // that sends is only listened to (0.7 s a setting); a silent one is also
    // asked with every request, longer than that.
    QTest::addColumn<bool>("firstTried");
    QTest::newRow("noise") << true << true;
    QTest::newRow("silent line") << false << false;
}

void IndicatorDetectTest::noiseAndSilenceFitNothing() {
    QFETCH(bool, noise);
    QFETCH(bool, firstTried);
    IndicatorLine line;
    QVERIFY(line.isOpen());
    QTimer feeder;
    QRandomGenerator random(11);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        QByteArray bytes(24, '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        line.send(bytes);
        line.received(0, 0); // requests, if any, are not answered
    });
    if (noise)
        feeder.start(20);
    const Run run = detect({QStringLiteral("--device"), line.path(), QStringLiteral("--seconds"),
                            QStringLiteral("2")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(QStringLiteral("Tidak ada format")));
    QVERIFY(!run.out.contains(QStringLiteral("FrameFormat=")));
    // Two seconds cannot try every setting: the ones left (or cut short)
    // are named, the rarest (tried last) among them.
    QVERIFY2(run.out.contains(QStringLiteral("belum dicoba")), qPrintable(run.out));
    const QString left = run.out.section(QStringLiteral("belum dicoba"), 1).section('\n', 0, 0);
    QVERIFY2(left.contains(QStringLiteral(" 115200,N,7,1")), qPrintable(run.out));
    QVERIFY2(left.contains(QStringLiteral(" 9600,N,8,1")) != firstTried, qPrintable(run.out));
}

void IndicatorDetectTest::writesTheStationSettings_data() {
    QTest::addColumn<QString>("simFormat");
    QTest::addColumn<bool>("polled");
    // PollCommand in Setting.dat before the search (an earlier indicator's).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("frameFormat");
    QTest::addColumn<QString>("after");
    QTest::newRow("SICS asked with SI") << "sics" << true << ""
                                        << "SICS"
                                        << "SI\\r\\n";
    // 8217 scales are always asked with W: a request of SI left in the file
    // would be sent instead, and never answered.
    QTest::newRow("TOLEDO8217 where SI was asked") << "toledo8217" << true << "SI\\r\\n"
                                                   << "TOLEDO8217"
                                                   << "";
    QTest::newRow("sending AND where SI was asked") << "and" << false << "SI\\r\\n"
                                                    << "AND"
                                                    << "";
}

void IndicatorDetectTest::writesTheStationSettings() {
    QFETCH(QString, simFormat);
    QFETCH(bool, polled);
    QFETCH(QString, before);
    QFETCH(QString, frameFormat);
    QFETCH(QString, after);
    QTemporaryDir station;
    const QString file = joinPath(station.path(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    if (!before.isEmpty())
        QVERIFY(WriteINI(SettingSection, QStringLiteral("PollCommand"), before, file));
    QProcess sim;
    const QString device = startSimulator(&sim, simFormat, polled);
    const Run run = detect({QStringLiteral("--station"), station.path(), QStringLiteral("--device"),
                            device, QStringLiteral("--write")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    QCOMPARE(ReadINI(SettingSection, QStringLiteral("FrameFormat"), file), frameFormat);
    QCOMPARE(ReadINI(SettingSection, QStringLiteral("Setting"), file),
             QStringLiteral("9600,N,8,1"));
    QCOMPARE(ReadINI(SettingSection, QStringLiteral("PollCommand"), file), after);
    QCOMPARE(ReadINI(SettingSection, QStringLiteral("CommDevice"), file), device);
    sim.kill();
    sim.waitForFinished();
}

void IndicatorDetectTest::relativeDeviceIsAPathFromTheCurrentFolder() {
    // run/x beside the technician, a link to the simulator's line.
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkpath(QStringLiteral("run")));
    QTemporaryDir station;
    const QString file = joinPath(station.path(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    QProcess sim;
    const QString device = startSimulator(&sim, QStringLiteral("a12e"), false);
    const QString link = here.filePath(QStringLiteral("run/x"));
    QVERIFY(QFile::link(device, link));
    const Run run = detect({QStringLiteral("--station"), station.path(), QStringLiteral("--device"),
                            QStringLiteral("run/x"), QStringLiteral("--write")},
                           here.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    // Written out in full: the window does not run from that folder.
    QCOMPARE(ReadINI(SettingSection, QStringLiteral("CommDevice"), file), link);
    sim.kill();
    sim.waitForFinished();
}

void IndicatorDetectTest::neverWritesWhileAWindowRuns() {
    QTemporaryDir station;
    const QString file = joinPath(station.path(), QStringLiteral("Setting.dat"));
    QVERIFY(WriteDefaultSettings(file));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();
    // A window holds the station's lock for as long as it runs.
    QLockFile window(joinPath(station.path(), QStringLiteral("brevan.lock")));
    QVERIFY(window.tryLock(0));
    QProcess sim;
    const QString device = startSimulator(&sim, QStringLiteral("a12e"), false);
    const Run run = detect({QStringLiteral("--station"), station.path(), QStringLiteral("--device"),
                            device, QStringLiteral("--write")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), before);
    sim.kill();
    sim.waitForFinished();
}

void IndicatorDetectTest::deviceThatWillNotOpenIsNoSearch() {
    // A port that cannot be opened could not be searched: the command could
    // not run, it found no indicator missing.
    QTemporaryDir folder;
    const Run run =
        detect({QStringLiteral("--device"), folder.filePath(QStringLiteral("ttyNone"))});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(!run.out.contains(QStringLiteral("Tidak ada format")), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(IndicatorDetectTest)
#include "tst_indicatordetect.moc"
