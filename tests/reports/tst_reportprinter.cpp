// The report printer: parameter slots, the fixed parameters, rendered
// reports checked through their PDF text, the preview window and the failures
// that must leave the program running.

#include "Controls.h"
#include "PrintDialog.h"
#include "ReadBack.h"
#include "ReportStation.h"
#include "TestStation.h"
#include "core/BuildIdentity.h"
#include "core/LocaleText.h"
#include "reports/ReportPreview.h"
#include "reports/frmPrintReport.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QtTest>

// Qt Test fixture for frmPrintReport and its preview. One station and its sample weighings are
// shared by all tests. Several tests add weighings on days of their own, so that each report range
// sees only its own rows.
class TestReportPrinter : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase. All prints read its database and
    // settings.
    ReportStation* station = nullptr;
    // Holds the PDFs the tests print; QTemporaryDir removes it when the fixture is destroyed.
    QTemporaryDir out;
    // cancelProgress runs once per data row, and this flag keeps the second row from inserting the
    // same ticket numbers again.
    bool manyInserted = false; // the many weighings of the progress test

    // A path inside the temporary folder, so PDFs from different tests never land outside it.
    QString pdfPath(const char* name) const { return out.filePath(QLatin1String(name)); }

    // Prints to the PDF printer target and returns the text of the PDF.
    QString printToPdf(frmPrintReport& printer, const char* name) {
        const QString path = pdfPath(name);
        // The PDF target stays set only for this one print. It is cleared afterwards so later
        // prints to the printer do not write into this file.
        ReportOutput::setPrinterPdfTarget(path);
        const bool printed = printer.PrintReport(frmPrintReport::ToPrinter);
        ReportOutput::setPrinterPdfTarget(QString());
        // A failed print gives a text starting with '<' plus the printer's error. Callers detect
        // it with startsWith('<'), and it shows in failure messages.
        if (!printed)
            return QStringLiteral("<not printed> ") + printer.lastError();
        return pdfText(path);
    }

    // Whether the text holds the line with no further digit after it (123.5
    // is not found in 123.50).
    static bool holdsWhole(const QString& text, const QString& line) {
        // escape() makes dots and other signs in the line literal. The lookahead then rules out a
        // following digit, so "123.5" is not found in "123.50".
        return QRegularExpression(QRegularExpression::escape(line) + QStringLiteral("(?![0-9])"))
            .match(text)
            .hasMatch();
    }

    // Sets up a report the way the window does: template first, since a new template empties the
    // slots. Then the filter and the two dates, then the selection formula.
    void selectRange(frmPrintReport& printer, const char* report, const QDate& d1, const QDate& d2,
                     const QString& product) {
        printer.setReportName(station->reportPath(QLatin1String(report)));
        printer.AddParameterFields(QStringLiteral("pFilter"), product);
        // The dates go in as the locale's short date with a four-digit year, the form the report
        // prints.
        printer.AddParameterFields(QStringLiteral("pDate1"), LocaleText::shortDateFullYear(d1));
        printer.AddParameterFields(QStringLiteral("pDate2"), LocaleText::shortDateFullYear(d2));
        // The product goes into the extra condition with its quotes not doubled, so callers here
        // pass only products without quotes.
        printer.SelectExpert(d1, d2,
                             product.isEmpty()
                                 ? QString()
                                 : QStringLiteral("{tblTransactions.ProdCode}='%1'").arg(product));
    }

private slots:
    void initTestCase() {
        // US English fixes the dates, times and separators that the expected texts rely on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MessageBox::setTestMode(true);
        // Without a usable temporary folder no PDF could be written, so the whole run stops here.
        QVERIFY(out.isValid());
        station = new ReportStation;
        QVERIFY(!QTest::currentTestFailed());
        // The sample weighings that the ticket, daily, product and filter tests expect.
        QVERIFY(station->insert(SampleWeighings));
    }
    void cleanupTestCase() { delete station; }
    // Each test starts from the same operator, unit and two decimals, because several tests change
    // DecDigit or Company.
    void init() {
        MessageBox::clearShown();
        station->settings.update([](AppSettingsRecord& s) {
            s.Operator = QStringLiteral("Budi");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 2;
        });
    }

    // Slots start at 1, values go in unchanged, the fixed four follow the
    // caller's own, a second print adds them again, and a new template starts
    // the slots over.
    void parameterSlots() {
        // DecDigit 0 makes the last fixed slot read 0.
        station->settings.update([](AppSettingsRecord& s) { s.DecDigit = 0; });
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // A new printer has no slots and no template until the caller gives them.
        QCOMPARE(printer.ParameterCount(), 0);
        QVERIFY(printer.ReportName().isEmpty());
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(QStringLiteral("0003"));
        // The print must succeed, since the slots are read only after a print has added the fixed
        // ones.
        QVERIFY(!printToPdf(printer, "slots.pdf").startsWith(QLatin1Char('<')));
        // Index 0 is empty because slots start at 1. Slot 1 is the caller's own, and the fixed
        // four follow: company, operator, unit, decimals.
        const QStringList first{QString(),
                                QStringLiteral("pDuplicate;False; True"),
                                QStringLiteral("pCompany;Lumora; True"),
                                QStringLiteral("pOperator;Budi; True"),
                                QStringLiteral("pUnit;kg; True"),
                                QStringLiteral("pDecDigit;0; True")};
        for (int slot = 0; slot < first.size(); ++slot)
            QCOMPARE(printer.parameterText(slot), first[slot]);
        // 1 own + 4 fixed = 5.
        QCOMPARE(printer.ParameterCount(), 5);

        QVERIFY(!printToPdf(printer, "slots2.pdf").startsWith(QLatin1Char('<')));
        // The second print appends the fixed four again: 5 + 4 = 9. Slots 6 to 9 repeat slots 2 to
        // 5, so slot 6 matches first[2].
        QCOMPARE(printer.ParameterCount(), 9);
        for (int slot = 6; slot <= 9; ++slot)
            QCOMPARE(printer.parameterText(slot), first[slot - 4]);

        // A new template clears the slots, the engine's fields and the selection formula together.
        printer.setReportName(station->reportPath(QStringLiteral("rptDaily.rpt")));
        QCOMPARE(printer.ParameterCount(), 0);
        QVERIFY(printer.engine().parameterFields().isEmpty());
        QVERIFY(printer.selectionFormula().isEmpty());
        printer.AddParameterFields(QStringLiteral("pFilter"), QString());
        // Semicolons and quotes in a value are kept as given. The slot text then cannot be split
        // back on ';', but the engine's own map still holds the exact value.
        printer.AddParameterFields(QStringLiteral("pNote"), QStringLiteral("a;b 'c' \"d\""));
        QCOMPARE(printer.parameterText(1), QStringLiteral("pFilter;; True"));
        QCOMPARE(printer.parameterText(2), QStringLiteral("pNote;a;b 'c' \"d\"; True"));
        // The engine keys the parameters by lower-case name.
        QCOMPARE(printer.engine().parameters().value(QStringLiteral("pnote")),
                 QStringLiteral("a;b 'c' \"d\""));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void marginsAreInert() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        for (const char* name : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"}) {
            // setProperty returns true, so the property exists, yet the value always reads back as
            // 0.
            QVERIFY(printer.setProperty(name, 500));
            QCOMPARE(printer.property(name).toInt(), 0);
        }
    }

    // The 256th slot is refused with a message; nothing changes.
    void slotOverflow() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptDaily.rpt")));
        // The first 255 slots are each accepted without a message.
        for (int i = 1; i <= 255; ++i)
            QVERIFY(printer.AddParameterFields(QStringLiteral("p%1").arg(i), QString::number(i)));
        QVERIFY(MessageBox::shown().isEmpty());
        // The 256th is refused, and the count, the engine's fields and slot 255 stay as they were.
        QVERIFY(!printer.AddParameterFields(QStringLiteral("pTooMany"), QStringLiteral("x")));
        QCOMPARE(printer.ParameterCount(), 255);
        QCOMPARE(printer.engine().parameterFields().size(), 255);
        QCOMPARE(printer.parameterText(255), QStringLiteral("p255;255; True"));
        // Exactly one message, and it names the limit of 255.
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown().first().text.contains(QStringLiteral("255")));
        // The print cannot add its own four either: told, not printed.
        QVERIFY(!printer.PrintReport(frmPrintReport::ToScreen));
        QVERIFY(printer.previews().isEmpty());
    }

    void ticket_data() {
        QTest::addColumn<QString>("duplicate");
        QTest::addColumn<bool>("marked");
        // A first print must not carry the duplicate mark.
        QTest::newRow("first print") << QStringLiteral("False") << false;
        // A reprint must carry it.
        QTest::newRow("reprint") << QStringLiteral("True") << true;
    }

    void ticket() {
        QFETCH(QString, duplicate);
        QFETCH(bool, marked);
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), duplicate);
        printer.TicketSelectExpert(QStringLiteral("0003"));
        // Ticket 0003 comes from the sample weighings.
        const QString text = printToPdf(printer, "ticket.pdf");
        for (const char* expected :
             {"Lumora", "TIKET PENIMBANGAN", "No. Tiket : 0003", "Barang : B02", "Berat : 7.25 kg",
              "Tanggal : 3/6/2009", "Jam : 12:00:00", "Operator : Ani"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        // The duplicate mark appears exactly when pDuplicate is True.
        QCOMPARE(text.contains(QStringLiteral("DUPLIKAT")), marked);
    }

    // The Company setting names the company on the ticket; unset or blank,
    // the ticket keeps the name it always had.
    void companyOnTheTicket_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("shown");
        // A name with a semicolon is printed whole, so the setting is not split on ';'.
        QTest::newRow("set") << "Koperasi Tani; Makmur"
                             << "Koperasi Tani; Makmur";
        // With an empty Company, the ticket keeps its default company name.
        QTest::newRow("unset") << ""
                               << "Lumora";
        // A name of only blanks counts as unset.
        QTest::newRow("blank") << "   "
                               << "Lumora";
    }
    void companyOnTheTicket() {
        QFETCH(QString, company);
        QFETCH(QString, shown);
        station->settings.update([&company](AppSettingsRecord& s) { s.Company = company; });
        // Clears Company even when a check fails, so the following tests see the default name
        // again.
        const auto reset = qScopeGuard(
            [this] { station->settings.update([](AppSettingsRecord& s) { s.Company.clear(); }); });
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(QStringLiteral("0003"));
        const QString text = printToPdf(printer, "ticket-company.pdf");
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The default name appears only when Company is unset or blank, never next to a set name.
        QCOMPARE(text.contains(QStringLiteral("Lumora")), shown == QStringLiteral("Lumora"));
    }

    // The ticket shows the weight as it was taken: DecDigit is the least
    // number of decimals, never fewer than the stored value has.
    void ticketDecimals_data() {
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("decDigit");
        QTest::addColumn<bool>("indonesian");
        QTest::addColumn<QString>("shown");
        // Each weight has an expected text for each DecDigit.
        const struct {
            double weight;
            // Indexed by DecDigit. For example, 123.5 shows "123.5" at 0 and 1 but "123.50" at 2,
            // and 1000 shows "1,000" at 0.
            const char* shown[3]; // DecDigit 0, 1, 2
        } cases[] = {{123.5, {"123.5", "123.5", "123.50"}},
                     {1234.5, {"1,234.5", "1,234.5", "1,234.50"}},
                     {0.25, {"0.25", "0.25", "0.25"}},
                     {1000, {"1,000", "1,000.0", "1,000.00"}}};
        for (const auto& c : cases) {
            for (int digits = 0; digits < 3; ++digits)
                QTest::addRow("%g at %d", c.weight, digits)
                    << c.weight << digits << false << QString::fromLatin1(c.shown[digits]);
        }
        // The Indonesian locale swaps the separators, so 1234.5 at DecDigit 0 prints as "1.234,5".
        QTest::newRow("regional separator") << 1234.5 << 0 << true << QStringLiteral("1.234,5");
    }

    void ticketDecimals() {
        QFETCH(double, weight);
        QFETCH(int, decDigit);
        QFETCH(bool, indonesian);
        QFETCH(QString, shown);
        // Static, so each data row gets its own ticket number: the first is "0" + 100 = "0100".
        // Rows then never clash in the shared database.
        static int next = 100;
        const QString recNo = QStringLiteral("0%1").arg(next++);
        // On a day that no other test's range covers, so these weighings stay out of the other
        // reports.
        QVERIFY(station->insert({{recNo, QStringLiteral("Pupuk"), weight,
                                  QStringLiteral("2012-01-02 08:00:00"), QStringLiteral("Ani")}}));
        if (indonesian)
            QLocale::setDefault(QLocale(QLocale::Indonesian, QLocale::Indonesia));
        station->settings.update([decDigit](AppSettingsRecord& s) { s.DecDigit = decDigit; });
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(recNo);
        const QString text = printToPdf(printer, "ticket-decimals.pdf");
        // The default locale is restored before the check, so a failed compare cannot leave
        // Indonesian on for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(text.contains(QStringLiteral("Berat : %1 kg").arg(shown)), qPrintable(text));
    }

    // Long and unicode product names over many pages: every name whole on
    // its heading and its subtotal, headings repeated on the pages that go on
    // with a day or a product, and the totals those of the database.
    void longReportAgainstDatabase() {
        // Two long names that differ only at their end, one in mixed scripts, and one short name.
        // Wrapping or cutting a name would show in the headings and subtotals.
        const QStringList products{
            QStringLiteral("Pupuk NPK Mutiara 16-16-16 karung lima puluh kilogram kemasan baru"),
            QStringLiteral("Pupuk NPK Mutiara 16-16-16 karung lima puluh kilogram kemasan lama"),
            QStringLiteral("Kédelai impor kuning № 2 «pilihan» ёлка 大豆 kualitas ekspor"),
            QStringLiteral("Beras")};
        QList<Weighing> rows;
        int n = 0;
        for (int day = 1; day <= 2; ++day) {
            for (int p = 0; p < products.size(); ++p) {
                // 70 rows per day for the first product and 9 for each other: 2 × (70 + 27) = 194
                // rows.
                const int count = p == 0 ? 70 : 9; // the first product runs over a page
                // The weights vary in quarters and thousandths. For example, n = 4 gives 10 + 1.0
                // + 0.001 = 11.001, so sums need three decimals.
                for (int i = 0; i < count; ++i, ++n)
                    rows << Weighing{QStringLiteral("L%1").arg(n, 4, 10, QLatin1Char('0')),
                                     products[p], 10 + (n % 7) * 0.25 + (n % 3) * 0.001,
                                     QStringLiteral("2013-05-0%1 %2:%3:00")
                                         .arg(day)
                                         .arg(6 + p * 2)
                                         .arg(i % 60, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("Ani")};
            }
        }
        QVERIFY(station->insert(rows));
        // DecDigit 3 keeps the thousandths in every subtotal and total.
        station->settings.update([](AppSettingsRecord& s) { s.DecDigit = 3; });
        frmPrintReport printer(&station->settings, nullptr, station->database());
        selectRange(printer, "rptDByProd.rpt", QDate(2013, 5, 1), QDate(2013, 5, 2), QString());
        QVERIFY(printer.PrintReport(frmPrintReport::ToScreen));
        const Report::Document& document = printer.previews().first()->document();
        QVERIFY(document.pageCount() >= 4);
        QStringList pageTexts;
        for (int page = 0; page < document.pageCount(); ++page) {
            QStringList texts;
            for (const Report::DrawItem& item : document.page(page)) {
                texts << item.text;
                // Pages are A4 in millimetres with a 15 mm margin. The 1e-6 allows for rounding in
                // the layout.
                QVERIFY(item.rect.bottom() <= 297 - 15 + 1e-6);
                QVERIFY(item.rect.right() <= 210 - 15 + 1e-6);
            }
            // Each page carries its page number and the page count.
            QVERIFY(texts.contains(
                QStringLiteral("Halaman %1 dari %2").arg(page + 1).arg(document.pageCount())));
            pageTexts << texts.join(QLatin1Char(' '));
        }
        const QString all = pageTexts.join(QLatin1Char(' '));
        // A page that starts inside a product repeats the day and the product.
        int continued = 0;
        for (int page = 1; page < pageTexts.size(); ++page) {
            if (pageTexts[page].contains(QStringLiteral("(lanjutan)"))) {
                ++continued;
                // A continued page repeats the day heading and the product heading.
                QVERIFY2(pageTexts[page].contains(QStringLiteral("Tanggal 5/")) &&
                             pageTexts[page].contains(QStringLiteral("Barang: ")),
                         qPrintable(pageTexts[page]));
            }
        }
        // At least two continued pages, since the 70-row product runs over a page on each of the
        // two days.
        QVERIFY(continued >= 2);

        // A connection of its own reads the same table, so the expected totals come from the
        // database and not from the report code.
        const Connection connection = OpenTestConnection();
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(QStringLiteral(
            "SELECT substr(DT, 1, 10), ProdCode, COUNT(*), SUM(Weight) FROM tblTransactions "
            "WHERE DT >= '2013-05-01' AND DT < '2013-05-03' GROUP BY 1, 2")));
        int groups = 0;
        while (query.next()) {
            ++groups;
            // Formatted with the default locale and three decimals, the same way the report prints
            // its sums.
            const QString subtotal =
                QStringLiteral("Subtotal %1: %2 penimbangan %3")
                    .arg(query.value(1).toString(), query.value(2).toString(),
                         QLocale().toString(query.value(3).toDouble(), 'f', 3));
            QVERIFY2(all.contains(subtotal), qPrintable(subtotal));
            QVERIFY(all.contains(QStringLiteral("Barang: ") + query.value(1).toString()));
        }
        // 2 days × 4 products = 8 groups.
        QCOMPARE(groups, 8);
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), SUM(Weight) FROM tblTransactions "
                                          "WHERE DT >= '2013-05-01' AND DT < '2013-05-03'")));
        QVERIFY(query.next());
        const QString total = QStringLiteral("Total Keseluruhan: %1 penimbangan %2 kg")
                                  .arg(query.value(0).toString(),
                                       QLocale().toString(query.value(1).toDouble(), 'f', 3));
        QVERIFY2(all.contains(total), qPrintable(total));
        // Closes the preview opened by the print, so it does not stay open for the later tests.
        printer.CloseReport();
    }

    void dailyReport() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // The range covers three sample days with 4 weighings: 12.00 + 7.25 + 8.00 = 27.25.
        selectRange(printer, "rptDaily.rpt", QDate(2009, 3, 5), QDate(2009, 3, 7), QString());
        const QString text = printToPdf(printer, "daily.pdf");
        for (const char* expected :
             {"REKAPITULASI PENIMBANGAN HARIAN", "Periode: 3/5/2009 s/d 3/7/2009", "Barang: semua",
              "3/5/2009 1 12.00", "3/6/2009 1 7.25", "3/7/2009 2 8.00",
              "Total Keseluruhan 4 27.25 kg"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        // Days just outside the range must not appear.
        QVERIFY(!text.contains(QStringLiteral("3/4/2009 ")));
        QVERIFY(!text.contains(QStringLiteral("3/8/2009 ")));
        // The footer names the build that printed it: the version and the start
        // of the SHA-256 of the running executable.
        QFile executable(QCoreApplication::applicationFilePath());
        QVERIFY(executable.open(QIODevice::ReadOnly));
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(executable.readAll(), QCryptographicHash::Sha256).toHex());
        // The program name and version, followed by the first eight hex digits of the hash.
        const QString build = QStringLiteral("Brevan %1 (%2)").arg(ProgramVersion(), hash.left(8));
        QVERIFY2(text.contains(build), qPrintable(build + QStringLiteral("\n") + text));
    }

    void productReport() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // One day earlier than the daily test adds one 10.50 weighing: 5 weighings, 27.25 + 10.50
        // = 37.75.
        selectRange(printer, "rptDByProd.rpt", QDate(2009, 3, 4), QDate(2009, 3, 7), QString());
        const QString text = printToPdf(printer, "byprod.pdf");
        for (const char* expected :
             {"LAPORAN PENIMBANGAN HARIAN (BARANG)", "Tanggal 3/7/2009", "Barang: A01",
              "0004 11:59:59 PM Ani 3.00", "Subtotal A01: 1 penimbangan 3.00", "Barang: B02",
              "0006 8:00:00 AM Budi 5.00", "Total 3/7/2009: 2 penimbangan 8.00",
              "Total 3/4/2009: 1 penimbangan 10.50", "Total Keseluruhan: 5 penimbangan 37.75 kg"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        // Within the day, the products come in order: A01 before B02.
        const int day7 = text.indexOf(QStringLiteral("Tanggal 3/7/2009"));
        QVERIFY(text.indexOf(QStringLiteral("Barang: A01"), day7) <
                text.indexOf(QStringLiteral("Barang: B02"), day7));
    }

    // A sum shows as many decimals as the most precise weight it adds (at
    // least DecDigit), and a row keeps the ticket's rule: at DecDigit 0 a
    // 123.5 kg weighing is 123.5 in its row, its subtotal and every total.
    void totalsAsPreciseAsRows_data() {
        QTest::addColumn<QList<double>>("weights");
        QTest::addColumn<int>("decDigit");
        QTest::addColumn<QStringList>("rows"); // as the per-product report shows them
        QTest::addColumn<QString>("sum");
        // At DecDigit 0, a weight with one decimal keeps it in its row and in every total.
        QTest::newRow("one half") << QList<double>{123.5} << 0 << QStringList{"123.5"} << "123.5";
        QTest::newRow("half and quarter")
            << QList<double>{123.5, 0.25} << 0 << QStringList{"123.5", "0.25"} << "123.75";
        QTest::newRow("whole weights stay whole")
            << QList<double>{10, 20} << 0 << QStringList{"10", "20"} << "30";
        QTest::newRow("no binary noise")
            << QList<double>{0.1, 0.2} << 0 << QStringList{"0.1", "0.2"} << "0.3";
        QTest::newRow("DecDigit above the rows")
            << QList<double>{123.5} << 2 << QStringList{"123.50"} << "123.50";
    }
    void totalsAsPreciseAsRows() {
        QFETCH(QList<double>, weights);
        QFETCH(int, decDigit);
        QFETCH(QStringList, rows);
        QFETCH(QString, sum);
        // Each case on a day of its own.
        static int day = 0;
        const QDate date(2014, 2, ++day);
        QList<Weighing> stored;
        for (int i = 0; i < weights.size(); ++i)
            stored << Weighing{
                QStringLiteral("%1").arg(2000 + day * 10 + i), QStringLiteral("Garam"), weights[i],
                date.toString(QStringLiteral("yyyy-MM-dd 08:00:00")), QStringLiteral("Ani")};
        QVERIFY(station->insert(stored));
        station->settings.update([decDigit](AppSettingsRecord& s) { s.DecDigit = decDigit; });
        const QString dateText = LocaleText::shortDateFullYear(date);
        const QString count = QString::number(weights.size());

        frmPrintReport daily(&station->settings, nullptr, station->database());
        selectRange(daily, "rptDaily.rpt", date, date, QString());
        // In the daily recap, the day's line and the grand total both show the count and the sum.
        const QString recap = printToPdf(daily, "precise-daily.pdf");
        for (const QString& expected :
             {QStringLiteral("%1 %2 %3").arg(dateText, count, sum),
              QStringLiteral("Total Keseluruhan %1 %2 kg").arg(count, sum)})
            QVERIFY2(holdsWhole(recap, expected),
                     qPrintable(expected + QStringLiteral("\n") + recap));

        // In the per-product report, each row and the subtotal, day total and grand total all hold
        // the same precision.
        frmPrintReport byProduct(&station->settings, nullptr, station->database());
        selectRange(byProduct, "rptDByProd.rpt", date, date, QString());
        const QString text = printToPdf(byProduct, "precise-byprod.pdf");
        QStringList expected;
        for (int i = 0; i < rows.size(); ++i)
            expected
                << QStringLiteral("%1 8:00:00 AM Ani %2").arg(2000 + day * 10 + i).arg(rows[i]);
        expected << QStringLiteral("Subtotal Garam: %1 penimbangan %2").arg(count, sum)
                 << QStringLiteral("Total %1: %2 penimbangan %3").arg(dateText, count, sum)
                 << QStringLiteral("Total Keseluruhan: %1 penimbangan %2 kg").arg(count, sum);
        for (const QString& line : expected)
            QVERIFY2(holdsWhole(text, line), qPrintable(line + QStringLiteral("\n") + text));
    }

    // Weighings of one moment come in ticket-number order, as numbers.
    void ticketsInNumberOrder() {
        // At the same moment, text order would put "10001" first, but number order puts 8888
        // first.
        QVERIFY(station->insert({{"10001", "Jagung", 2, "2015-06-01 08:00:00", "Ani"},
                                 {"8888", "Jagung", 1, "2015-06-01 08:00:00", "Ani"}}));
        frmPrintReport printer(&station->settings, nullptr, station->database());
        selectRange(printer, "rptDByProd.rpt", QDate(2015, 6, 1), QDate(2015, 6, 1), QString());
        const QString text = printToPdf(printer, "number-order.pdf");
        const qsizetype first = text.indexOf(QStringLiteral("8888 8:00:00 AM"));
        QVERIFY2(first >= 0, qPrintable(text));
        QVERIFY2(first < text.indexOf(QStringLiteral("10001 8:00:00 AM")), qPrintable(text));
    }

    void productFilter() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // Only sample product B02 passes the filter: 2 weighings, 12.25 kg.
        selectRange(printer, "rptDaily.rpt", QDate(2009, 3, 1), QDate(2009, 3, 31),
                    QStringLiteral("B02"));
        const QString text = printToPdf(printer, "filter.pdf");
        QVERIFY2(text.contains(QStringLiteral("Barang: B02")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Total Keseluruhan 2 12.25 kg")), qPrintable(text));
    }

    void emptyPeriod() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // A month with no weighings still prints the report, with the empty line and a zero total.
        selectRange(printer, "rptDByProd.rpt", QDate(2010, 1, 1), QDate(2010, 1, 31), QString());
        const QString text = printToPdf(printer, "empty.pdf");
        QVERIFY2(text.contains(QStringLiteral("Tidak ada penimbangan pada periode ini.")),
                 qPrintable(text));
        // Zero takes the two decimals set in init.
        QVERIFY2(text.contains(QStringLiteral("Total Keseluruhan: 0 penimbangan 0.00 kg")),
                 qPrintable(text));
    }

    // Many rows flow over pages, each with its column heads and number.
    void pagesFlow() {
        QList<Weighing> many;
        // 120 rows on one day. The tickets run from 9000 to 9119, and the minutes wrap every 60
        // rows.
        for (int i = 0; i < 120; ++i)
            many << Weighing{
                QStringLiteral("9%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("C03"), 1,
                QStringLiteral("2011-02-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                QStringLiteral("Ani")};
        QVERIFY(station->insert(many));
        frmPrintReport printer(&station->settings, nullptr, station->database());
        selectRange(printer, "rptDByProd.rpt", QDate(2011, 2, 1), QDate(2011, 2, 1), QString());
        QVERIFY(printer.PrintReport(frmPrintReport::ToScreen));
        QCOMPARE(printer.previews().size(), 1);
        const Report::Document& document = printer.previews().first()->document();
        // 120 rows need at least three pages.
        QVERIFY(document.pageCount() >= 3);
        for (int page = 0; page < document.pageCount(); ++page) {
            QStringList texts;
            for (const Report::DrawItem& item : document.page(page))
                texts << item.text;
            // The column heads repeat on every page.
            QVERIFY(texts.contains(QStringLiteral("No. Tiket")));
            QVERIFY(texts.contains(
                QStringLiteral("Halaman %1 dari %2").arg(page + 1).arg(document.pageCount())));
            for (const Report::DrawItem& item : document.page(page)) {
                QVERIFY(item.rect.bottom() <= 297 - 15 + 1e-6);
                // Nothing is drawn into the top or bottom margin of 15 mm.
                QVERIFY(item.rect.top() >= 15 - 1e-6);
            }
        }
        // Closes the preview this print opened.
        printer.CloseReport();
    }

    // A long report: first and last page, a typed page number, the zoom, and
    // printing only the pages chosen in the print dialog.
    void previewOfALongReport() {
        frmPrintReport printer(&station->settings, nullptr, station->database());
        // Uses the weighings that longReportAgainstDatabase inserted. The slots run in order, so
        // those rows are already there.
        selectRange(printer, "rptDByProd.rpt", QDate(2013, 5, 1), QDate(2013, 5, 2), QString());
        QVERIFY(printer.PrintReport(frmPrintReport::ToScreen));
        ReportPreview* preview = printer.previews().first();
        const int pages = preview->pageCount();
        QVERIFY(pages >= 4);
        // The label gives the page count after the page box.
        QCOMPARE(control<QLabel>(preview, "lblPage")->text(), QStringLiteral("dari %1").arg(pages));
        // On the first page, the first-page button is disabled.
        QVERIFY(!control<QPushButton>(preview, "cmdFirstPage")->isEnabled());
        control<QPushButton>(preview, "cmdLastPage")->click();
        QCOMPARE(preview->currentPage(), pages - 1);
        // The page box counts from 1 and currentPage from 0, so the last page shows as the page
        // count.
        QCOMPARE(control<QSpinBox>(preview, "txtPage")->value(), pages);
        QVERIFY(!control<QPushButton>(preview, "cmdLastPage")->isEnabled() &&
                !control<QPushButton>(preview, "cmdNextPage")->isEnabled());
        // Typing 2 in the page box goes to page index 1.
        control<QSpinBox>(preview, "txtPage")->setValue(2);
        QCOMPARE(preview->currentPage(), 1);
        control<QPushButton>(preview, "cmdFirstPage")->click();
        QCOMPARE(preview->currentPage(), 0);
        QCOMPARE(control<QSpinBox>(preview, "txtPage")->value(), 1);

        // Page width fills the view's width; a whole page fits its height.
        const double width = control<ReportPageView>(preview, "viewPage")->pixelsPerMm();
        // Index 1 fits the whole page, so its scale is at most that of the full width, and 297 mm
        // must fit in the viewport's height.
        control<QComboBox>(preview, "cmbZoom")->setCurrentIndex(1);
        QVERIFY(control<ReportPageView>(preview, "viewPage")->pixelsPerMm() <= width);
        QVERIFY(control<ReportPageView>(preview, "viewPage")->pixelsPerMm() * 297 <=
                control<QScrollArea>(preview, "scrollPage")->viewport()->height());
        // Back to page width, so the print below does not depend on the zoom.
        control<QComboBox>(preview, "cmbZoom")->setCurrentIndex(0);

        const QString path = pdfPath("pages-2-3.pdf");
        ReportOutput::setPrinterPdfTarget(path);
        // The dialog opens on the whole document, 1 to the page count, and the callback narrows it
        // to pages 2 and 3.
        answerPrintDialog([pages](QPrintDialog* dialog) {
            QCOMPARE(dialog->printer()->fromPage(), 1);
            QCOMPARE(dialog->printer()->toPage(), pages);
            auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
            auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
            auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
            QVERIFY(range && from && to);
            range->setChecked(true);
            from->setValue(2);
            to->setValue(3);
        });
        const bool printed = preview->printDocument();
        // The target is cleared before the check, so a failure cannot leave it set for later
        // prints.
        ReportOutput::setPrinterPdfTarget(QString());
        QVERIFY(printed);
        const QString text = pdfText(path);
        // Only pages 2 and 3 may appear in the PDF.
        for (int page = 1; page <= pages; ++page)
            QCOMPARE(text.contains(QStringLiteral("Halaman %1 dari %2").arg(page).arg(pages)),
                     page == 2 || page == 3);
        printer.CloseReport();
    }

    // Destination 0: a preview window owned by the printer, which can save
    // the report as PDF; closing the printer closes it and says Closed once.
    void previewAndClose() {
        // The printer gets a widget as its parent but is no widget itself. The holder's destructor
        // cleans up the printer if the test fails early.
        QWidget holder;
        auto* printer = new frmPrintReport(&station->settings, &holder, station->database());
        QSignalSpy closed(printer, &frmPrintReport::Closed);
        printer->setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer->AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("True"));
        printer->TicketSelectExpert(QStringLiteral("0002"));
        QVERIFY(printer->PrintReport(frmPrintReport::ToScreen));
        // Each print opens a preview of its own, so two prints give two.
        QVERIFY(printer->PrintReport(frmPrintReport::ToScreen));
        QCOMPARE(printer->previews().size(), 2);
        ReportPreview* preview = printer->previews().first();
        QVERIFY(preview->isVisible());
        QVERIFY(preview->isWindow());
        QVERIFY(!preview->isModal());
        // The printer is a QObject without a window; only its previews are shown.
        QVERIFY(!printer->isWidgetType()); // never on screen itself
        QCOMPARE(preview->findChild<QPushButton*>(QStringLiteral("cmdSavePdf"))->text(),
                 QStringLiteral("Simpan &PDF"));
        QCOMPARE(preview->findChild<QPushButton*>(QStringLiteral("cmdPrintPreview"))->text(),
                 QStringLiteral("&Cetak"));
        QCOMPARE(control<QLabel>(preview, "lblPage")->text(), QStringLiteral("dari 1"));
        QVERIFY(preview->saveAsPdf(pdfPath("preview.pdf")));
        const QString text = pdfText(pdfPath("preview.pdf"));
        QVERIFY2(text.contains(QStringLiteral("No. Tiket : 0002")) &&
                     text.contains(QStringLiteral("DUPLIKAT")),
                 qPrintable(text));
        // The print button opens the print dialog; cancelled, nothing prints.
        ReportOutput::setPrinterPdfTarget(pdfPath("preview-print.pdf"));
        QSignalSpy printed(preview, &ReportPreview::printed);
        // A cancelled dialog prints nothing and creates no file.
        answerPrintDialog({}, false);
        QVERIFY(!preview->printDocument());
        QVERIFY(!QFile::exists(pdfPath("preview-print.pdf")));
        answerPrintDialog();
        QVERIFY(preview->printDocument());
        ReportOutput::setPrinterPdfTarget(QString());
        // printed fires only for the print whose dialog was accepted.
        QCOMPARE(printed.count(), 1);
        QVERIFY(pdfText(pdfPath("preview-print.pdf")).contains(QStringLiteral("0002")));

        QPointer<ReportPreview> watched(preview);
        QPointer<frmPrintReport> alive(printer);
        printer->CloseReport();
        // A second CloseReport does nothing more, so Closed is counted only once.
        printer->CloseReport();
        QCOMPARE(closed.count(), 1);
        // The printer deletes itself later, and its previews go with it.
        QTRY_VERIFY(!alive);
        QTRY_VERIFY(!watched);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // A report that runs past the progress delay (here none) shows its
    // progress; "Batal" stops it while it reads the rows or while it lays
    // them out: no preview, no message, and the printer prints again after.
    void cancelProgress_data() {
        QTest::addColumn<QString>("stage");
        QTest::newRow("reading") << QStringLiteral("dibaca");
        QTest::newRow("laying out") << QStringLiteral("disusun");
    }

    void cancelProgress() {
        QFETCH(QString, stage);
        const QDate day(2015, 6, 1);
        // The rows are inserted once and reused by both data rows.
        if (!manyInserted) {
            // Enough rows for each stage to report its progress twice.
            QList<Weighing> rows;
            // 2 × ProgressRows rows, so each stage passes its progress step twice.
            for (int i = 0; i < 2 * ProgressRows; ++i)
                rows << Weighing{QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                 QStringLiteral("C%1").arg(i % 3), 10,
                                 StoredDateTimeText(QDateTime(day, QTime(6, 0)).addSecs(i)),
                                 QStringLiteral("Ani")};
            QVERIFY(station->insert(rows));
            manyInserted = true;
        }
        // Delay 0 shows the progress dialog at once. The guard sets it back to -1 even when a
        // check fails.
        PrintProgress::setDelay(0);
        const auto restoreDelay = qScopeGuard([] { PrintProgress::setDelay(-1); });
        frmPrintReport printer(&station->settings, nullptr, station->database());
        selectRange(printer, "rptDByProd.rpt", day, day, QString());

        // Presses "Batal" once the dialog tells of that stage.
        QString pressed;
        QTimer operatorHand;
        // Interval 0 fires whenever events are processed. The print must let events run while the
        // dialog shows, or the button is never pressed.
        operatorHand.setInterval(0);
        connect(&operatorHand, &QTimer::timeout, this, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(window);
                // Skips every window that is not the visible progress dialog, or that does not yet
                // show the stage being tested.
                if (!dialog || dialog->objectName() != QLatin1String("dlgReportProgress") ||
                    !dialog->isVisible() || !dialog->labelText().contains(stage))
                    continue;
                for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                    if (button->text() == QLatin1String("Batal")) {
                        pressed = dialog->labelText();
                        // Stopped before the click, so the button is pressed only once.
                        operatorHand.stop();
                        button->click();
                    }
                }
            }
        });
        operatorHand.start();
        // The cancelled print returns false, without a preview or a message box.
        QVERIFY(!printer.PrintReport(frmPrintReport::ToScreen));
        QVERIFY2(pressed.contains(stage), qPrintable(pressed));
        QVERIFY(printer.previews().isEmpty());
        QVERIFY(MessageBox::shown().isEmpty());
        // The reason is kept in lastError, though no box was shown.
        QCOMPARE(printer.lastError(), QStringLiteral("Laporan dibatalkan."));
        // No progress dialog is left visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog*>(window) || !window->isVisible());

        operatorHand.stop();
        // The template and slots are set again before the same printer prints once more.
        selectRange(printer, "rptDByProd.rpt", day, day, QString());
        QVERIFY(printer.PrintReport(frmPrintReport::ToScreen));
        QCOMPARE(printer.previews().size(), 1);
        printer.CloseReport();
    }

    // Each failure is told once in Indonesian with the caller's advice; no
    // output appears and the same printer prints again afterwards.
    void failures_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("recNo");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("breakDatabase");
        QTest::addColumn<QString>("fragment");

        // A template file that does not exist.
        QTest::newRow("missing template")
            << QStringLiteral("rptNone.rpt") << QString() << QString() << QString() << 0 << false
            << QStringLiteral("tidak ditemukan");
        QTest::newRow("broken template")
            << QStringLiteral("rptBroken.rpt")
            << QStringLiteral("page A4\n[detail]\ntext 0 0 10 5 \"{Nonsense}\"\n") << QString()
            << QString() << 0 << false << QStringLiteral("baris 3");
        // A formula that ends on Or cannot be parsed.
        QTest::newRow("formula error") << QStringLiteral("rptDaily.rpt") << QString() << QString()
                                       << QStringLiteral("{tblTransactions.ProdCode}='A01' Or") << 0
                                       << false << QStringLiteral("Rumus pemilihan data salah");
        // A ticket number not in the database, sent to destination 1.
        QTest::newRow("ticket not found")
            << QStringLiteral("rptTicket.rpt") << QString() << QStringLiteral("9999") << QString()
            << 1 << false << QStringLiteral("tidak ada di database");
        // 7 is no known destination, and the message names it.
        QTest::newRow("unknown destination")
            << QStringLiteral("rptDaily.rpt") << QString() << QString() << QString() << 7 << false
            << QStringLiteral("Tujuan cetak 7");
        // The database file is moved away for this print only.
        QTest::newRow("database missing")
            << QStringLiteral("rptDaily.rpt") << QString() << QString() << QString() << 0 << true
            << QStringLiteral("tidak dapat membuka database");
    }

    void failures() {
        QFETCH(QString, report);
        QFETCH(QString, templateText);
        QFETCH(QString, recNo);
        QFETCH(QString, filter);
        QFETCH(int, destination);
        QFETCH(bool, breakDatabase);
        QFETCH(QString, fragment);
        if (!templateText.isEmpty()) {
            // QFile closes at the end of this block, so the text is on disk before the print reads
            // it.
            QFile file(station->reportPath(report));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(templateText.toUtf8());
        }
        // The file is renamed back right after the print, before the checks, so a failed check
        // cannot leave the database missing.
        const QString moved = station->databasePath() + QStringLiteral(".away");
        if (breakDatabase)
            QVERIFY(QFile::rename(station->databasePath(), moved));

        frmPrintReport printer(&station->settings, nullptr, station->database());
        // Text placed at the end of every failure message.
        printer.setFailureAdvice(QStringLiteral("Saran untuk operator."));
        printer.setReportName(station->reportPath(report));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        if (!recNo.isEmpty())
            printer.TicketSelectExpert(recNo);
        else
            printer.SelectExpert(QDate(2009, 3, 5), QDate(2009, 3, 7), filter);
        // A PDF target is set, so output sent to the printer by mistake would leave this file
        // behind.
        ReportOutput::setPrinterPdfTarget(pdfPath("never.pdf"));
        const bool printed = printer.PrintReport(ReportDestination(destination));
        ReportOutput::setPrinterPdfTarget(QString());
        if (breakDatabase)
            QVERIFY(QFile::rename(moved, station->databasePath()));

        QVERIFY(!printed);
        QVERIFY(printer.previews().isEmpty());
        QVERIFY(!QFile::exists(pdfPath("never.pdf")));
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QVERIFY2(box.text.contains(fragment), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QStringLiteral("Saran untuk operator.")));
        QCOMPARE(box.title, QStringLiteral("Cetak Laporan"));
        // The message must not show the database password.
        QVERIFY(!box.text.contains(DefaultDatabasePassword));
        QCOMPARE(printer.lastError().isEmpty(), false);

        // The printer goes on working.
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(QStringLiteral("0001"));
        QVERIFY(printer.PrintReport(frmPrintReport::ToScreen));
        QVERIFY(printer.lastError().isEmpty());
        QCOMPARE(MessageBox::shown().size(), 1);
    }

    // Without a printer the operator is told so, and nothing is lost.
    void noPrinter() {
        // Skipped where a default printer exists, since the print would reach it.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer; the test would print on it");
        frmPrintReport printer(&station->settings, nullptr, station->database());
        printer.setReportName(station->reportPath(QStringLiteral("rptTicket.rpt")));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(QStringLiteral("0001"));
        // No PDF target is set here, so printing to a printer fails and says so once.
        QVERIFY(!printer.PrintReport(frmPrintReport::ToPrinter));
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(MessageBox::shown().first().text.contains(QStringLiteral("Tidak ada printer")));
    }
};

// Creates the application object and runs the slots in declaration order. The moc include is
// needed for the Q_OBJECT class in this .cpp file.
QTEST_MAIN(TestReportPrinter)
#include "tst_reportprinter.moc"
