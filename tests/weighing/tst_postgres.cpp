#include "DatabaseError.h"
#include "DatabaseSetup.h"
#include "Products.h"
#include "SaveTransaction.h"
#include "TicketCounter.h"
#include "TransactionStatements.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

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

private:
    // A connection of its own whose statements go to this run's schema.
    QSqlDatabase open(const QString& name);
    QString m_schema;
};

QSqlDatabase PostgresTest::open(const QString& name) {
    QFile passwordFile(qEnvironmentVariable("BREVAN_TEST_PG_PASSWORD_FILE"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(qEnvironmentVariable("BREVAN_TEST_PG_HOST"));
    db.setPort(qEnvironmentVariableIntValue("BREVAN_TEST_PG_PORT"));
    db.setUserName(qEnvironmentVariable("BREVAN_TEST_PG_USER"));
    db.setDatabaseName(qEnvironmentVariable("BREVAN_TEST_PG_DATABASE"));
    if (passwordFile.open(QIODevice::ReadOnly))
        db.setPassword(QString::fromUtf8(passwordFile.readLine()).trimmed());
    if (db.open() && !m_schema.isEmpty())
        QSqlQuery(db).exec(QStringLiteral("SET search_path TO ") + m_schema);
    return db;
}

void PostgresTest::initTestCase() {
    if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
        QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
    QSqlDatabase db = open(QStringLiteral("setup"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    const QString schema = QStringLiteral("entry_%1").arg(QCoreApplication::applicationPid());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA ") + schema));
    m_schema = schema;
    QVERIFY(query.exec(QStringLiteral("SET search_path TO ") + schema));
    for (const QString& statement : SchemaStatements())
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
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
    QCOMPARE(DrawTicketNo(db, false).number, 1LL); // creates the counter row
    QCOMPARE(PeekTicketNo(db).number, 1LL);

    SaveRequest request;
    request.productText = QStringLiteral(" Kopi 'Toraja' ");
    request.productIsNew = true;
    request.weight = 12.5;
    request.moment = QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33, 900));
    request.operatorName = QStringLiteral("Ani");
    const SaveResult saved = SaveTransaction(db, request);
    QVERIFY2(saved.saved(), qPrintable(saved.error));
    QCOMPARE(saved.recNo, QString("0001"));
    QCOMPARE(saved.nextTicketNo, 2LL);

    QList<Product> products;
    QVERIFY(loadProducts(db, &products));
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().Name, request.productText);

    QList<TransactionRow> rows;
    const QDateTime day(QDate(2009, 12, 11), QTime(0, 0));
    QVERIFY(selectTransactions(db, day, day.addDays(1), &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().ProdCode, QString("Kopi 'Toraja'"));
    QCOMPARE(rows.first().Weight.toDouble(), 12.5);
    QCOMPARE(rows.first().DT, QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33)));

    // A failing save leaves the counter and the product list as they were.
    QVERIFY(QSqlQuery(db).exec("INSERT INTO tblTransactions (RecNo) VALUES ('0002')"));
    request.productText = QStringLiteral("Gula");
    const SaveResult refused = SaveTransaction(db, request);
    QVERIFY(!refused.saved());
    QVERIFY2(refused.error.contains("0002 sudah dipakai"), qPrintable(refused.error));
    QCOMPARE(PeekTicketNo(db).number, 2LL);
    QVERIFY(loadProducts(db, &products));
    QCOMPARE(products.size(), 1);

    int deleted = 0;
    QVERIFY(deleteTransaction(db, QStringLiteral("0002"), &deleted));
    QCOMPARE(deleted, 1);
    QVERIFY(SaveTransaction(db, request).saved());
}

void PostgresTest::concurrentSavesNeverShareANumber() {
    constexpr int PerThread = 20;
    QList<qint64> numbers[2];
    QString errors[2];
    auto saveMany = [&](int which) {
        const QString name = QStringLiteral("worker%1").arg(which);
        {
            QSqlDatabase db = open(name);
            SaveRequest request;
            request.productText = QStringLiteral("Beras");
            request.weight = 1;
            request.moment = QDateTime::currentDateTime();
            for (int i = 0; i < PerThread && db.isOpen(); ++i) {
                const SaveResult result = SaveTransaction(db, request);
                if (!result.saved()) {
                    errors[which] = result.error;
                    break;
                }
                numbers[which] << result.ticketNo;
            }
            if (!db.isOpen())
                errors[which] = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"));
    const qint64 first = PeekTicketNo(db).number;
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
    QCOMPARE(all.size(), 2 * PerThread);
    QCOMPARE(PeekTicketNo(db).number, first + 2 * PerThread);
}

// Two stations drawing their first numbers from an empty counter table at
// the same moment: one counter row is made, and the numbers differ.
void PostgresTest::firstDrawsOnAnEmptyCounter() {
    QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("setup")))
                .exec(QStringLiteral("DELETE FROM tblTicketNo")));
    std::atomic<int> drawn{0};
    TicketNumber numbers[2];
    auto drawFirst = [&](int which) {
        const QString name = QStringLiteral("first%1").arg(which);
        {
            QSqlDatabase db = open(name);
            WriteTransaction transaction(db);
            numbers[which] = DrawTicketNo(db, true);
            ++drawn;
            // Each keeps its transaction open until the other has drawn too
            // (or a while has passed, when the other has to wait for it).
            QElapsedTimer waited;
            waited.start();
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
    QVERIFY2(numbers[0].ok() && numbers[1].ok(), qPrintable(numbers[0].error + numbers[1].error));
    QCOMPARE(QSet<qint64>({numbers[0].number, numbers[1].number}), QSet<qint64>({1, 2}));
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("setup")));
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), MAX(No) FROM tblTicketNo")) &&
            query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toLongLong(), 2LL);
}

QTEST_GUILESS_MAIN(PostgresTest)
#include "tst_postgres.moc"
