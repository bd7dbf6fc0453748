// The real program, started as a site starts it. One window per station
// folder: a second start in the folder brings the running window to the
// front and ends with 0; a window killed without a chance to clean up does
// not block the next start. Its log: a failing server station's messages
// are logged, its password never. Its start checks the ledger: a database
// changed outside the program is told in a box and logged.

#include "Sqlite3Tool.h"
#include "app/StationInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program's window on the offscreen platform in folder.
std::unique_ptr<QProcess> startWindow(const QString& folder) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(BREVAN_PROGRAM), {QStringLiteral("--station"), folder});
    return process;
}

// Waits until the process wrote text to standard error; keeps what it read.
bool saidOnError(QProcess& process, const QString& text, QString* said, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!said->contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        *said += QString::fromUtf8(process.readAllStandardError());
    }
    return true;
}

QString logOf(const QString& station) {
    const QDir log(QDir(station).filePath(QStringLiteral("Log")));
    QString text;
    for (const QString& day : log.entryList({QStringLiteral("brevan-*.log")}, QDir::Files)) {
        QFile file(log.filePath(day));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void secondStartRaisesTheFirst() {
        QTemporaryDir station;
        QVERIFY(!StationInstance::windowRunsIn(station.path()));

        std::unique_ptr<QProcess> first = startWindow(station.path());
        QString firstSaid;
        QVERIFY2(saidOnError(*first, QStringLiteral("dimulai"), &firstSaid), qPrintable(firstSaid));
        QVERIFY(StationInstance::windowRunsIn(station.path()));

        // The same folder, written another way.
        std::unique_ptr<QProcess> second = startWindow(station.path() + QStringLiteral("/."));
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        const QString secondSaid = QString::fromUtf8(second->readAllStandardError());
        QVERIFY2(second->exitCode() == 0, qPrintable(secondSaid));
        QVERIFY2(!secondSaid.contains(QStringLiteral("dimulai")), qPrintable(secondSaid));
        QVERIFY2(saidOnError(*first, QStringLiteral("jendela dibawa ke depan"), &firstSaid, 10000),
                 qPrintable(firstSaid));
        QCOMPARE(first->state(), QProcess::Running);

        // A verb that only reads runs beside the window, and logs into the
        // station's log.
        QProcess verify;
        verify.start(QStringLiteral(BREVAN_PROGRAM),
                     {QStringLiteral("--station"), station.path(), QStringLiteral("verify")});
        QVERIFY(verify.waitForFinished(30000));
        QVERIFY(
            !QString::fromUtf8(verify.readAllStandardError()).contains(QStringLiteral("jendela")));
        QDir log(station.filePath(QStringLiteral("Log")));
        const QStringList days = log.entryList({QStringLiteral("brevan-*.log")}, QDir::Files);
        QCOMPARE(days.size(), 1);
        QFile file(log.filePath(days.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(file.readAll());
        QVERIFY2(lines.contains(QStringLiteral("INFO Perintah dimulai")) &&
                     lines.contains(QStringLiteral("verify")) &&
                     lines.contains(QStringLiteral("Perintah selesai dengan kode keluar %1")
                                        .arg(verify.exitCode())),
                 qPrintable(lines));
        QCOMPARE(first->state(), QProcess::Running);

        // Killed: the lock file stays behind, naming a process that is gone.
        stop(*first);
        QVERIFY(QFile::exists(StationInstance::lockFilePath(station.path())));
        QVERIFY(!StationInstance::windowRunsIn(station.path()));
        std::unique_ptr<QProcess> third = startWindow(station.path());
        QString thirdSaid;
        QVERIFY2(saidOnError(*third, QStringLiteral("dimulai"), &thirdSaid), qPrintable(thirdSaid));
        QVERIFY(StationInstance::windowRunsIn(station.path()));
        stop(*third);
    }

    // A station on a server that does not answer: what the operator is told
    // is in the log, with the driver's words, and the password is not.
    void serverStationLogsNoPassword() {
        QTemporaryDir station;
        const QByteArray password = "Rahasia9Log";
        QFile settings(station.filePath(QStringLiteral("Setting.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Database]\r\nDriver=QPSQL\r\nHost=127.0.0.1\r\nPort=1\r\n"
                       "Name=brevan\r\nUser=brevan\r\nPassword=" +
                       password + "\r\n");
        settings.close();
        QFile secret(station.filePath(QStringLiteral("dbpassword")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(password + "\n");
        secret.close();
        QVERIFY(secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        std::unique_ptr<QProcess> window = startWindow(station.path());
        QString said;
        QVERIFY2(saidOnError(*window, QStringLiteral("WARNING Kotak pesan"), &said),
                 qPrintable(said));
        stop(*window);
        const QString log = logOf(station.path());
        QVERIFY2(log.contains(QStringLiteral("WARNING Kotak pesan")) &&
                     log.contains(QStringLiteral("127.0.0.1")),
                 qPrintable(log));
        QVERIFY2(!log.contains(QString::fromLatin1(password)) &&
                     !said.contains(QString::fromLatin1(password)),
                 qPrintable(log));
    }

    // The station is started once (its ledger begins), changed behind the
    // program's back, and started again: the check at start finds it, tells
    // it in a box and logs it; an untouched station logs that all holds.
    void startTellsALedgerFinding_data() {
        QTest::addColumn<QString>("edit"); // statements run on the closed station's database
        QTest::addColumn<QString>("found");
        QTest::newRow("untouched") << QString() << QString();
        QTest::newRow("weighing added")
            << "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) VALUES "
               "('0001', 'Beras', 10, '2026-03-01 08:00:00', 'Budi')"
            << "tidak ada di buku besar";
        QTest::newRow("ledger entry changed")
            << "UPDATE tblLedger SET Operator = 'Palsu' WHERE Seq = 1"
            << "tidak cocok dengan kuncinya";
    }
    void startTellsALedgerFinding() {
        QFETCH(QString, edit);
        QFETCH(QString, found);
        QTemporaryDir station;
        const QString checked = QStringLiteral("Pemeriksaan buku besar saat mulai");
        {
            std::unique_ptr<QProcess> first = startWindow(station.path());
            QString said;
            QVERIFY2(saidOnError(*first, checked, &said), qPrintable(said));
            stop(*first);
        }
        if (!edit.isEmpty())
            QVERIFY(sqlite3(station.filePath(QStringLiteral("dBaseBrevan.db")), edit));
        std::unique_ptr<QProcess> window = startWindow(station.path());
        QString said;
        if (found.isEmpty()) {
            QVERIFY2(saidOnError(*window, checked, &said), qPrintable(said));
            QVERIFY2(saidOnError(*window, QStringLiteral("Semua cocok"), &said), qPrintable(said));
            // The box comes no later than the line of the check.
            QTest::qWait(500);
            said += QString::fromUtf8(window->readAllStandardError());
            QVERIFY2(!said.contains(QStringLiteral("Buku Besar")), qPrintable(said));
        } else {
            QVERIFY2(saidOnError(*window, QStringLiteral("Kotak pesan \"Buku Besar\""), &said),
                     qPrintable(said));
            QVERIFY2(said.contains(found), qPrintable(said));
        }
        stop(*window);
        const QString log = logOf(station.path());
        QVERIFY2(found.isEmpty() ? log.contains(QStringLiteral("Semua cocok"))
                                 : log.contains(QStringLiteral("WARNING ") + checked) &&
                                       log.contains(QStringLiteral("Kotak pesan \"Buku Besar\"")),
                 qPrintable(log));
    }

    // Another folder is another station: both windows run.
    void otherFolderOtherWindow() {
        QTemporaryDir one;
        QTemporaryDir two;
        QVERIFY(StationInstance::serverName(one.path()) != StationInstance::serverName(two.path()));
        std::unique_ptr<QProcess> first = startWindow(one.path());
        QString firstSaid;
        QVERIFY2(saidOnError(*first, QStringLiteral("dimulai"), &firstSaid), qPrintable(firstSaid));
        std::unique_ptr<QProcess> second = startWindow(two.path());
        QString secondSaid;
        QVERIFY2(saidOnError(*second, QStringLiteral("dimulai"), &secondSaid),
                 qPrintable(secondSaid));
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        stop(*second);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
