// Selection formulas that once broke the translation or the database behind
// it: each must end either in a clear refusal or in SQL that the database runs.

#include "TestStation.h"
#include "db/DataSource.h"
#include "reportengine/SelectionFormula.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns link repeated count times with last appended, so repeated("True And ", 2, "True") gives
// "True And True And True": count links joining count + 1 operands.
QString repeated(const QString& link, int count, const QString& last) {
    return link.repeated(count) + last;
}
} // namespace

// Each row of formula_data is checked by formula(): the formula is either refused with a message
// containing the expected fragment, or translated and run against the test database.
class FormulaLimitsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formula_data();
    void formula();

private:
    // initTestCase creates this station's database before any formula row runs, so accepted
    // formulas have tables to query.
    TestStation m_station;
};

void FormulaLimitsTest::initTestCase() {
    QVERIFY(m_station.isValid());
    const Result<> made = m_station.createDatabase();
    QVERIFY2(made, qPrintable(made.error().message()));
}

void FormulaLimitsTest::formula_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");

    // The trailing blank lets "Or " or "And " follow directly. Each copy adds one comparison with
    // a bound value, so a chain of 200 such links carries 200 values into the query.
    const QString recNo = QStringLiteral("{tblTransactions.RecNo}='0001' ");
    // The year has far more digits than any integer type holds, so the translator has to refuse it
    // rather than accept a wrapped or truncated number.
    QTest::newRow("year beyond any whole number")
        << "{tblTransactions.DT} < DateTime(33333333333333333333333333333,1,1)" << false
        << "tahun harus berupa bilangan bulat";
    QTest::newRow("hundred thousand links of And")
        << repeated("True And ", 100000, "True") << false << "rumus terlalu panjang";
    // Together with the next row, this puts the accepted length between 200 and 201 links. These
    // rows test 200 with Or and 201 with And.
    QTest::newRow("longest chain of Or runs on the database")
        << repeated(recNo + "Or ", 200, "True") << true << "";
    QTest::newRow("one link more is refused")
        << repeated("True And ", 201, "True") << false << "rumus terlalu panjang";
    // Ten levels of parentheses wrap 150 links, so nesting and chain length are counted together
    // and still accepted.
    QTest::newRow("long chain inside parentheses")
        << "((((((((((" + repeated(recNo + "And ", 150, "True") + "))))))))))" << true << "";
    // 100 groups of "comparison And True" joined by Or and ended by False mix both operators in
    // one chain of 201 operands.
    QTest::newRow("chains of And inside a chain of Or")
        << repeated(recNo + "And True Or ", 100, "False") << true << "";
}

void FormulaLimitsTest::formula() {
    QFETCH(QString, formula);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);

    const Result<SqlSelection> selection = translateSelectionFormula(formula);
    QCOMPARE(selection.ok(), accepted);
    // A refused formula is only matched against its expected fragment, and the test returns before
    // any connection is opened.
    if (!accepted) {
        const QString error = selection.error().message();
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    // An accepted formula passes only if the database runs the produced SQL without error. Which
    // rows come back is not checked here.
    const Connection connection = OpenTestConnection();
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    const Result<std::vector<WeighingRow>> rows =
        SelectWeighings(connection.database(), *selection);
    QVERIFY2(rows, qPrintable(rows.error().message()));
}

QTEST_GUILESS_MAIN(FormulaLimitsTest)
#include "tst_formula.moc"
