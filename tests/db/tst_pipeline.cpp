// Statements sent to the server in one go: each value is stored as Qt's
// driver stores it, a failure stops the rest of its run and leaves the
// session usable, prepared statements survive a reconnect, and a session the
// server ended is reported and closed.

#include "PgServer.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/ServerPipeline.h"

#include <QtTest>

// Tests ServerPipeline against a PostgreSQL database made for this run; every slot shares the one
// connection m_db, which init reopens if needed and empties before each test.
class PipelineTest : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    // Stays empty when no test server is configured, and cleanupTestCase then skips the teardown.
    QString m_database;
    QSqlDatabase m_db;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class.
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        m_server = PgServer::fromEnvironment();
        // The process id in the name keeps runs that happen at the same time on one server apart.
        m_database = QStringLiteral("pipeline_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_server.createDatabase(m_database));
        m_db = m_server.connect(QStringLiteral("pipeline"), m_database);
        QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
        QVERIFY(QSqlQuery(m_db).exec(
            QStringLiteral("CREATE TABLE t (k TEXT UNIQUE, txt TEXT, num DOUBLE PRECISION, "
                           "big BIGINT, flag BOOLEAN)")));
    }
    void cleanupTestCase() {
        if (m_database.isEmpty())
            return;
        m_db = QSqlDatabase();
        CloseConnection(QStringLiteral("pipeline"));
        m_server.dropDatabase(m_database);
    }
    // Tests below close the session or have the server end it, so it is reopened here; the DELETE
    // matters because k is UNIQUE and each test inserts fixed keys.
    void init() {
        if (!m_db.isOpen())
            QVERIFY(m_db.open());
        QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("DELETE FROM t")));
    }

    void valuesAreStoredAsTheDriverStoresThem_data() {
        QTest::addColumn<QVariantList>("values");
        // Values go to txt, num, big and flag in that order; the text mixes a quote, a question
        // mark, $1, double quotes and non-ASCII so that any placeholder miscount or splicing into
        // text would show, and 1 << 40 (1099511627776) needs more than 32 bits.
        QTest::newRow("texts") << QVariantList{QStringLiteral("O'Neil ? $1 \"x\" ✓ é"), 0.1,
                                               qint64(1) << 40, true};
        // A null QString and an invalid QVariant must both store NULL, just as the driver stores
        // them.
        QTest::newRow("nulls") << QVariantList{QString(), QVariant(), QVariant(), QVariant()};
        // An empty but non-null text must stay distinct from NULL; the smallest qint64 and a tiny
        // double test the edges of conversion.
        QTest::newRow("empty and extremes") << QVariantList{
            QString(QLatin1String("")), 1e-300, std::numeric_limits<qint64>::min(), false};
        // "12,5" must stay text, 100.5 * 3 gives 301.5, and a plain int goes into the BIGINT
        // column.
        QTest::newRow("weights") << QVariantList{QStringLiteral("12,5"), 100.5 * 3, 0, true};
    }
    void valuesAreStoredAsTheDriverStoresThem() {
        QFETCH(QVariantList, values);
        const QString insert =
            QStringLiteral("INSERT INTO t (k, txt, num, big, flag) VALUES (?, ?, ?, ?, ?)");
        ServerPipeline pipeline(m_db);
        QVERIFY(pipeline.isUsable());
        // The key 'pipe' is put before the row's values so the pipeline's row can be told from the
        // driver's.
        pipeline.add(insert, QVariantList{QStringLiteral("pipe")} + values);
        const Result<std::vector<ServerPipeline::Answer>> answers = pipeline.run();
        QVERIFY2(answers, qPrintable(answers ? QString() : answers.error().message()));
        QVERIFY2(answers->at(0).ok(), qPrintable(answers->at(0).error.text()));
        // changed is the count of affected rows: one insert gives 1.
        QCOMPARE(answers->at(0).changed, 1);

        // The same values go in through Qt's driver under the key 'driver', as the reference to
        // compare against.
        QSqlQuery driver(m_db);
        QVERIFY(driver.prepare(insert));
        driver.addBindValue(QStringLiteral("driver"));
        for (const QVariant& value : values)
            driver.addBindValue(value);
        QVERIFY2(driver.exec(), qPrintable(driver.lastError().text()));

        QSqlQuery same(m_db);
        // IS NOT DISTINCT FROM counts two NULLs as equal, so the "nulls" row passes; the fifth
        // column, a.txt, is selected but not checked.
        QVERIFY(same.exec(QStringLiteral(
            "SELECT a.txt IS NOT DISTINCT FROM b.txt, a.num IS NOT DISTINCT FROM b.num, a.big IS "
            "NOT DISTINCT FROM b.big, a.flag IS NOT DISTINCT FROM b.flag, a.txt FROM t a, t b "
            "WHERE a.k = 'pipe' AND b.k = 'driver'")));
        QVERIFY(same.next());
        for (int column = 0; column < 4; ++column)
            QVERIFY2(same.value(column).toBool(), qPrintable(QString::number(column)));
    }

    void aFailureStopsTheRestOfItsRun() {
        ServerPipeline pipeline(m_db);
        pipeline.add(QStringLiteral("BEGIN"));
        const int first = pipeline.add(QStringLiteral("INSERT INTO t (k) VALUES (?)"), {"a"});
        // The second insert of "a" breaks the UNIQUE constraint.
        const int twice = pipeline.add(QStringLiteral("INSERT INTO t (k) VALUES (?)"), {"a"});
        // Fine on its own, but it comes after the failure in the same run, so it must not run and
        // must carry the same database error.
        const int after = pipeline.add(QStringLiteral("SELECT '?', ?::text"), {"b"});
        Result<std::vector<ServerPipeline::Answer>> answers = pipeline.run();
        QVERIFY(answers);
        QVERIFY(answers->at(first).ok());
        QVERIFY(IsConstraintError(answers->at(twice).error));
        QVERIFY(!answers->at(after).ok());
        QCOMPARE(answers->at(after).error.databaseText(), answers->at(twice).error.databaseText());

        // A new run that only ends the aborted transaction succeeds, showing the failed run left
        // the session usable.
        pipeline.add(QStringLiteral("ROLLBACK"));
        answers = pipeline.run();
        QVERIFY(answers && answers->at(0).ok());
        // The driver goes on on the same session; the rolled back row is gone.
        QSqlQuery count(m_db);
        QVERIFY2(count.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && count.next(),
                 qPrintable(count.lastError().text()));
        // Zero, because the rollback also undid the first, successful insert.
        QCOMPARE(count.value(0).toInt(), 0);

        // A question mark inside quotes is text, not a value's place.
        pipeline.add(QStringLiteral("SELECT '?', ?::text"), {"b"});
        answers = pipeline.run();
        QVERIFY(answers && answers->at(0).ok());
        QCOMPARE(answers->at(0).rows.at(0),
                 (QVariantList{QStringLiteral("?"), QStringLiteral("b")}));
    }

    // The wait for locks left to a transaction: what remains of the budget,
    // never more than the wait already in force.
    void lockBudgetOnlyShortensTheWait_data() {
        // inForce is the lock_timeout set for the transaction, budget is in milliseconds, and
        // lowest and highest bound the resulting wait in milliseconds.
        QTest::addColumn<QString>("inForce");
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // Five seconds in force and 300 ms of budget give at most 300; the low bound of 1 allows
        // for time already spent.
        QTest::newRow("budget shorter") << QStringLiteral("5s") << 300 << 1 << 300;
        // The budget is longer, so the one second in force stays: exactly 1000.
        QTest::newRow("wait in force shorter") << QStringLiteral("1s") << 5000 << 1000 << 1000;
        // A lock_timeout of 0 means no limit in PostgreSQL, so the budget alone sets the wait.
        QTest::newRow("no limit in force") << QStringLiteral("0") << 2000 << 1 << 2000;
        // A spent budget must still give 1 ms, since 0 would mean waiting without limit.
        QTest::newRow("budget spent") << QStringLiteral("5s") << -50 << 1 << 1;
    }
    void lockBudgetOnlyShortensTheWait() {
        QFETCH(QString, inForce);
        QFETCH(int, budget);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        ServerPipeline pipeline(m_db);
        pipeline.add(QStringLiteral("BEGIN"));
        // The third argument true makes the setting local to the transaction, so the ROLLBACK
        // restores it.
        pipeline.add(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {inForce});
        pipeline.addLockBudget(budget);
        // The interval's seconds times 1000 give the wait in milliseconds.
        const int shown = pipeline.add(QStringLiteral(
            "SELECT EXTRACT(EPOCH FROM current_setting('lock_timeout')::interval) * 1000"));
        pipeline.add(QStringLiteral("ROLLBACK"));
        const Result<std::vector<ServerPipeline::Answer>> answers = pipeline.run();
        QVERIFY(answers);
        // Every answer, BEGIN and ROLLBACK included, must succeed.
        for (const ServerPipeline::Answer& answer : *answers)
            QVERIFY2(answer.ok(), qPrintable(answer.error.text()));
        const double wait = answers->at(shown).rows.at(0).at(0).toDouble();
        QVERIFY2(wait >= lowest && wait <= highest, qPrintable(QString::number(wait)));
    }

    // A session in the middle of someone else's transaction is left to the
    // driver: the pipeline's BEGIN and COMMIT would end that transaction.
    void notUsableInsideAnotherTransaction() {
        QSqlQuery begin(m_db);
        QVERIFY(begin.exec(QStringLiteral("BEGIN")));
        // The driver's BEGIN leaves the session inside a transaction, so the pipeline refuses it
        // until the ROLLBACK.
        QVERIFY(!ServerPipeline(m_db).isUsable());
        QVERIFY(begin.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(ServerPipeline(m_db).isUsable());
    }

    void statementsArePreparedAgainOnANewSession() {
        const QString select = QStringLiteral("SELECT ?::int + 1");
        // Between rounds the driver reconnects, so rounds 1 and 2 catch a pipeline that reuses
        // prepared statements from a session that no longer exists.
        for (int round = 0; round < 3; ++round) {
            ServerPipeline pipeline(m_db);
            pipeline.add(select, {round});
            pipeline.add(select, {round + 10}); // the same text twice in one run
            const Result<std::vector<ServerPipeline::Answer>> answers = pipeline.run();
            QVERIFY2(answers, qPrintable(answers ? QString() : answers.error().message()));
            QVERIFY2(answers->at(0).ok(), qPrintable(answers->at(0).error.text()));
            QCOMPARE(answers->at(0).rows.at(0).at(0).toInt(), round + 1);
            QCOMPARE(answers->at(1).rows.at(0).at(0).toInt(), round + 11);
            // The driver closes and opens its session behind the pipeline's back.
            m_db.close();
            QVERIFY(m_db.open());
        }
    }

    void aSessionTheServerEndedIsReportedAndClosed() {
        QSqlQuery pid(m_db);
        // The server's process for m_db's session, so it can be ended from outside.
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        {
            // A second connection ends the first session, as a server shutting it down would.
            QSqlDatabase admin = m_server.connect(QStringLiteral("admin"), m_database);
            QSqlQuery end(admin);
            QVERIFY(end.exec(
                QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.value(0).toInt())));
            admin.close();
        }
        // Removed after the block so no QSqlDatabase copy of "admin" is left alive.
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        // Gives the server a moment to end the session before the run.
        QThread::msleep(100);
        ServerPipeline pipeline(m_db);
        pipeline.add(QStringLiteral("SELECT 1"));
        const Result<std::vector<ServerPipeline::Answer>> answers = pipeline.run();
        // The whole run fails, not only one answer.
        QVERIFY(!answers);
        QVERIFY2(answers.error().message().contains(QStringLiteral("terputus")),
                 qPrintable(answers.error().message()));
        // The pipeline closed the connection; init opens it again for any later test.
        QVERIFY(!ConnectionAlive(m_db));
    }
};

QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"
