// The report engine on its own, in a program without widgets (a
// QGuiApplication): a ticket read by its number and written to a PDF file,
// and selections handed over as values reading the rows their formula reads.

#include "TestStation.h"
#include "db/DataSource.h"
#include "reportengine/ReportEngine.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Declared as a metatype so ReportSelection can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ReportSelection)

namespace {

// The template is read from the source tree through the compile-time BREVAN_SOURCE_DIR prefix, not
// from an installed copy.
const QString TicketTemplate = QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/rptTicket.rpt");

// Lists the RecNo of each row in the order the query returned them. A failed query becomes a
// single "<error> " entry carrying the message. Because of that entry, a failure can never equal
// an expected empty list and always shows its cause.
QStringList recNos(const Result<std::vector<WeighingRow>>& rows) {
    if (!rows)
        return {QStringLiteral("<error> ") + rows.error().message()};
    QStringList found;
    for (const WeighingRow& row : *rows)
        found << row.RecNo;
    return found;
}

} // namespace

class ReportEngineTest : public QObject {
    Q_OBJECT
private slots:
    // Points the test database at a file inside m_dir, prepares its schema, then stores the five
    // rows below. Every later slot relies on these rows.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(UseTestDatabase(m_dir.filePath(QStringLiteral("dBaseBrevan.db"))));
        const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        const Connection connection = OpenTestConnection();
        QVERIFY(connection.isOpen());
        // The rows sit on day boundaries: 0001 is the last second of 4 March and 0002 is midnight
        // of 5 March. 0003 and 0004 spell a product differently in case and trailing blank, and
        // both contain a quote.
        const struct {
            const char* recNo;
            const char* product;
            double weight;
            QDateTime dt;
        } rows[] = {{"0001", "A01", 10.5, QDateTime(QDate(2009, 3, 4), QTime(23, 59, 59))},
                    {"0002", "A01", 12, QDateTime(QDate(2009, 3, 5), QTime(0, 0))},
                    {"0003", "B'02", 7.25, QDateTime(QDate(2009, 3, 6), QTime(12, 0))},
                    {"0004", "b'02 ", 3, QDateTime(QDate(2009, 3, 7), QTime(23, 59, 59))},
                    {"0005", "A01", 4, QDateTime(QDate(2009, 3, 8), QTime(0, 0))}};
        // Each insert is checked on its own, so a failing row stops the setup with its own
        // message.
        for (const auto& r : rows) {
            const Result<> stored = InsertWeighing(
                connection.database(),
                WeighingRow::make(QLatin1String(r.recNo), QString::fromUtf8(r.product), r.weight,
                                  r.dt, QStringLiteral("Ani")));
            QVERIFY2(stored, qPrintable(stored.error().message()));
        }
    }

    // No widget library is behind this program: the engine lays out and
    // writes a ticket without one.
    void ticketToPdfWithoutWidgets() {
        // These two checks hold only when the test is built without the widgets module, because
        // QTEST_MAIN then creates a QGuiApplication rather than a QApplication.
        QVERIFY(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
        ReportEngine engine;
        engine.setReportFile(TicketTemplate);
        // Parameters are passed as plain name and text pairs. The text check further down expects
        // the pCompany value and the selected row's own values in the PDF.
        for (const auto& [name, value] : {std::pair{"pDuplicate", "True"},
                                          {"pCompany", "Lumora"},
                                          {"pOperator", "Ani"},
                                          {"pUnit", "kg"},
                                          {"pDecDigit", "1"}})
            engine.addParameter(QLatin1String(name), QLatin1String(value));
        // Ticket 0003 is the row whose product contains a quote, so the PDF text has to show B'02
        // as stored.
        engine.setSelection(ReportSelection::ticket(QStringLiteral("0003")));
        const Connection connection = OpenTestConnection();
        const Result<Report::Document> document = engine.run(connection.database());
        QVERIFY2(document, qPrintable(document.error().message()));
        // A single ticket has to fit on exactly one page.
        QCOMPARE(document->pageCount(), 1);
        const QString pdf = m_dir.filePath(QStringLiteral("ticket.pdf"));
        const Result<> written = Report::writePdf(*document, pdf);
        QVERIFY2(written, qPrintable(written.error().message()));
        // pdftotext has to be on the PATH. The "-" argument sends the extracted text to standard
        // output, and the wait is capped at 30 seconds.
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000) && text.exitCode() == 0);
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* expected : {"0003", "B'02", "Lumora", "DUPLIKAT"})
            QVERIFY2(shown.contains(QLatin1String(expected)), qPrintable(shown));

        // A file that cannot be written is refused, and named.
        const QString nowhere = m_dir.filePath(QStringLiteral("missing/ticket.pdf"));
        // The target sits in a subdirectory that was never created, so writing has to fail, and
        // the message must contain that path.
        const Result<> refused = Report::writePdf(*document, nowhere);
        QVERIFY(!refused);
        QVERIFY2(refused.error().message().contains(nowhere),
                 qPrintable(refused.error().message()));
    }

    // Each row pairs a selection built from values with the RecNo list it must return, compared in
    // order.
    void valuesReadWhatTheirFormulaReads_data() {
        QTest::addColumn<ReportSelection>("selection");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("ticket") << ReportSelection::ticket("0002") << QStringList{"0002"};
        // Quotes, the words of an injected condition and the trailing blank all stay part of one
        // record number, so nothing matches.
        QTest::newRow("ticket with a quote and blanks")
            << ReportSelection::ticket("0' OR '1'='1 ") << QStringList{};
        // 5 to 7 March includes 0002 at midnight of the 5th and 0004 at 23:59:59 of the 7th. It
        // excludes 0001 at 23:59:59 of the 4th.
        QTest::newRow("days, both ends included")
            << ReportSelection::days(QDate(2009, 3, 5), QDate(2009, 3, 7))
            << QStringList{"0002", "0003", "0004"};
        // The days are not swapped: a start after the end selects nothing.
        QTest::newRow("days the wrong way round")
            << ReportSelection::days(QDate(2009, 3, 7), QDate(2009, 3, 5)) << QStringList{};
        QTest::newRow("days of one product")
            << ReportSelection::days(QDate(2009, 3, 4), QDate(2009, 3, 8), {"A01"})
            << QStringList{"0001", "0002", "0005"};
        // Both spellings, each with its quote and one with a trailing blank, are matched exactly,
        // which picks 0003 and 0004 only.
        QTest::newRow("days of two spellings with quotes")
            << ReportSelection::days(QDate(2009, 3, 4), QDate(2009, 3, 8), {"B'02", "b'02 "})
            << QStringList{"0003", "0004"};
        // The range ends on 31/12/9999, so the day after it falls in year 10000. Both translations
        // still have to succeed and select nothing.
        QTest::newRow("the last picker day")
            << ReportSelection::days(QDate(9999, 12, 31), QDate(9999, 12, 31)) << QStringList{};
    }

    // The values and the formula text the printer shows for them select the
    // same rows: the formula is what an operator reads back, the values are
    // what the engine runs.
    void valuesReadWhatTheirFormulaReads() {
        QFETCH(ReportSelection, selection);
        QFETCH(QStringList, rows);
        const Connection connection = OpenTestConnection();
        // The values are turned into SQL directly. Their formula text is also parsed back through
        // fromFormula. Both paths must succeed and return the same rows in the same order.
        const Result<SqlSelection> byValue = selectionCondition(selection);
        QVERIFY2(byValue, qPrintable(byValue.error().message()));
        const Result<SqlSelection> byFormula =
            selectionCondition(ReportSelection::fromFormula(selection.formulaText()));
        QVERIFY2(byFormula, qPrintable(byFormula.error().message()));
        QCOMPARE(recNos(SelectWeighings(connection.database(), *byValue)), rows);
        QCOMPARE(recNos(SelectWeighings(connection.database(), *byFormula)), rows);
    }

private:
    // The directory lives as long as the test object, so the database file and the PDF persist
    // across all slots.
    QTemporaryDir m_dir;
};

QTEST_MAIN(ReportEngineTest)
#include "tst_reportengine.moc"
