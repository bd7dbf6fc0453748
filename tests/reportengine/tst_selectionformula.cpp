// Selection formulas: the texts the report printer builds, their translation
// into SQL with bound values, and the rows they select on a real database.

#include "PgServer.h"
#include "ReportStation.h"
#include "TestStation.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/SelectionFormula.h"
#include "reports/frmPrintReport.h"
#include "store/Weighings.h"
#include "widgets/TestSeams.h"

#include <QSqlError>
#include <QtTest>

namespace {

// Translates the formula and runs it on db, returning RecNo values in the order the query returns
// them. A failure at either step becomes a single "<error> " entry, so it cannot equal an expected
// empty list.
QStringList selectedOn(const QSqlDatabase& db, const QString& formula) {
    const Result<SqlSelection> selection = translateSelectionFormula(formula);
    if (!selection)
        return {QStringLiteral("<error> ") + selection.error().message()};
    const Result<std::vector<WeighingRow>> rows = SelectWeighings(db, *selection);
    if (!rows)
        return {QStringLiteral("<error> ") + rows.error().message()};
    QStringList recNos;
    for (const WeighingRow& row : *rows)
        recNos << row.RecNo;
    return recNos;
}

// The name under which the PostgreSQL connection is registered with QSqlDatabase. openPostgres
// opens it, and later steps look it up by this name.
const QString PgConnection = QStringLiteral("reports-formula-pg");

} // namespace

class TestSelectionFormula : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase.
    ReportStation* station = nullptr;
    // Empty while no PostgreSQL run takes place. Otherwise it holds the schema that
    // cleanupTestCase drops.
    QString pgSchema;

    // The rows a formula selects on the SQLite station and, when the test
    // server runs, on PostgreSQL too: the same SQL must select the same rows.
    QStringList selectedRecNos(const QString& formula) {
        // When the server is in use, any difference from SQLite returns a marker followed by the
        // server's rows, so the caller's comparison fails whatever rows it expects.
        const Connection connection = OpenTestConnection();
        const QStringList rows = selectedOn(connection.database(), formula);
        if (!pgSchema.isEmpty()) {
            const QStringList onServer = selectedOn(QSqlDatabase::database(PgConnection), formula);
            if (onServer != rows)
                return QStringList{QStringLiteral("<PostgreSQL differs>")} + onServer;
        }
        return rows;
    }

    // With the test server's environment set, the sample rows go into a schema
    // of this run's own on PostgreSQL.
    void openPostgres() {
        // With no host in the environment, PostgreSQL is skipped without failing. A host without a
        // password fails the setup.
        const PgServer server = PgServer::fromEnvironment();
        if (server.host.isEmpty())
            return;
        QVERIFY(!server.password.isEmpty());
        QSqlDatabase db = server.connect(PgConnection, server.database);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        // Including the process id keeps concurrent runs from sharing a schema.
        const QString schema =
            QStringLiteral("reports_formula_%1").arg(QCoreApplication::applicationPid());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE SCHEMA ") + schema));
        // The name is stored as soon as the schema exists, so cleanupTestCase still drops it if a
        // later step below fails.
        pgSchema = schema;
        // Setting search_path sends the unqualified table names in SchemaStatements and the
        // inserts into this run's schema.
        QVERIFY(query.exec(QStringLiteral("SET search_path TO ") + schema));
        for (const QString& statement : SchemaStatements())
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        // Prepared once. For each sample row, the five values are bound by position in the column
        // order of the statement.
        QVERIFY(query.prepare(
            QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                           "VALUES (?, ?, ?, ?, ?)")));
        for (const Weighing& w : SampleWeighings) {
            for (const QVariant& value :
                 QVariantList{w.recNo, w.prodCode, w.weight, w.dt, w.operatorName})
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    }

private slots:
    void initTestCase() {
        MessageBox::setTestMode(true);
        station = new ReportStation;
        // Catches any check that failed while the station was being built, before rows are
        // inserted into it.
        QVERIFY(!QTest::currentTestFailed());
        // The sample rows go into SQLite first, and openPostgres copies the same rows to the
        // server.
        QVERIFY(station->insert(SampleWeighings));
        openPostgres();
    }
    void cleanupTestCase() {
        delete station;
        // CASCADE drops the tables made inside the schema along with it.
        if (!pgSchema.isEmpty()) {
            QSqlQuery query(QSqlDatabase::database(PgConnection));
            query.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchema));
        }
    }

    // What TicketSelectExpert and SelectExpert build, what it becomes in SQL
    // and which rows it selects.
    void builtFormulas_data() {
        // A non-empty recNo takes the TicketSelectExpert path. Otherwise date1, date2 and filter
        // go to SelectExpert.
        QTest::addColumn<QString>("recNo");
        QTest::addColumn<QDateTime>("date1");
        QTest::addColumn<QDateTime>("date2");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("rows");

        // The exact text the printer builds for 5 to 7 March, irregular spaces included, since the
        // formula column is compared character for character.
        const QString range5to7 =
            QStringLiteral("DateTime (Year({tblTransactions.DT} ) , month({tblTransactions.DT} ), "
                           "Day({tblTransactions.DT} ))  "
                           "In DateTime(2009,3,5) To DateTime (2009,3,7)");
        // mar5 carries 10:30, yet the bounds start at midnight, so the time of day is dropped. The
        // inclusive "To" day becomes DT < the next midnight, giving 2009-03-08 00:00:00 for the
        // 7th.
        const QDateTime mar5(QDate(2009, 3, 5), QTime(10, 30));
        const QDateTime mar7(QDate(2009, 3, 7), QTime(0, 0));
        const QString from5 = QStringLiteral("2009-03-05 00:00:00");
        const QString to8 = QStringLiteral("2009-03-08 00:00:00");

        QTest::newRow("ticket") << QStringLiteral("0003") << QDateTime() << QDateTime() << QString()
                                << QStringLiteral("{tblTransactions.RecNo}='0003'")
                                << QStringLiteral("RecNo = ?")
                                << QVariantList{QStringLiteral("0003")}
                                << QStringList{QStringLiteral("0003")};
        // The quote is doubled in the formula text but bound once in the value, so the whole
        // string is one record number and matches nothing.
        QTest::newRow("ticket with a quote")
            << QStringLiteral("0' Or '1'='1") << QDateTime() << QDateTime() << QString()
            << QStringLiteral("{tblTransactions.RecNo}='0'' Or ''1''=''1'")
            << QStringLiteral("RecNo = ?") << QVariantList{QStringLiteral("0' Or '1'='1")}
            << QStringList();
        QTest::newRow("range and product")
            << QString() << mar5 << mar7 << QStringLiteral("{tblTransactions.ProdCode}='A01'")
            << range5to7 + QStringLiteral(" And {tblTransactions.ProdCode}='A01'")
            << QStringLiteral("((DT >= ? AND DT < ?) AND ProdCode = ?)")
            << QVariantList{from5, to8, QStringLiteral("A01")}
            << QStringList{QStringLiteral("0002"), QStringLiteral("0004")};
        // Lists are compared in order, and this is the order the query returns the rows, which
        // puts 0006 before 0004.
        QTest::newRow("range, both ends included")
            << QString() << mar5 << mar7 << QString() << range5to7
            << QStringLiteral("(DT >= ? AND DT < ?)") << QVariantList{from5, to8}
            << QStringList{QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0006"),
                           QStringLiteral("0004")};
        // A filter of blanks only adds no " And" to the formula.
        QTest::newRow("blank filter adds nothing")
            << QString() << mar5 << mar7 << QStringLiteral("   ") << range5to7
            << QStringLiteral("(DT >= ? AND DT < ?)") << QVariantList{from5, to8}
            << QStringList{QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0006"),
                           QStringLiteral("0004")};
        // The filter is appended verbatim after " And ", so its leading blank gives two spaces and
        // its trailing blank is kept.
        QTest::newRow("filter keeps its blanks")
            << QString() << mar5 << mar7 << QStringLiteral(" {tblTransactions.ProdCode}='B02' ")
            << range5to7 + QStringLiteral(" And  {tblTransactions.ProdCode}='B02' ")
            << QStringLiteral("((DT >= ? AND DT < ?) AND ProdCode = ?)")
            << QVariantList{from5, to8, QStringLiteral("B02")}
            << QStringList{QStringLiteral("0003"), QStringLiteral("0006")};
        // date1 at 23:00 and date2 on the same day give the bounds 7 March 00:00 and 8 March
        // 00:00.
        QTest::newRow("one day")
            << QString() << QDateTime(QDate(2009, 3, 7), QTime(23, 0)) << mar7 << QString()
            << QStringLiteral(
                   "DateTime (Year({tblTransactions.DT} ) , month({tblTransactions.DT} ), "
                   "Day({tblTransactions.DT} ))  In DateTime(2009,3,7) To DateTime (2009,3,7)")
            << QStringLiteral("(DT >= ? AND DT < ?)")
            << QVariantList{QStringLiteral("2009-03-07 00:00:00"), to8}
            << QStringList{QStringLiteral("0006"), QStringLiteral("0004")};
        // Bounds of DT >= 7 March and DT < 6 March exclude every row.
        QTest::newRow("reversed range selects nothing")
            << QString() << mar7 << mar5 << QString()
            << QStringLiteral(
                   "DateTime (Year({tblTransactions.DT} ) , month({tblTransactions.DT} ), "
                   "Day({tblTransactions.DT} ))  In DateTime(2009,3,7) To DateTime (2009,3,5)")
            << QStringLiteral("(DT >= ? AND DT < ?)")
            << QVariantList{QStringLiteral("2009-03-07 00:00:00"),
                            QStringLiteral("2009-03-06 00:00:00")}
            << QStringList();
        // The end bound rolls over both month and year to 2011-01-02. Bound values are
        // zero-padded, while the formula text is not.
        QTest::newRow("two-digit month and day")
            << QString() << QDateTime(QDate(2010, 12, 31), QTime(8, 0))
            << QDateTime(QDate(2011, 1, 1), QTime()) << QString()
            << QStringLiteral(
                   "DateTime (Year({tblTransactions.DT} ) , month({tblTransactions.DT} ), "
                   "Day({tblTransactions.DT} ))  In DateTime(2010,12,31) To DateTime (2011,1,1)")
            << QStringLiteral("(DT >= ? AND DT < ?)")
            << QVariantList{QStringLiteral("2010-12-31 00:00:00"),
                            QStringLiteral("2011-01-02 00:00:00")}
            << QStringList();
    }

    // Builds the formula through the printer exactly as its two experts do. The test then checks
    // the text, its SQL and bound values, and the rows on both databases.
    void builtFormulas() {
        QFETCH(QString, recNo);
        QFETCH(QDateTime, date1);
        QFETCH(QDateTime, date2);
        QFETCH(QString, filter);
        QFETCH(QString, formula);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, rows);

        // The daily report is set before either expert builds a selection.
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptDaily.rpt")));
        if (!recNo.isEmpty())
            printer.TicketSelectExpert(recNo);
        else
            printer.SelectExpert(date1, date2, filter);
        QCOMPARE(printer.selectionFormula(), formula);

        const Result<SqlSelection> selection = translateSelectionFormula(formula);
        QVERIFY2(selection, qPrintable(selection.error().message()));
        QCOMPARE(selection->where, sql);
        QCOMPARE(selection->values, values);
        QCOMPARE(selectedRecNos(formula), rows);
    }

    // Formulas beyond the printer's own: the rest of the syntax.
    void translation_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("rows");

        // Every sample row, in the order the query returns them. Later rows expect this list for
        // conditions that hold for all rows.
        const QStringList all{QStringLiteral("0001"), QStringLiteral("0002"),
                              QStringLiteral("0003"), QStringLiteral("0006"),
                              QStringLiteral("0004"), QStringLiteral("0005")};
        // Empty text gives an empty where and no values, so every row is selected.
        QTest::newRow("empty selects all") << QString() << QString() << QVariantList() << all;
        QTest::newRow("blank selects all")
            << QStringLiteral("  \n ") << QString() << QVariantList() << all;
        QTest::newRow("doubled quote is one quote")
            << QStringLiteral("{tblTransactions.ProdCode}='A''01'")
            << QStringLiteral("ProdCode = ?") << QVariantList{QStringLiteral("A'01")}
            << QStringList{QStringLiteral("0005")};
        QTest::newRow("quoted injection stays a value")
            << QStringLiteral("{tblTransactions.ProdCode}='x'' Or ''a''=''a'")
            << QStringLiteral("ProdCode = ?") << QVariantList{QStringLiteral("x' Or 'a'='a")}
            << QStringList();
        // A constant on the left is moved right, so the field always comes first in the SQL.
        QTest::newRow("double quotes, constant on the left")
            << QStringLiteral("\"B02\" = {tblTransactions.ProdCode}")
            << QStringLiteral("ProdCode = ?") << QVariantList{QStringLiteral("B02")}
            << QStringList{QStringLiteral("0003"), QStringLiteral("0006")};
        // The number 11 is bound as the double 11.0, and the result is compared with that type.
        QTest::newRow("not, or, parentheses, number")
            << QStringLiteral(
                   "not ({tblTransactions.Operator}='Budi') OR {tblTransactions.Weight} > 11")
            << QStringLiteral("(NOT (Operator = ?) OR Weight > ?)")
            << QVariantList{QStringLiteral("Budi"), 11.0}
            << QStringList{QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004"),
                           QStringLiteral("0005")};
        // Flipping the sides also reverses the operator: 7.25 >= Weight becomes Weight <= ?.
        QTest::newRow("flipped comparison")
            << QStringLiteral("7.25 >= {tblTransactions.Weight}") << QStringLiteral("Weight <= ?")
            << QVariantList{7.25}
            << QStringList{QStringLiteral("0003"), QStringLiteral("0006"), QStringLiteral("0004"),
                           QStringLiteral("0005")};
        // SUBSTR reads characters 6–7 and 9–10 of the stored DT text, which are the month and day.
        // A number range with In and To keeps both ends, using >= and <=.
        QTest::newRow("month and day of a field")
            << QStringLiteral(
                   "MONTH({tblTransactions.DT}) = 3 and day({tblTransactions.DT}) In 7 To 8")
            << QStringLiteral("(CAST(SUBSTR(DT, 6, 2) AS INTEGER) = ? AND "
                              "(CAST(SUBSTR(DT, 9, 2) AS INTEGER) >= ? AND CAST(SUBSTR(DT, 9, 2) "
                              "AS INTEGER) <= ?))")
            << QVariantList{3.0, 7.0, 8.0}
            << QStringList{QStringLiteral("0006"), QStringLiteral("0004"), QStringLiteral("0005")};
        QTest::newRow("date and time of the field")
            << QStringLiteral("{tblTransactions.DT} < DateTime(2009,3,5,0,0,1)")
            << QStringLiteral("DT < ?") << QVariantList{QStringLiteral("2009-03-05 00:00:01")}
            << QStringList{QStringLiteral("0001"), QStringLiteral("0002")};
        // A whole-day comparison becomes a bound on the next midnight: Date(DT) <= 5 March turns
        // into DT < 2009-03-06 00:00:00.
        QTest::newRow("day before a date")
            << QStringLiteral("Date({tblTransactions.DT}) <= Date(2009,3,5)")
            << QStringLiteral("DT < ?") << QVariantList{QStringLiteral("2009-03-06 00:00:00")}
            << QStringList{QStringLiteral("0001"), QStringLiteral("0002")};
        // "Not that day" becomes a pair of bounds outside it: before 7 March 00:00 or from 8 March
        // 00:00 on.
        QTest::newRow("day other than a date")
            << QStringLiteral(
                   "Date({tblTransactions.DT}) <> Date(2009,3,7) And {tblTransactions.DT} >= "
                   "DateTime(2009,3,5)")
            << QStringLiteral("((DT < ? OR DT >= ?) AND DT >= ?)")
            << QVariantList{QStringLiteral("2009-03-07 00:00:00"),
                            QStringLiteral("2009-03-08 00:00:00"),
                            QStringLiteral("2009-03-05 00:00:00")}
            << QStringList{QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0005")};
        // Constant comparisons are folded to 1=0 or 1=1 and bind no values.
        QTest::newRow("constant condition")
            << QStringLiteral("1 = 2 Or True") << QStringLiteral("(1=0 OR 1=1)") << QVariantList()
            << all;
    }

    void translation() {
        QFETCH(QString, formula);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, rows);
        const Result<SqlSelection> selection = translateSelectionFormula(formula);
        QVERIFY2(selection, qPrintable(selection.error().message()));
        QCOMPARE(selection->where, sql);
        QCOMPARE(selection->values, values);
        QCOMPARE(selectedRecNos(formula), rows);
    }

    // A formula that cannot be read is an error naming the place; nothing of
    // it reaches the database.
    void errors_data() {
        // position is 1-based. In "{tblTransactions.RecNo}='0001" the field takes 23 characters
        // and "=" is the 24th, so the unclosed quote is reported at 25.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fragment");

        QTest::newRow("unknown field")
            << QStringLiteral("{tblTransactions.Price} = 1") << 1 << QStringLiteral("Price");
        QTest::newRow("other table")
            << QStringLiteral("{tblProducts.Name} = 'A'") << 1 << QStringLiteral("tblProducts");
        QTest::newRow("open quote")
            << QStringLiteral("{tblTransactions.RecNo}='0001") << 25 << QStringLiteral("kutip");
        // "{tblTransactions.Weight}" is 24 characters, a blank follows, and the report points at
        // "=" in position 26.
        QTest::newRow("text against number")
            << QStringLiteral("{tblTransactions.Weight} = '10'") << 26 << QStringLiteral("teks");
        // Reported at 24, where DateTime starts after the 20-character field and " > ". 30
        // February does not exist.
        QTest::newRow("no such date")
            << QStringLiteral("{tblTransactions.DT} > DateTime(2009,2,30)") << 24
            << QStringLiteral("tanggal tidak sah");
        QTest::newRow("not a condition")
            << QStringLiteral("{tblTransactions.RecNo}") << 1 << QStringLiteral("syarat");
        // The formula is 31 characters long, so the end is reported as position 32, one past the
        // last character.
        QTest::newRow("dangling And") << QStringLiteral("{tblTransactions.RecNo}='1' And") << 32
                                      << QStringLiteral("akhir rumus");
        // The 27 characters of the condition are accepted, and the ";" at 28 is refused.
        QTest::newRow("statement after it")
            << QStringLiteral("{tblTransactions.RecNo}='1'; DROP TABLE tblTransactions") << 28
            << QStringLiteral(";");
        // The refusal is reported at 22, where In follows the 20-character field and a blank.
        QTest::newRow("field as range bound")
            << QStringLiteral("{tblTransactions.DT} In DateTime(2009,1,1) To {tblTransactions.DT}")
            << 22 << QStringLiteral("nilai tetap");
        // Position 38 is where Day stands as the second part, after "DateTime(", Year of the field
        // and ", ".
        QTest::newRow("mixed day parts")
            << QStringLiteral("DateTime(Year({tblTransactions.DT}), Day({tblTransactions.DT}), "
                              "Month({tblTransactions.DT})) = Date(2009,3,5)")
            << 38 << QStringLiteral("Year, Month dan Day");
        QTest::newRow("unclosed parenthesis")
            << QStringLiteral("({tblTransactions.RecNo}='1'") << 29 << QStringLiteral(")");
        // Of 5000 opening parentheses, the refusal comes at the 34th.
        QTest::newRow("too deep") << QString(5000, QLatin1Char('(')) << 34
                                  << QStringLiteral("bertingkat");
    }

    void errors() {
        QFETCH(QString, formula);
        QFETCH(int, position);
        QFETCH(QString, fragment);
        // A refused formula carries no condition at all, only its fault.
        const Result<SqlSelection> selection = translateSelectionFormula(formula);
        QVERIFY(!selection);
        const QString error = selection.error().message();
        // The message has to carry the position in exactly this form, followed by the fragment.
        QVERIFY2(error.contains(QStringLiteral("posisi %1:").arg(position)), qPrintable(error));
        QVERIFY2(error.contains(fragment), qPrintable(error));
    }

    // The pickers' last day, 31/12/9999, ends a range like any other day, on
    // both engines.
    void lastPickerDay() {
        // The last second of the pickers' last day.
        const Weighing far{QStringLiteral("Z999"), QStringLiteral("A01"), 1,
                           QStringLiteral("9999-12-31 23:59:59"), QStringLiteral("Ani")};
        // QtTest runs slots in declaration order, so this row exists only for this last slot. The
        // earlier expected lists do not include it.
        QVERIFY(station->insert({far}));
        // The same row goes to the server, so both engines keep identical data.
        if (!pgSchema.isEmpty()) {
            QSqlQuery query(QSqlDatabase::database(PgConnection));
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                "VALUES (?, ?, ?, ?, ?)")));
            for (const QVariant& value :
                 QVariantList{far.recNo, far.prodCode, far.weight, far.dt, far.operatorName})
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // The end bound is the day after 31/12/9999, and the row at its last second has to be
        // included.
        printer.SelectExpert(QDate(2009, 3, 7), QDate(9999, 12, 31), QString());
        QCOMPARE(selectedRecNos(printer.selectionFormula()),
                 (QStringList{"0006", "0004", "0005", "Z999"}));
        // A range of that single day selects only the far row.
        printer.SelectExpert(QDate(9999, 12, 31), QDate(9999, 12, 31), QString());
        QCOMPARE(selectedRecNos(printer.selectionFormula()), QStringList{"Z999"});
        // Every sample row plus the far one falls on or before the last day.
        QCOMPARE(
            selectedRecNos(QStringLiteral("Date({tblTransactions.DT}) <= Date(9999,12,31)")).size(),
            SampleWeighings.size() + 1);
    }
};

QTEST_MAIN(TestSelectionFormula)
#include "tst_selectionformula.moc"
