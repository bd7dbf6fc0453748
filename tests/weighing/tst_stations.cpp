// Several stations saving at the same moment, each a process of its own that
// runs the program's save (tools/station-saver): every ticket number from 1
// up is handed out exactly once, with no gap, and every confirmed weighing is
// stored under its number with its station's operator.

#include "PgServer.h"
#include "weighing/TicketCounter.h"

#include <QMap>
#include <QtTest>

class StationsTest : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QString m_database;

private slots:
    void initTestCase() {
        m_server = PgServer::fromEnvironment();
        if (!m_server.isValid())
            return;
        const QString name = QStringLiteral("stations_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_server.createDatabase(name));
        m_database = name;
    }
    void cleanupTestCase() {
        if (!m_database.isEmpty())
            m_server.dropDatabase(m_database);
    }

    void savingAtOnce_data();
    void savingAtOnce();
};

void StationsTest::savingAtOnce_data() {
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("savesEach");
    QTest::newRow("four stations on one server") << true << 4 << 250;
    QTest::newRow("two stations sharing one SQLite file") << false << 2 << 500;
}

void StationsTest::savingAtOnce() {
    QFETCH(bool, onServer);
    QFETCH(int, stations);
    QFETCH(int, savesEach);
    if (onServer && m_database.isEmpty())
        QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
    QTemporaryDir root;
    QStringList folders;
    for (int i = 0; i < stations; ++i) {
        if (onServer) {
            // Each station its own program folder, all on one database that
            // has no tables yet: the first station to start makes them, and
            // the ledger's key, which all stations of a site share.
            folders << root.filePath(QStringLiteral("station%1").arg(i + 1));
            QVERIFY(QDir().mkpath(folders.last()));
            QVERIFY(m_server.writeStation(
                folders.last(), m_database, m_server.password,
                {QStringLiteral("LedgerKeyFile=") + root.filePath(QStringLiteral("ledger.key"))}));
        } else {
            folders << root.path(); // one program folder, one database file
        }
    }
    if (!onServer) {
        // The first start makes the database file.
        QCOMPARE(QProcess::execute(QStringLiteral(STATION_SAVER), {root.path(), "0"}), 0);
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("dBaseBrevan.db"))));
    }

    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < stations; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(STATION_SAVER),
                       {folders.at(i), QString::number(savesEach), QStringLiteral("Beras"),
                        QStringLiteral("Stasiun%1").arg(i + 1), QStringLiteral("--wait")});
        QVERIFY(process->waitForStarted());
        processes.push_back(std::move(process));
    }
    // All started and ready, then all begin together.
    for (auto& process : processes) {
        while (!process->canReadLine() && process->state() == QProcess::Running)
            process->waitForReadyRead(1000);
        QCOMPARE(process->readLine().trimmed(), QByteArray("ready"));
    }
    // (QProcess sends what is written only when asked to, or from the event loop.)
    for (auto& process : processes) {
        process->write("\n");
        QVERIFY(process->waitForBytesWritten(10000));
    }
    for (auto& process : processes)
        process->closeWriteChannel();

    QMap<qint64, int> confirmedBy; // ticket number -> station
    QStringList faults;
    for (int i = 0; i < stations; ++i) {
        QProcess& process = *processes[size_t(i)];
        QVERIFY(process.waitForFinished(600000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitCode() != 0)
            faults << QStringLiteral("station %1 ended with %2: %3")
                          .arg(i + 1)
                          .arg(process.exitCode())
                          .arg(errors);
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            if (!line.startsWith("saved ")) {
                faults << QStringLiteral("station %1: %2")
                              .arg(i + 1)
                              .arg(QString::fromLocal8Bit(line));
                continue;
            }
            const qint64 number = line.mid(6).toLongLong();
            if (confirmedBy.contains(number))
                faults << QStringLiteral("ticket %1 confirmed to stations %2 and %3")
                              .arg(number)
                              .arg(confirmedBy.value(number) + 1)
                              .arg(i + 1);
            confirmedBy.insert(number, i);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
    const int total = stations * savesEach;
    QCOMPARE(confirmedBy.size(), total);
    QCOMPARE(confirmedBy.firstKey(), 1LL);
    QCOMPARE(confirmedBy.lastKey(), qint64(total));

    // The database holds exactly the confirmed weighings, under their numbers.
    {
        QSqlDatabase db;
        if (onServer) {
            db = m_server.connect(QStringLiteral("check"), m_database);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(root.filePath(QStringLiteral("dBaseBrevan.db")));
            db.open();
        }
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT RecNo, Operator FROM tblTransactions")));
        int rows = 0;
        while (query.next()) {
            ++rows;
            const qint64 number = query.value(0).toLongLong();
            QCOMPARE(query.value(0).toString(), TicketText(number));
            QVERIFY2(confirmedBy.contains(number), qPrintable(query.value(0).toString()));
            QCOMPARE(query.value(1).toString(),
                     QStringLiteral("Stasiun%1").arg(confirmedBy.value(number) + 1));
        }
        QCOMPARE(rows, total);
        QVERIFY(query.exec(QStringLiteral("SELECT No FROM tblTicketNo")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toLongLong(), qint64(total));
        QVERIFY2(!query.next(), "more than one counter row");
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

QTEST_GUILESS_MAIN(StationsTest)
#include "tst_stations.moc"
