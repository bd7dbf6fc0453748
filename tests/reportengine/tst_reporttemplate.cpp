// Report templates: the shipped ones read cleanly, and a station's own edits
// that go wrong are refused with the line and the fault.

#include "core/LocaleText.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportTemplate.h"
#include "store/Weighings.h"

#include <QtTest>

// Checks templates in three ways: shipped files, text that has to be refused by parseTemplate, and
// files refused by loadTemplate. It also checks what layoutReport draws for a template and a
// handful of rows.
class TestReportTemplate : public QObject {
    Q_OBJECT

private slots:
    // Each shipped template is paired with its number of groups and whether its rows come from the
    // ledger source.
    void shippedTemplatesRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("ledger"); // its rows from the ledger
        QTest::newRow("ticket") << QStringLiteral("rptTicket.rpt") << 0 << false;
        QTest::newRow("daily") << QStringLiteral("rptDaily.rpt") << 1 << false;
        QTest::newRow("per product") << QStringLiteral("rptDByProd.rpt") << 2 << false;
        QTest::newRow("history") << QStringLiteral("rptHistory.rpt") << 0 << true;
    }

    void shippedTemplatesRead() {
        QFETCH(QString, name);
        QFETCH(int, groups);
        QFETCH(bool, ledger);
        // The file is read from the source tree's resources directory through the compile-time
        // BREVAN_SOURCE_DIR prefix.
        const Result<Report::Template> loaded =
            Report::loadTemplate(QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/") + name);
        QVERIFY2(loaded, qPrintable(loaded.error().message()));
        const Report::Template& tmpl = *loaded;
        // groups.size() is compared with an int column, so the two have to compare without
        // conversion surprises.
        QCOMPARE(tmpl.groups.size(), groups);
        QCOMPARE(tmpl.source == Report::Source::Ledger, ledger);
        QVERIFY(!tmpl.title.isEmpty());
    }

    void faults_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault");

        QTest::newRow("unknown section")
            << QStringLiteral("[header]\n") << QStringLiteral("baris 1: bagian [header]");
        // Only a group named by a "group" setting line may have a footer. Here none is declared.
        QTest::newRow("group not declared") << QStringLiteral("page A4\n[group-footer day]\n")
                                            << QStringLiteral("baris 2: kelompok \"day\" belum");
        QTest::newRow("position not a number")
            << QStringLiteral("[detail]\nheight 5\ntext 0 x 10 5 \"a\"\n")
            << QStringLiteral("baris 3: posisi");
        // Price is not a field the placeholder can name, so the refusal quotes the whole
        // placeholder.
        QTest::newRow("unknown placeholder")
            << QStringLiteral("[detail]\ntext 0 0 10 5 \"{tblTransactions.Price}\"\n")
            << QStringLiteral("baris 2: isian {tblTransactions.Price}");
        QTest::newRow("unknown ledger field")
            << QStringLiteral("[detail]\ntext 0 0 10 5 \"{tblLedger.Mac}\"\n")
            << QStringLiteral("baris 2: isian {tblLedger.Mac}");
        QTest::newRow("unknown source")
            << QStringLiteral("source tickets\n") << QStringLiteral("baris 1: sumber \"tickets\"");
        QTest::newRow("open quote")
            << QStringLiteral("title \"Tiket\n") << QStringLiteral("baris 1: tanda kutip");
        QTest::newRow("setting after a section") << QStringLiteral("[detail]\nfont \"Sans\" 9\n")
                                                 << QStringLiteral("baris 2: \"font\" harus");
        // The condition has no "?" before its name. The accepted form in layoutFillsIn is
        // when=?pDuplicate.
        QTest::newRow("condition without parameter")
            << QStringLiteral("[detail]\ntext 0 0 10 5 when=pDuplicate \"x\"\n")
            << QStringLiteral("baris 2: when=");
        // A 60-unit page with 5-unit margins leaves 60 - 5 - 5 = 50 units of height. A detail of
        // 51 exceeds that by 1. This refusal's fragment carries no line number.
        QTest::newRow("section taller than the page")
            << QStringLiteral("page 80 60\nmargins 5 5 5 5\n[detail]\nheight 51\n")
            << QStringLiteral("tidak muat");
    }

    // parseTemplate works on text alone, so these faults need no file. Every row must be refused
    // with its fragment in the message.
    void faults() {
        QFETCH(QString, text);
        QFETCH(QString, fault);
        const Result<Report::Template> parsed = Report::parseTemplate(text);
        QVERIFY(!parsed);
        const QString error = parsed.error().message();
        QVERIFY2(error.contains(fault), qPrintable(error));
    }

    // Files that cannot be a working template are refused with a message
    // that names the file; a UTF-8 byte-order mark is no fault.
    void fileRefusals_data() {
        // Each row's bytes are written to a file and loaded through loadTemplate.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault"); // empty: the file is accepted

        // A minimal working template: one detail band printing one field for each row.
        const QByteArray good = "page A4\n[detail]\nheight 5\n"
                                "text 0 0 50 5 \"{tblTransactions.ProdCode}\"\n";
        // An empty file, a page setting alone, header and footer bands, and a detail band holding
        // only a line all print nothing per row, so all four are refused with the same fragment.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("tidak mencetak data");
        QTest::newRow("only a page")
            << QByteArray("page A4\n") << QStringLiteral("tidak mencetak data");
        QTest::newRow("headers only")
            << QByteArray("[report-header]\nheight 9\ntext 0 0 50 9 \"Lumora\"\n"
                          "[page-footer]\nheight 5\ntext 0 0 50 5 \"{Page}\"\n")
            << QStringLiteral("tidak mencetak data");
        QTest::newRow("a detail of lines only") << QByteArray("[detail]\nheight 5\nline 0 0 50 0\n")
                                                << QStringLiteral("tidak mencetak data");
        QTest::newRow("utf-8") << good << QString();
        // Three bytes of UTF-8 byte-order mark before the same text still load.
        QTest::newRow("utf-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + good << QString();
        // With no detail band, a group footer that prints {Count} counts as printing the rows, so
        // this file is accepted.
        QTest::newRow("a group footer prints the rows")
            << QByteArray("group day\n[group-footer day]\nheight 5\ntext 0 0 50 5 \"{Count}\"\n")
            << QString();
        // A UTF-16 little-endian mark followed by each ASCII byte and a zero byte, which is the
        // UTF-16LE form of the good text. The file is refused with a message naming UTF-16.
        QByteArray utf16("\xFF\xFE");
        for (const char c : good)
            utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        QTest::newRow("utf-16") << utf16 << QStringLiteral("UTF-16");
        QTest::newRow("latin-1") << good + "[report-header]\ntext 0 0 50 5 \"Caf\xE9\"\n"
                                 << QStringLiteral("baris 6");
    }

    void fileRefusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        // The file lives in a fresh temporary directory that is removed when this function
        // returns.
        const QString path = dir.filePath(QStringLiteral("rptEigen.rpt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const Result<Report::Template> loaded = Report::loadTemplate(path);
        // The message is fetched before branching, so an unexpected refusal of an accepted file is
        // printed by the check below.
        const QString error = loaded.error().message();
        if (fault.isEmpty()) {
            QVERIFY2(loaded, qPrintable(error));
            return;
        }
        QVERIFY(!loaded);
        // Every refusal has to name the file's full path as well as the fault.
        QVERIFY2(error.contains(path) && error.contains(fault), qPrintable(error));
        // Encoding faults, meaning UTF-16 and the line-numbered Latin-1 case, must also carry the
        // sentence that names UTF-8 as the format to save in.
        if (fault == QLatin1String("UTF-16") || fault.startsWith(QLatin1String("baris")))
            QVERIFY2(error.contains(QStringLiteral("Simpan berkas itu sebagai UTF-8")),
                     qPrintable(error));
    }

    // Conditions and placeholders as the layout fills them in.
    void layoutFillsIn() {
        // Three items in a 10-unit detail band: a text shown only when pDuplicate is true, a text
        // with a doubled brace and a parameter placeholder, and a weight joined to {Count}.
        const Result<Report::Template> parsed = Report::parseTemplate(
            QStringLiteral("page 100 100\nmargins 0 0 0 0\n[detail]\nheight 10\n"
                           "text 0 0 50 5 when=?pDuplicate \"DUPLIKAT\"\n"
                           "text 0 5 50 5 blank=?pFilter \"{{semua} {?PUNIT}\"\n"
                           "text 50 0 50 5 \"{tblTransactions.Weight}|{Count}\"\n"));
        QVERIFY2(parsed, qPrintable(parsed.error().message()));
        const Report::Template& tmpl = *parsed;
        // One row whose only value is the weight 2.345. The other fields are empty.
        const WeighingRow row =
            WeighingRow::make(QString(), QString(), 2.345, QDateTime(), QString());
        // Names arrive in lower case and the value as " true " with blanks, yet they still match
        // pDuplicate and ?PUNIT in the template. pFilter is absent, and its text still prints.
        const Report::Parameters parameters{
            {QStringLiteral("pduplicate"), QStringLiteral(" true ")},
            {QStringLiteral("pdecdigit"), QStringLiteral("2")},
            {QStringLiteral("punit"), QStringLiteral("kg")}};
        const std::optional<Report::Document> document =
            Report::layoutReport(tmpl, {row}, parameters, QDateTime());
        QVERIFY(document);
        QCOMPARE(document->pageCount(), 1);
        QStringList texts;
        for (const Report::DrawItem& item : document->page(0))
            texts << item.text;
        // "{{semua}" prints as "{semua}", so the doubled brace yields one literal brace. 2.345
        // keeps all three decimals although pdecdigit is 2, and {Count} is 1 for the single row.
        QCOMPARE(texts, (QStringList{QStringLiteral("DUPLIKAT"), QStringLiteral("{semua} kg"),
                                     QLocale().toString(2.345, 'f', 3) + QStringLiteral("|1")}));
    }

    // A stored date or weight that is no date or number is shown as stored,
    // and such a weight adds nothing to the total.
    void layoutShowsOddValuesAsStored() {
        // A detail band showing the record number, date, time and weight of each row, and a report
        // footer showing the weight total.
        const Result<Report::Template> parsed = Report::parseTemplate(
            QStringLiteral("page 100 100\nmargins 0 0 0 0\n[detail]\nheight 5\n"
                           "text 0 0 100 5 \"{tblTransactions.RecNo}|"
                           "{Date(tblTransactions.DT)}|{Time(tblTransactions.DT)}|"
                           "{tblTransactions.Weight}\"\n[report-footer]\nheight 5\n"
                           "text 0 0 100 5 \"{Sum(tblTransactions.Weight)}\"\n"));
        QVERIFY2(parsed, qPrintable(parsed.error().message()));
        const Report::Template& tmpl = *parsed;
        const QDateTime taken(QDate(2009, 3, 5), QTime(8, 0));
        // This row carries its date and weight only as stored text: OddMoment with OddDT, and
        // WeightKind::Text with OddWeight.
        WeighingRow odd;
        odd.RecNo = QStringLiteral("0002");
        odd.Moment = WeighingRow::OddMoment;
        odd.OddDT = QStringLiteral("5-3-2009 10.00");
        odd.WeightIs = WeighingRow::WeightKind::Text;
        odd.OddWeight = QStringLiteral("12,5 kg");
        const std::optional<Report::Document> document = Report::layoutReport(
            tmpl, {WeighingRow::make(QStringLiteral("0001"), QString(), 10, taken, QString()), odd},
            {{QStringLiteral("pdecdigit"), QStringLiteral("2")}}, QDateTime());
        QVERIFY(document);
        QStringList texts;
        for (const Report::DrawItem& item : document->page(0))
            texts << item.text;
        // The normal row formats 10 with pdecdigit's 2 decimals. The odd row shows its stored text
        // in the Date place and nothing in the Time place. The footer total is 10 alone, because
        // the text weight adds nothing.
        QCOMPARE(texts, (QStringList{QStringLiteral("0001|%1|%2|%3")
                                         .arg(LocaleText::shortDateFullYear(taken.date()),
                                              LocaleText::longTime(taken.time()),
                                              QLocale().toString(10.0, 'f', 2)),
                                     QStringLiteral("0002|5-3-2009 10.00||12,5 kg"),
                                     QLocale().toString(10.0, 'f', 2)}));
    }

    // Rows regrouped by product keep their own decimals: a group's total
    // shows as many as its most precise row, never another group's.
    void regroupedTotalsKeepTheirDecimals() {
        // Rows are grouped by product, with each row's weight in the detail band and the product
        // and its total in the group footer.
        const Result<Report::Template> parsed = Report::parseTemplate(
            QStringLiteral("page 100 100\nmargins 0 0 0 0\ngroup product\n[detail]\nheight 5\n"
                           "text 0 0 100 5 \"{tblTransactions.Weight}\"\n"
                           "[group-footer product]\nheight 5\n"
                           "text 0 0 100 5 \"{tblTransactions.ProdCode}={Sum(tblTransactions."
                           "Weight)}\"\n"));
        QVERIFY2(parsed, qPrintable(parsed.error().message()));
        const QDateTime taken(QDate(2009, 3, 5), QTime(8, 0));
        // The rows are passed as B then A, and the expected texts list A's group first.
        const std::optional<Report::Document> document = Report::layoutReport(
            *parsed,
            {WeighingRow::make(QStringLiteral("0001"), QStringLiteral("B"), 3, taken, QString()),
             WeighingRow::make(QStringLiteral("0002"), QStringLiteral("A"), 1.25, taken,
                               QString())},
            {{QStringLiteral("pdecdigit"), QStringLiteral("0")}}, QDateTime());
        QVERIFY(document);
        QStringList texts;
        for (const Report::DrawItem& item : document->page(0))
            texts << item.text;
        const QLocale locale;
        // pdecdigit is 0, yet 1.25 and A's total show 2 decimals, while B's 3 and its total show
        // none. Each group follows its own most precise row.
        QCOMPARE(texts, (QStringList{locale.toString(1.25, 'f', 2),
                                     QStringLiteral("A=") + locale.toString(1.25, 'f', 2),
                                     QStringLiteral("3"), QStringLiteral("B=3")}));
    }
};

QTEST_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
