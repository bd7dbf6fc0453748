/*
 * Checks NextTicketNo, which reads the counter row of tblTicketNo and, given false, only previews
 * the next ticket number or, given true, also stores it, together with TicketText, which pads
 * short numbers to four digits (1 gives 0001, 10000 stays 10000). init prepares a fresh SQLite
 * file before every test function and every data row, so no counter state carries over. The
 * drawing test seeds the counter, may preview, commits, then checks the text, the stored No, the
 * next preview and the row count. A second test draws from two threads at once.
 */
#include "TestStation.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "weighing/TicketCounter.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Runs statements on a connection of the test's own.
QVariant run(const QStringList& statements) {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    // Statements run in order and only the first column of the first row of the last one is kept,
    // or an invalid QVariant when it returns no row.
    QVariant last;
    for (const QString& statement : statements) {
        // A failed statement yields the text "failed: " plus the statement, which toLongLong reads
        // as 0.
        if (!query.exec(statement))
            return QStringLiteral("failed: ") + statement;
        last = query.next() ? query.value(0) : QVariant();
    }
    return last;
}

} // namespace

class TicketCounterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageBox::setTestMode(true); }
    void init();
    void drawing_data();
    void drawing();
    void concurrentDrawsNeverShareANumber();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TicketCounterTest::init() {
    // Replacing the unique_ptr removes the previous directory and its database file, so each row
    // starts from a newly prepared database.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(UseTestDatabase(m_dir->filePath("dBaseBrevan.db")));
    QVERIFY(PrepareDatabase(TestDatabase()));
}

void TicketCounterTest::drawing_data() {
    QTest::addColumn<QString>("counterRow"); // INSERT values, or empty for no row
    QTest::addColumn<bool>("previewFirst");
    QTest::addColumn<qint64>("preview"); // 0: at the limit, -1: refused
    QTest::addColumn<qint64>("committed");
    QTest::addColumn<QString>("committedText");
    // storedNo is the No of the first counter row by DT after the commit; when the commit is
    // refused it is the untouched value, as 2147483647 in the at-the-limit row.
    QTest::addColumn<qint64>("storedNo");
    QTest::addColumn<qint64>("previewAfter");

    // Preview 1 and then commit 1: a preview leaves the counter where it was, so the commit hands
    // out the same number.
    QTest::newRow("new database") << "" << true << 1LL << 1LL << "0001" << 1LL << 2LL;
    // A commit that finds no row records the number it hands out.
    QTest::newRow("no row, commit first") << "" << false << 0LL << 1LL << "0001" << 1LL << 2LL;
    // An empty No becomes 1 at the preview; the first save then gets 2.
    QTest::newRow("empty No") << "(NULL, NULL)" << true << 1LL << 2LL << "0002" << 2LL << 3LL;
    QTest::newRow("9998") << "(9998, NULL)" << true << 9999LL << 9999LL << "9999" << 9999LL
                          << 10000LL;
    QTest::newRow("9999") << "(9999, NULL)" << true << 10000LL << 10000LL << "10000" << 10000LL
                          << 10001LL;
    QTest::newRow("past 16 bits") << "(32767, NULL)" << true << 32768LL << 32768LL << "32768"
                                  << 32768LL << 32769LL;
    // 2147483646 draws 2147483647, the largest 32-bit signed value, and the next preview then
    // reports the limit (0).
    QTest::newRow("last number") << "(2147483646, NULL)" << true << 2147483647LL << 2147483647LL
                                 << "2147483647" << 2147483647LL << 0LL;
    QTest::newRow("at the limit") << "(2147483647, NULL)" << true << 0LL << 0LL << ""
                                  << 2147483647LL << 0LL;
    // For these rows storedNo is not checked, because committed is negative.
    QTest::newRow("not a number") << "('abc', NULL)" << true << -1LL << -1LL << "" << 0LL << -1LL;
    QTest::newRow("not a whole number")
        << "(5.7, NULL)" << true << -2LL << -2LL << "" << 0LL << -2LL;
    // The row is chosen by DT, not by insertion order: the 2009-01-01 row holds 40, so the draw
    // yields 41 and the 2009-01-02 row keeps 5.
    QTest::newRow("first row by DT") << "(5, '2009-01-02 00:00:00'), (40, '2009-01-01 00:00:00')"
                                     << true << 41LL << 41LL << "0041" << 41LL << 42LL;
    // Rows holding the same number: only the first by DT is advanced.
    QTest::newRow("two rows, same number")
        << "(40, '2009-01-02 00:00:00'), (40, '2009-01-01 00:00:00')" << true << 41LL << 41LL
        << "0041" << 41LL << 42LL;
}

void TicketCounterTest::drawing() {
    QFETCH(QString, counterRow);
    QFETCH(bool, previewFirst);
    QFETCH(qint64, preview);
    QFETCH(qint64, committed);
    QFETCH(QString, committedText);
    QFETCH(qint64, storedNo);
    QFETCH(qint64, previewAfter);
    if (!counterRow.isEmpty())
        run({"INSERT INTO tblTicketNo (No, DT) VALUES " + counterRow});

    // expected: the number; 0 at the limit; -1 not a number; -2 not whole.
    auto check = [](const Result<qint64>& ticket, qint64 expected) {
        if (expected < 0) {
            QVERIFY(!ticket);
            QCOMPARE(ticket.error().kind, Error::Kind::Failed);
            QVERIFY2(
                ticket.error().text.contains(expected == -1 ? "tidak sah" : "bukan bilangan bulat"),
                qPrintable(ticket.error().text));
        } else if (expected == 0) {
            QCOMPARE(ticket.error().kind, Error::Kind::LimitReached);
            QVERIFY(ticket.error().text.contains("2147483647"));
        } else {
            QVERIFY2(ticket, qPrintable(ticket.error().message()));
            QCOMPARE(*ticket, expected);
        }
    };
    // A QVERIFY or QCOMPARE that fails inside check returns only from the lambda, so the test asks
    // QTest::currentTestFailed() after each call and stops there.
    if (previewFirst) {
        check(NextTicketNo(TestDatabase(), false), preview);
        if (QTest::currentTestFailed())
            return;
    }
    const Result<qint64> drawn = NextTicketNo(TestDatabase(), true);
    check(drawn, committed);
    if (QTest::currentTestFailed())
        return;
    if (drawn)
        QCOMPARE(TicketText(*drawn), committedText);
    // A committed value of 0 also reaches this check, so a draw refused at the limit must leave
    // the stored No unchanged.
    if (committed >= 0)
        QCOMPARE(run({"SELECT No FROM tblTicketNo ORDER BY DT"}).toLongLong(), storedNo);
    // The rows after the first keep what they held.
    if (counterRow.count('(') > 1)
        QCOMPARE(run({"SELECT No FROM tblTicketNo WHERE DT = '2009-01-02 00:00:00'"}).toLongLong(),
                 counterRow.startsWith("(5,") ? 5LL : 40LL);
    check(NextTicketNo(TestDatabase(), false), previewAfter);
    // The counter keeps one row unless the database had more.
    if (counterRow.count('(') <= 1)
        QCOMPARE(run({"SELECT COUNT(*) FROM tblTicketNo"}).toInt(), 1);
}

void TicketCounterTest::concurrentDrawsNeverShareANumber() {
    constexpr int PerThread = 30;
    QList<qint64> numbers[2];
    QString errors[2];
    // Each thread writes only its own slot of numbers and errors, and the main thread reads them
    // only after both waits have returned; a thread stops at its first failed draw and keeps that
    // draw's message.
    auto drawMany = [&](int which) {
        for (int i = 0; i < PerThread; ++i) {
            const Result<qint64> ticket = NextTicketNo(TestDatabase(), true);
            if (!ticket) {
                errors[which] = ticket.error().message();
                return;
            }
            numbers[which].append(*ticket);
        }
    };
    std::unique_ptr<QThread> first(QThread::create(drawMany, 0));
    std::unique_ptr<QThread> second(QThread::create(drawMany, 1));
    first->start();
    second->start();
    QVERIFY(first->wait(60000) && second->wait(60000));
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));

    QSet<qint64> all;
    for (const auto& list : numbers)
        for (qint64 n : list)
            all.insert(n);
    // Sixty distinct numbers means no number went to both threads, and a counter standing at 60 on
    // a fresh database means each committed draw advanced it once.
    QCOMPARE(all.size(), 2 * PerThread);
    QCOMPARE(run({"SELECT No FROM tblTicketNo"}).toLongLong(), qint64(2 * PerThread));
}

QTEST_GUILESS_MAIN(TicketCounterTest)
#include "tst_ticketcounter.moc"
