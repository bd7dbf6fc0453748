/*
 * Runs the transaction list's day query and its cell text against a live PostgreSQL server, and
 * skips everything unless the test server's host variable is set. initTestCase opens the "list"
 * connection, creates a schema of its own and builds the tables there. It then inserts eight rows
 * placed around day boundaries, with NULL cells and ticket numbers of different lengths. Each test
 * reads through db(), and cleanupTestCase drops the schema with everything in it.
 */
#include "PgServer.h"
#include "core/LocaleText.h"
#include "db/DatabaseSetup.h"
#include "translist/TransListModel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The list's query on PostgreSQL, when the test server's environment is set
// (scripts/pg-test-server); skipped otherwise.
class TransListPostgresTest : public QObject {
    Q_OBJECT
private:
    // Stays empty until initTestCase names the schema, so cleanupTestCase can tell whether there
    // is anything to drop.
    QString m_schema;
    // Looks up by name the connection that initTestCase opened, so every test uses that session
    // and the search_path set on it.
    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("list")); }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        const PgServer server = PgServer::fromEnvironment();
        QSqlDatabase db = server.connect(QStringLiteral("list"), server.database);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        // The process id keeps two runs against the same server from sharing tables.
        m_schema = QStringLiteral("translist_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA ") + m_schema));
        // Makes unqualified table names, in the schema statements and in the list's query, refer
        // to the new schema.
        QVERIFY(query.exec(QStringLiteral("SET search_path TO ") + m_schema));
        for (const QString& statement : SchemaStatements())
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        // The rows sit just before, on and just after midnight. 0006 and 0007 share a time, and
        // 9999 and 10000 share a moment, so only numeric order of the ticket numbers can put 9999
        // first.
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) VALUES "
            "('0005', 'A01', 10, '2009-04-30 23:59:59', 'Budi'),"
            "('0001', 'A01', 3000, '2009-05-01 00:00:00', 'Budi'),"
            "('0007', NULL, 12.5, '2009-05-01 08:30:00', NULL),"
            "('0006', 'B02', NULL, '2009-05-01 08:30:00', 'Sari'),"
            "('0003', 'C03', 1, '2009-05-02 00:00:00', 'Budi'),"
            "('0004', 'C03', 2, '2009-05-02 00:00:01', 'Budi'),"
            "('10000', 'A01', 2, '2009-05-05 08:00:00', 'Budi'),"
            "('9999', 'A01', 1, '2009-05-05 08:00:00', 'Budi')")));
    }

    void cleanupTestCase() {
        if (m_schema.isEmpty())
            return;
        QSqlQuery(db()).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    }

    void listsWholeDays_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("expected");
        const QDate may1(2009, 5, 1);
        // May 1 takes 0001 at midnight through 0003 at midnight of May 2, but not 0005 one second
        // earlier; rows come in time order, and ties go by ticket.
        QTest::newRow("one day, with midnight of the next")
            << may1 << may1 << QStringList{"0001", "0006", "0007", "0003"};
        QTest::newRow("day after")
            << may1.addDays(1) << may1.addDays(1) << QStringList{"0003", "0004"};
        // A first day after the last day gives no rows, not an error.
        QTest::newRow("start after end") << may1.addDays(1) << may1 << QStringList{};
        QTest::newRow("one moment: ticket numbers as numbers")
            << may1.addDays(4) << may1.addDays(4) << QStringList{"9999", "10000"};
    }
    void listsWholeDays() {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, expected);
        const Result<std::vector<TransListRow>> rows = SelectWeighingsOfDays(db(), first, last);
        QVERIFY2(rows, qPrintable(rows.error().message()));
        QStringList found;
        for (const TransListRow& row : *rows)
            found << row.RecNo;
        QCOMPARE(found, expected);
    }

    void cellsFromPostgres() {
        // The C locale fixes how numbers are written, so the expected texts hold on any machine.
        QLocale::setDefault(QLocale::c());
        const Result<std::vector<TransListRow>> read =
            SelectWeighingsOfDays(db(), QDate(2009, 5, 1), QDate(2009, 5, 1));
        QVERIFY(read);
        const std::vector<TransListRow>& rows = *read;
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(TransactionCellText(rows[0], ColWeight), QStringLiteral("3000"));
        QCOMPARE(TransactionCellText(rows[0], ColDT), LocaleText::shortDate(QDate(2009, 5, 1)));
        // NULL cells come out as empty text: rows[1] is 0006 with no weight, and rows[2] is 0007
        // with no product or operator.
        QCOMPARE(TransactionCellText(rows[1], ColWeight), QString());
        QCOMPARE(TransactionCellText(rows[2], ColProdCode), QString());
        QCOMPARE(TransactionCellText(rows[2], ColOperator), QString());
        QCOMPARE(TransactionCellText(rows[2], ColWeight), QStringLiteral("12.5"));
    }
};

QTEST_MAIN(TransListPostgresTest)
#include "tst_translist_postgres.moc"
