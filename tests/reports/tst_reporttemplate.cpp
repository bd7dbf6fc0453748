// Report templates: the shipped ones read cleanly, and a station's own edits
// that go wrong are refused with the line and the fault.

#include "ReportDocument.h"
#include "ReportTemplate.h"

#include <QtTest>

// QTest runs each private slot as a test, and a slot with a _data twin runs once for each row
// added there.
class TestReportTemplate : public QObject {
    Q_OBJECT

private slots:
    void shippedTemplatesRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("groups");
        // The second column is how many group sections each shipped template must declare.
        QTest::newRow("ticket") << QStringLiteral("rptTicket.rpt") << 0;
        QTest::newRow("daily") << QStringLiteral("rptDaily.rpt") << 1;
        QTest::newRow("per product") << QStringLiteral("rptDByProd.rpt") << 2;
    }

    void shippedTemplatesRead() {
        QFETCH(QString, name);
        QFETCH(int, groups);
        Report::Template tmpl;
        QString error;
        // The path joins the build-time source directory macro with the name, so the shipped files
        // are read where they lie; if loading fails, the loader's error text is printed.
        QVERIFY2(Report::loadTemplate(
                     QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/") + name, &tmpl, &error),
                 qPrintable(error));
        QCOMPARE(tmpl.groups.size(), groups);
        QVERIFY(!tmpl.title.isEmpty());
    }

    // Each fault is only a fragment of the expected message, checked with contains, so the wording
    // after it can change without breaking the row.
    void faults_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault");

        QTest::newRow("unknown section")
            << QStringLiteral("[header]\n") << QStringLiteral("baris 1: bagian [header]");
        QTest::newRow("group not declared") << QStringLiteral("page A4\n[group-footer day]\n")
                                            << QStringLiteral("baris 2: kelompok \"day\" belum");
        QTest::newRow("position not a number")
            << QStringLiteral("[detail]\nheight 5\ntext 0 x 10 5 \"a\"\n")
            << QStringLiteral("baris 3: posisi");
        QTest::newRow("unknown placeholder")
            << QStringLiteral("[detail]\ntext 0 0 10 5 \"{tblTransactions.Price}\"\n")
            << QStringLiteral("baris 2: isian {tblTransactions.Price}");
        QTest::newRow("open quote")
            << QStringLiteral("title \"Tiket\n") << QStringLiteral("baris 1: tanda kutip");
        QTest::newRow("setting after a section") << QStringLiteral("[detail]\nfont \"Sans\" 9\n")
                                                 << QStringLiteral("baris 2: \"font\" harus");
        // Without the question mark the condition is refused; layoutFillsIn uses the accepted
        // form, when=?pDuplicate.
        QTest::newRow("condition without parameter")
            << QStringLiteral("[detail]\ntext 0 0 10 5 when=pDuplicate \"x\"\n")
            << QStringLiteral("baris 2: when=");
        // Sixty less the top and bottom margins of 5 leaves 50, one short of the 51-high detail
        // section.
        QTest::newRow("section taller than the page")
            << QStringLiteral("page 80 60\nmargins 5 5 5 5\n[detail]\nheight 51\n")
            << QStringLiteral("tidak muat");
    }

    void faults() {
        QFETCH(QString, text);
        QFETCH(QString, fault);
        Report::Template tmpl;
        QString error;
        // Parsing must return false and fill the error text.
        QVERIFY(!Report::parseTemplate(text, &tmpl, &error));
        QVERIFY2(error.contains(fault), qPrintable(error));
    }

    // Conditions and placeholders as the layout fills them in.
    void layoutFillsIn() {
        Report::Template tmpl;
        QString error;
        QVERIFY2(Report::parseTemplate(
                     QStringLiteral("page 100 100\nmargins 0 0 0 0\n[detail]\nheight 10\n"
                                    "text 0 0 50 5 when=?pDuplicate \"DUPLIKAT\"\n"
                                    "text 0 5 50 5 blank=?pFilter \"{{semua} {?PUNIT}\"\n"
                                    "text 50 0 50 5 \"{tblTransactions.Weight}|{Count}\"\n"),
                     &tmpl, &error),
                 qPrintable(error));
        Report::Row row;
        row.weight = 2.345;
        row.hasWeight = true;
        // The keys are lower case and the value carries spaces, yet the template's pDuplicate and
        // PUNIT still resolve and the condition still holds, as the expected texts show.
        const Report::Parameters parameters{
            {QStringLiteral("pduplicate"), QStringLiteral(" true ")},
            {QStringLiteral("pdecdigit"), QStringLiteral("2")},
            {QStringLiteral("punit"), QStringLiteral("kg")}};
        // One row is laid out with a null date-time.
        const Report::Document document =
            Report::layoutReport(tmpl, {row}, parameters, QDateTime());
        QCOMPARE(document.pages.size(), 1);
        QStringList texts;
        for (const Report::DrawItem& item : document.pages[0])
            texts << item.text;
        // Texts come in template order. The doubled brace yields one literal brace, and the line
        // still shows although pFilter is absent. The weight 2.345 is printed in the current
        // locale with pdecdigit's 2 decimals, followed by Count, 1 for the single row.
        QCOMPARE(texts, (QStringList{QStringLiteral("DUPLIKAT"), QStringLiteral("{semua} kg"),
                                     QLocale().toString(2.345, 'f', 2) + QStringLiteral("|1")}));
    }
};

QTEST_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
