/*
 * Runs the counter, product and save code against a PostgreSQL server named by the environment, in
 * a schema made for this run and dropped at the end. The "setup" connection, opened in
 * initTestCase, is reused by most tests. Worker threads open connections of their own through
 * open(), and each is removed before its thread ends. The slots run in the order they are
 * declared, and several depend on what earlier ones left: the counter starting at 1, its row
 * existing, and the rows already in tblTransactions.
 */
#include "PgServer.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/DatabaseSetup.h"
#include "ledger/Ledger.h"
#include "store/Weighings.h"
#include "weighing/Products.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketCounter.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// The counter's and the products' repositories on a connection, each
// statement run as it is handed over.
Result<qint64> drawTicketNo(QSqlDatabase db, bool commit) {
    // The executor runs on the caller's connection, so the draw joins any transaction open there,
    // as the threaded tests rely on.
    DirectExecutor executor(db);
    return TicketCounter(executor).draw(commit);
}

Result<qint64> peekTicketNo(QSqlDatabase db) {
    DirectExecutor executor(db);
    return TicketCounter(executor).peek();
}

Result<QList<Product>> loadProducts(QSqlDatabase db) {
    DirectExecutor executor(db);
    return Products(executor).load().result();
}

Result<bool> insertProductIfAbsent(QSqlDatabase db, const QString& text) {
    DirectExecutor executor(db);
    return Products(executor).addIfAbsent(text).result();
}

} // namespace

// The same statements on PostgreSQL, when the test server's environment is
// set (scripts/pg-test-server); skipped otherwise.
class PostgresTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void counterProductsAndTransactions();
    void concurrentSavesNeverShareANumber();
    void firstDrawsOnAnEmptyCounter();
    void sameNewProductAtTwoStations();
    void onlyTheFirstCounterRowAdvances();
    void counterAtItsEndsOnTheServer_data();
    void counterAtItsEndsOnTheServer();
    void lockedTableIsWaitedForOnce_data();
    void lockedTableIsWaitedForOnce();

private:
    // A connection of its own whose statements go to this run's schema.
    QSqlDatabase open(const QString& name);
    // Stays empty until the schema exists. open() and cleanupTestCase check it, so neither uses a
    // schema that was never made.
    QString m_schema;
    QTemporaryDir m_keyFolder; // the ledger's key
    // The station's ledger context, handed to every connection the test opens.
    std::shared_ptr<LedgerContext> m_ledger = std::make_shared<LedgerContext>();
};

QSqlDatabase PostgresTest::open(const QString& name) {
    const PgServer server = PgServer::fromEnvironment();
    QSqlDatabase db = server.connection(name, server.database);
    // The context is attached before the connection opens, so every connection signs ledger
    // entries with the same key file.
    AttachLedgerContext(db, m_ledger);
    // The "setup" connection opens before the schema exists, so initTestCase sets its search path
    // itself.
    if (db.open() && !m_schema.isEmpty())
        QSqlQuery(db).exec(QStringLiteral("SET search_path TO ") + m_schema);
    return db;
}

void PostgresTest::initTestCase() {
    // The whole class is skipped when the host variable is unset, which leaves m_schema empty so
    // cleanup does nothing.
    if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
        QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
    QSqlDatabase db = open(QStringLiteral("setup"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // The process id keeps runs on one server apart: pid 4242 gives entry_4242.
    const QString schema = QStringLiteral("entry_%1").arg(QCoreApplication::applicationPid());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA ") + schema));
    // Set straight after creation, so the schema is still dropped if a later step fails.
    m_schema = schema;
    QVERIFY(query.exec(QStringLiteral("SET search_path TO ") + schema));
    for (const QString& statement : SchemaStatements())
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    // The ledger's table starts with an entry signed with the station's key.
    m_ledger->keyFile = m_keyFolder.filePath(LedgerKeyFileName);
    const Result<> ledger = EnsureLedgerTables(db);
    QVERIFY2(ledger, qPrintable(ledger.error().message()));
}

void PostgresTest::cleanupTestCase() {
    if (m_schema.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
        QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

void PostgresTest::counterProductsAndTransactions() {
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
    // A draw without commit leaves the stored number at 1, as the peek shows, so the save below
    // takes 1 and formats it as 0001.
    QCOMPARE(*drawTicketNo(db, false), 1LL); // creates the counter row
    QCOMPARE(*peekTicketNo(db), 1LL);

    SaveRequest request;
    request.productText = QStringLiteral(" Kopi 'Toraja' ");
    request.productIsNew = true;
    request.weight = 12.5;
    // The 900 ms are not kept: the row reads back as 14:05:33.
    request.moment = QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33, 900));
    request.operatorName = QStringLiteral("Ani");
    const Result<SavedWeighing> saved = SaveTransaction(db, request);
    QVERIFY2(saved, qPrintable(saved.error().message()));
    QCOMPARE(saved->recNo, QString("0001"));
    QCOMPARE(saved->nextTicketNo, 2LL);
    // The save went in one go to its end: its session holds the prepared
    // entry and row inserts of the pipelined save, not only its first reads.
    QSqlQuery prepared(db);
    // Expecting 2 shows that this session prepared both the ledger insert and the weighing insert
    // under names starting with "brevan".
    QVERIFY(prepared.exec("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'brevan%' "
                          "AND (statement LIKE 'INSERT INTO tblLedger%' OR statement LIKE "
                          "'INSERT INTO tblTransactions%')") &&
            prepared.next());
    QCOMPARE(prepared.value(0).toInt(), 2);

    QCOMPARE(loadProducts(db)->size(), 1);
    QCOMPARE(loadProducts(db)->first().Name, request.productText);

    const QDateTime day(QDate(2009, 12, 11), QTime(0, 0));
    const Result<std::vector<WeighingRow>> rows = SelectWeighings(db, day, day.addDays(1));
    QVERIFY(rows);
    QCOMPARE(rows->size(), size_t(1));
    QCOMPARE(rows->front().ProdCode, QString("Kopi 'Toraja'"));
    QCOMPARE(rows->front().Weight, 12.5);
    QCOMPARE(rows->front().dateTime(), QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33)));

    // A failing save leaves the counter and the product list as they were.
    QVERIFY(QSqlQuery(db).exec("INSERT INTO tblTransactions (RecNo) VALUES ('0002')"));
    request.productText = QStringLiteral("Gula");
    const Result<SavedWeighing> refused = SaveTransaction(db, request);
    QVERIFY(!refused);
    QVERIFY2(refused.error().text.contains("0002 sudah dipakai"),
             qPrintable(refused.error().message()));
    // The refused save drew nothing and did not add "Gula".
    QCOMPARE(*peekTicketNo(db), 2LL);
    QCOMPARE(loadProducts(db)->size(), 1);

    // With the blocking row gone, the same request saves under 0002.
    const Result<int> deleted = DeleteWeighing(db, QStringLiteral("0002"));
    QVERIFY(deleted);
    QCOMPARE(*deleted, 1);
    QVERIFY(SaveTransaction(db, request));
}

void PostgresTest::concurrentSavesNeverShareANumber() {
    // Two threads of 20 saves each, so 40 numbers in all.
    constexpr int PerThread = 20;
    QList<qint64> numbers[2];
    QString errors[2];
    // Each thread opens its own named connection, because a Qt connection must be used in the
    // thread that made it.
    auto saveMany = [&](int which) {
        const QString name = QStringLiteral("worker%1").arg(which);
        {
            QSqlDatabase db = open(name);
            SaveRequest request;
            request.productText = QStringLiteral("Beras");
            request.weight = 1;
            request.moment = QDateTime::currentDateTime();
            for (int i = 0; i < PerThread && db.isOpen(); ++i) {
                const Result<SavedWeighing> result = SaveTransaction(db, request);
                if (!result) {
                    errors[which] = result.error().message();
                    break;
                }
                numbers[which] << result->ticketNo;
            }
            if (!db.isOpen())
                errors[which] = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
    // Read before the threads start, so the counter must end exactly 40 higher.
    const qint64 first = *peekTicketNo(db);
    std::unique_ptr<QThread> a(QThread::create(saveMany, 0));
    std::unique_ptr<QThread> b(QThread::create(saveMany, 1));
    a->start();
    b->start();
    QVERIFY(a->wait(60000) && b->wait(60000));
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));
    QSet<qint64> all;
    for (const auto& list : numbers)
        for (qint64 n : list)
            all.insert(n);
    // 40 distinct numbers means no number was handed out twice.
    QCOMPARE(all.size(), 2 * PerThread);
    QCOMPARE(*peekTicketNo(db), first + 2 * PerThread);
}

// Two stations drawing their first numbers from an empty counter table at
// the same moment: one counter row is made, and the numbers differ.
void PostgresTest::firstDrawsOnAnEmptyCounter() {
    QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("setup")))
                .exec(QStringLiteral("DELETE FROM tblTicketNo")));
    std::atomic<int> drawn{0};
    std::optional<Result<qint64>> numbers[2];
    auto drawFirst = [&](int which) {
        const QString name = QStringLiteral("first%1").arg(which);
        {
            QSqlDatabase db = open(name);
            // Holding the transaction keeps this draw's counter row uncommitted, so the other
            // thread's first draw meets it.
            WriteTransaction transaction(db);
            numbers[which].emplace(drawTicketNo(db, true));
            ++drawn;
            // Each keeps its transaction open until the other has drawn too
            // (or a while has passed, when the other has to wait for it).
            QElapsedTimer waited;
            waited.start();
            // A thread blocked behind the other's uncommitted row cannot raise drawn. The first
            // thread therefore commits after 1.5 s, which releases it.
            while (drawn < 2 && waited.elapsed() < 1500)
                QThread::msleep(10);
            transaction.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::unique_ptr<QThread> a(QThread::create(drawFirst, 0));
    std::unique_ptr<QThread> b(QThread::create(drawFirst, 1));
    a->start();
    b->start();
    QVERIFY(a->wait(60000) && b->wait(60000));
    QVERIFY2(*numbers[0] && *numbers[1],
             qPrintable(numbers[0]->error().message() + numbers[1]->error().message()));
    // One thread must get 1 and the other 2, whichever came first.
    QCOMPARE(QSet<qint64>({numbers[0]->value(), numbers[1]->value()}), QSet<qint64>({1, 2}));
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("setup")));
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), MAX(No) FROM tblTicketNo")) &&
            query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toLongLong(), 2LL);
}

// Two stations save the same new product at once, each with a list that
// lacks it: the second waits for the first and then finds it in the table.
void PostgresTest::sameNewProductAtTwoStations() {
    // The previous test emptied the counter, so later saves would hand out record numbers already
    // in this table.
    QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("setup")))
                .exec(QStringLiteral("DELETE FROM tblTransactions")));
    QSqlDatabase first = open(QStringLiteral("stationA"));
    WriteTransaction held(first);
    QVERIFY(held.isActive());
    // True means this station added the product, still uncommitted.
    QVERIFY(*insertProductIfAbsent(first, QStringLiteral("Jagung Manis")));

    std::optional<Result<SavedWeighing>> second;
    std::unique_ptr<QThread> other(QThread::create([&] {
        {
            QSqlDatabase db = open(QStringLiteral("stationB"));
            SaveRequest request;
            request.productText = QStringLiteral("Jagung Manis");
            request.productIsNew = true;
            request.weight = 4;
            request.moment = QDateTime::currentDateTime();
            second.emplace(SaveTransaction(db, request));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stationB"));
    }));
    other->start();
    // The thread still running after 300 ms shows its save is waiting for the first station's
    // uncommitted insert.
    QVERIFY(!other->wait(300)); // held back by the first station's add
    QVERIFY(held.commit());
    QVERIFY(other->wait(30000));
    QVERIFY2(*second, qPrintable((*second).error().message()));
    QSqlQuery query(first);
    QVERIFY(query.exec("SELECT COUNT(*) FROM tblProducts WHERE Name = 'Jagung Manis'") &&
            query.next());
    // After the first station commits, the second finds the product instead of adding it again, so
    // there is one row.
    QCOMPARE(query.value(0).toInt(), 1);
}

void PostgresTest::onlyTheFirstCounterRowAdvances() {
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
    QSqlQuery query(db);
    QVERIFY(query.exec("DELETE FROM tblTicketNo"));
    // Two rows with the same number, and then the earlier-dated row is set to 40. The draw gives
    // 41, and only the row first by DT changes, so the rows read 41 then 70.
    QVERIFY(query.exec("INSERT INTO tblTicketNo (No, DT) VALUES (70, '2009-01-02 00:00:00'), "
                       "(70, '2009-01-01 00:00:00')"));
    QVERIFY(query.exec("UPDATE tblTicketNo SET No = 40 WHERE DT = '2009-01-01 00:00:00'"));
    {
        WriteTransaction transaction(db);
        QCOMPARE(*drawTicketNo(db, true), 41LL);
        QVERIFY(transaction.commit());
    }
    QVERIFY(query.exec("SELECT No FROM tblTicketNo ORDER BY DT"));
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    QCOMPARE(values, QStringList({"41", "70"}));
}

// The server's save reads the counter in one go with its other statements,
// and still takes the last number and refuses past it in the draw's words.
void PostgresTest::counterAtItsEndsOnTheServer_data() {
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("saved"); // 0: refused
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("words");
    // 2147483646 is stored, so the save takes 2147483647 and nextTicketNo is 0. A stored
    // 2147483647 is refused as LimitReached, naming the number. A stored -3 is refused as Failed.
    QTest::newRow("the last number") << 2147483646LL << 2147483647LL << 0 << QString();
    QTest::newRow("at the limit") << 2147483647LL << 0LL << int(Error::Kind::LimitReached)
                                  << QStringLiteral("2147483647");
    QTest::newRow("below zero") << -3LL << 0LL << int(Error::Kind::Failed)
                                << QStringLiteral("tidak sah");
}

void PostgresTest::counterAtItsEndsOnTheServer() {
    QFETCH(qint64, stored);
    QFETCH(qint64, saved);
    QFETCH(int, refusal);
    QFETCH(QString, words);
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
    QSqlQuery query(db);
    // Reads the existing counter row's number so it can be put back. This relies on an earlier
    // test having left a row.
    QVERIFY(query.exec("SELECT No, DT FROM tblTicketNo") && query.next());
    const QVariant before = query.value(0);
    QVERIFY(query.exec("DELETE FROM tblTicketNo"));
    QVERIFY(query.prepare("INSERT INTO tblTicketNo (No) VALUES (?)"));
    query.addBindValue(stored);
    QVERIFY(query.exec());
    // The guard puts the old number back even when a check below ends the test early.
    const auto restore = qScopeGuard([&] {
        QSqlQuery back(db);
        back.prepare("UPDATE tblTicketNo SET No = ?");
        back.addBindValue(before);
        back.exec();
    });

    SaveRequest request;
    request.productText = QStringLiteral("Beras");
    request.weight = 3;
    request.moment = QDateTime::currentDateTime();
    const Result<SavedWeighing> result = SaveTransaction(db, request);
    QVERIFY(query.exec("SELECT No FROM tblTicketNo") && query.next());
    if (saved > 0) {
        QVERIFY2(result, qPrintable(result.error().message()));
        QCOMPARE(result->ticketNo, saved);
        QCOMPARE(result->nextTicketNo, 0LL); // no number after the last
        QCOMPARE(query.value(0).toLongLong(), saved);
    } else {
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind), refusal);
        QVERIFY2(result.error().text.contains(words), qPrintable(result.error().message()));
        // A refused save leaves the stored number as it was.
        QCOMPARE(query.value(0).toLongLong(), stored);
    }
}

// A table another session holds locked: the save gives up after the lock
// wait once, says why, and stores nothing.
void PostgresTest::lockedTableIsWaitedForOnce_data() {
    QTest::addColumn<QString>("holding");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the weighings' table")
        << QStringLiteral("LOCK TABLE tblTransactions IN ACCESS EXCLUSIVE MODE")
        << QStringLiteral("tidak dapat disimpan");
    QTest::newRow("the counter's row") << QStringLiteral("SELECT No FROM tblTicketNo FOR UPDATE")
                                       << QStringLiteral("Nomor tiket tidak dapat diambil");
}

void PostgresTest::lockedTableIsWaitedForOnce() {
    QFETCH(QString, holding);
    QFETCH(QString, refusal);
    // The data tag keeps each row's connection name separate.
    QSqlDatabase holder = open(QStringLiteral("holder ") + QTest::currentDataTag());
    QSqlQuery lock(holder);
    // The lock is held until the ROLLBACK below, inside this explicit transaction.
    QVERIFY(lock.exec("BEGIN"));
    QVERIFY2(lock.exec(holding), qPrintable(lock.lastError().text()));
    QSqlDatabase db = open(QStringLiteral("locked ") + QTest::currentDataTag());
    // Each statement on this connection waits at most 1000 ms for a lock. The elapsed time is
    // logged for comparison.
    QSqlQuery(db).exec(QStringLiteral("SET lock_timeout = 1000"));
    SaveRequest request;
    request.productText = QStringLiteral("Beras");
    request.weight = 2;
    request.moment = QDateTime::currentDateTime();
    QElapsedTimer timer;
    timer.start();
    const Result<SavedWeighing> result = SaveTransaction(db, request);
    qInfo("save against a locked table gave up after %lld ms (lock wait 1000 ms)", timer.elapsed());
    QVERIFY(!result);
    QCOMPARE(result.error().kind, Error::Kind::Busy);
    QVERIFY2(result.error().text.contains(refusal), qPrintable(result.error().message()));
    QVERIFY(lock.exec("ROLLBACK"));
}

QTEST_GUILESS_MAIN(PostgresTest)
#include "tst_postgres.moc"
