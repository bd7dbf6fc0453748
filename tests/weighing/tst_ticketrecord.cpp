// The record a ticket's paper stands on: a print that reaches a printer is
// recorded in the record of printed tickets and in the ledger together, or
// not at all, and a refused write comes back as an error, not as a print.

#include "TestStation.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "schema/StationSetup.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketRecord.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int count(const QString& statement) {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    return query.exec(statement) && query.next() ? query.value(0).toInt() : -1;
}

bool run(const QString& statement) {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    return query.exec(statement);
}

} // namespace

class TicketRecordTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(UseTestDatabase(m_dir->filePath(QStringLiteral("dBaseBrevan.db"))));
        const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        SaveRequest request;
        request.productText = QStringLiteral("Jagung");
        request.weight = 1200.5;
        request.weightShown = QStringLiteral("1200.5");
        request.unit = QStringLiteral("kg");
        request.moment = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12));
        request.operatorName = QStringLiteral("Sari");
        const Result<SavedWeighing> saved = SaveTransaction(TestDatabase(), request);
        QVERIFY2(saved, qPrintable(saved.error().message()));
        m_recNo = saved->recNo;
    }

    // The first print is a print, a later one a reprint; the paper carries
    // the save's entry in the ledger.
    void printsAreRecorded() {
        const Result<TicketLedgerMark> mark = ReadTicketLedgerMark(TestDatabase(), m_recNo);
        QVERIFY2(mark, qPrintable(mark.error().message()));
        QVERIFY(!mark->entry.isEmpty() && !mark->code.isEmpty());
        QCOMPARE(*TicketPrintedBefore(TestDatabase(), m_recNo), false);
        const Result<LedgerEntry::Kind> first =
            RecordTicketPrinted(TestDatabase(), m_recNo, "Sari");
        QVERIFY2(first, qPrintable(first.error().message()));
        QCOMPARE(*first, LedgerEntry::Kind::Print);
        QCOMPARE(*TicketPrintedBefore(TestDatabase(), m_recNo), true);
        const Result<LedgerEntry::Kind> again =
            RecordTicketPrinted(TestDatabase(), m_recNo, "Budi");
        QVERIFY(again && *again == LedgerEntry::Kind::Reprint);
    }

    void refusedWrite_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("record of prints refuses")
            << "CREATE TRIGGER refuse BEFORE INSERT ON tblTicketPrints "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QTest::newRow("ledger refuses the print")
            << "CREATE TRIGGER refuse BEFORE INSERT ON tblLedger WHEN NEW.Kind <> 'save' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    }

    // A refused write is an error with the engine's words, and leaves
    // neither record behind: the next print is still a first print.
    void refusedWrite() {
        QFETCH(QString, trigger);
        QVERIFY(run(trigger));
        const int entries = count(QStringLiteral("SELECT COUNT(*) FROM tblLedger"));
        const Result<LedgerEntry::Kind> recorded =
            RecordTicketPrinted(TestDatabase(), m_recNo, "Sari");
        QVERIFY(!recorded);
        QVERIFY2(recorded.error().message().contains(QStringLiteral("refused")),
                 qPrintable(recorded.error().message()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTicketPrints")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblLedger")), entries);
        QCOMPARE(*TicketPrintedBefore(TestDatabase(), m_recNo), false);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_recNo;
};

QTEST_GUILESS_MAIN(TicketRecordTest)
#include "tst_ticketrecord.moc"
