// The executors' one contract, on each engine and executor: answers are read
// after the sync point, a statement handed over after a failed one is not
// run and answers with that failure until the next sync point, and the
// transaction's end (commit, rollback, the executor going) is told once.

#include "PgServer.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Executor.h"
#include "db/LedgerContext.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct Ended {
    int committed = 0;
    int rolledBack = 0;
};
Ended g_ended;

Statement<QStringList> keysStatement() {
    return {QStringLiteral("SELECT k FROM t ORDER BY k"), {}, [](const StatementAnswer& answer) {
                QStringList keys;
                for (const QVariantList& row : answer.rows)
                    keys << row.value(0).toString();
                return Result<QStringList>(keys);
            }};
}

Statement<Done> insertStatement(const QString& key) {
    return Command(QStringLiteral("INSERT INTO t (k) VALUES (?)"), {key});
}

} // namespace

class ExecutorTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    PgServer m_server;
    QString m_database;
    QSqlDatabase m_file;
    QSqlDatabase m_serverDb;

    // The executor of the row's kind, on a table t emptied for it.
    std::unique_ptr<Executor> executor() {
        QFETCH(QString, engine);
        QFETCH(bool, pipelined);
        if (engine == QLatin1String("server") && m_database.isEmpty())
            return nullptr;
        QSqlDatabase db = engine == QLatin1String("server") ? m_serverDb : m_file;
        if (!QSqlQuery(db).exec(QStringLiteral("DELETE FROM t")))
            return nullptr;
        if (pipelined)
            return std::make_unique<PipelinedExecutor>(db);
        return std::make_unique<DirectExecutor>(db);
    }

    // Counts the ends of the transactions on the connection.
    static void countEnds(const QSqlDatabase& db) {
        const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
        QMutexLocker lock(&context->mutex);
        context->transactionEnded = [](const QSqlDatabase&, bool committed) {
            ++(committed ? g_ended.committed : g_ended.rolledBack);
        };
    }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        m_file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("file"));
        m_file.setDatabaseName(m_folder.filePath(QStringLiteral("t.db")));
        QVERIFY(m_file.open());
        countEnds(m_file);
        QVERIFY(QSqlQuery(m_file).exec(QStringLiteral("CREATE TABLE t (k TEXT UNIQUE)")));
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            return;
        m_server = PgServer::fromEnvironment();
        m_database = QStringLiteral("executor_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_server.createDatabase(m_database));
        m_serverDb = m_server.connect(QStringLiteral("server"), m_database);
        QVERIFY2(m_serverDb.isOpen(), qPrintable(m_serverDb.lastError().text()));
        countEnds(m_serverDb);
        QVERIFY(QSqlQuery(m_serverDb).exec(QStringLiteral("CREATE TABLE t (k TEXT UNIQUE)")));
    }
    void cleanupTestCase() {
        m_file = QSqlDatabase();
        CloseConnection(QStringLiteral("file"));
        if (m_database.isEmpty())
            return;
        m_serverDb = QSqlDatabase();
        CloseConnection(QStringLiteral("server"));
        m_server.dropDatabase(m_database);
    }

    void executors_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("pipelined");
        QTest::newRow("file, direct") << QStringLiteral("file") << false;
        QTest::newRow("server, direct") << QStringLiteral("server") << false;
        QTest::newRow("server, pipelined") << QStringLiteral("server") << true;
    }

    void aFailureStopsTheRestUntilTheSyncPoint_data() { executors_data(); }
    void aFailureStopsTheRestUntilTheSyncPoint() {
        const std::unique_ptr<Executor> run = executor();
        if (!run)
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        // On a server a failed statement spoils its transaction: each run
        // here is a transaction of its own.
        const Pending<Done> first = run->add(insertStatement(QStringLiteral("a")));
        const Pending<Done> twice = run->add(insertStatement(QStringLiteral("a")));
        const Pending<Done> after = run->add(insertStatement(QStringLiteral("b")));
        QVERIFY(run->sync());
        QVERIFY(first.ok());
        QVERIFY(!twice.ok());
        QVERIFY(!after.ok());
        QCOMPARE(after.result().error().detail, twice.result().error().detail);

        // After the sync point statements run again, and answers reach their
        // readers; a prefixed answer puts its sentence before a failure.
        const Pending<Done> next = run->add(insertStatement(QStringLiteral("c")));
        const Pending<QStringList> keys = run->add(keysStatement());
        const Pending<qint64> changed =
            run->add(Change(QStringLiteral("UPDATE t SET k = k WHERE k = ?"), {"c"}));
        const Pending<Done> bad = run->add(Command(QStringLiteral("SELECT nothing FROM nowhere")))
                                      .prefixed(QStringLiteral("Tidak dapat. "));
        QVERIFY(run->sync());
        QVERIFY2(next.ok(), qPrintable(next.result().error().message()));
        // (Whether "a" stays depends on the engine: a server's pipeline runs
        // the statements of one sync point as one transaction.)
        QVERIFY(keys.result()->contains(QStringLiteral("c")));
        QVERIFY(!keys.result()->contains(QStringLiteral("b")));
        QCOMPARE(*changed.result(), 1);
        QVERIFY(bad.result().error().text.startsWith(QStringLiteral("Tidak dapat. ")));
    }

    void theTransactionEndsOnce_data() { executors_data(); }
    void theTransactionEndsOnce() {
        for (const bool commit : {true, false}) {
            QSqlDatabase db;
            {
                const std::unique_ptr<Executor> run = executor();
                if (!run)
                    QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
                db = run->database();
                g_ended = Ended();
                QVERIFY(run->begin().isValid());
                run->add(insertStatement(QStringLiteral("x")));
                if (commit)
                    run->commit();
                QVERIFY(run->sync());
                // A transaction left open is rolled back when the executor goes.
            }
            QCOMPARE(g_ended.committed, commit ? 1 : 0);
            QSqlQuery count(db);
            QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && count.next());
            QCOMPARE(count.value(0).toInt(), commit ? 1 : 0);
        }
    }

    void aFailedCommitIsToldAndRolledBack_data() { executors_data(); }
    void aFailedCommitIsToldAndRolledBack() {
        const std::unique_ptr<Executor> run = executor();
        if (!run)
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        g_ended = Ended();
        run->begin();
        run->add(insertStatement(QStringLiteral("y")));
        run->add(insertStatement(QStringLiteral("y")));
        const Pending<Done> committed = run->commit();
        QVERIFY(run->sync());
        QVERIFY(!committed.ok());
        run->rollback();
        QCOMPARE(g_ended.committed, 0);
        QSqlQuery count(run->database());
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(ExecutorTest)
#include "tst_executor.moc"
