// The reports window: its opening state, what a print hands to its printer,
// the product filter with a quote, the history of deletions and reprints,
// and the close sequence.

#include "Controls.h"
#include "ReadBack.h"
#include "ReportStation.h"
#include "TestStation.h"
#include "core/Clock.h"
#include "ledger/Ledger.h"
#include "reports/ReportPreview.h"
#include "reports/ReportPrinter.h"
#include "reports/frmPrintReport.h"
#include "reports/frmReports.h"
#include "weighing/Operations.h"
#include "widgets/TestSeams.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

// Qt Test fixture for frmReports. One ReportStation and one shared ReportPrinter live for the
// whole run. Each test function builds its own window over them, so the data and history that
// initTestCase puts in the database are seen by every test.
class TestFrmReports : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase. Every window here takes its folder
    // and database from it.
    ReportStation* station = nullptr;
    // Built from the station's folder, settings and database, so it is created after the station
    // and deleted before it.
    ReportPrinter* printer = nullptr; // the station's, as main() makes it
    // The moment the clock is fixed to. The date edits open on its date, which is why
    // printParameters expects the same day in both date slots and in both bounds of the formula.
    const QDateTime now{QDate(2009, 3, 7), QTime(14, 5, 9)};

    // Every text of the report the window's printer showed last.
    static QStringList shownTexts(frmReports& window) {
        // Gives an empty list when no print has made a printer or a preview yet, so callers can
        // use contains() directly.
        QStringList texts;
        if (!window.reportPrinter() || window.reportPrinter()->previews().isEmpty())
            return texts;
        // Only the newest preview is read, so after several prints in one window the texts are
        // those of the last print.
        const Report::Document& document = window.reportPrinter()->previews().last()->document();
        // The texts of all pages are gathered into one list in page order, with no marker between
        // pages.
        for (int page = 0; page < document.pageCount(); ++page) {
            for (const Report::DrawItem& item : document.page(page))
                texts << item.text;
        }
        return texts;
    }

    // The history's fixture: a deletion with a reason and a reprint inside
    // 6 to 7 March 2009, a first print that is no reprint, and a deletion
    // on another day.
    void makeHistory() {
        // Two more weighings give the two deletions below rows to remove.
        QVERIFY(station->insert({{"0009", "C03", 1234.5, "2009-03-06 07:00:00", "Ani"},
                                 {"0010", "C03", 8, "2009-03-06 07:30:00", "Ani"}}));
        // The station name set here shows in each history line after the operator, as the history
        // expectations show.
        SetTestStationName(QStringLiteral("Timbangan 2"));
        // Each ledger action takes its time from the clock, so the clock is moved just before each
        // one.
        const auto at = [](int day, int hour, int minute) {
            Clock::set(QDateTime(QDate(2009, 3, day), QTime(hour, minute)));
        };
        at(6, 10, 15);
        // A deletion with a reason and a unit, inside the history range. Its row data and reason
        // must appear in the report.
        QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0009"), QStringLiteral("Sari"),
                               QStringLiteral("salah pilih barang"), QStringLiteral("kg")));
        at(6, 11, 0);
        // The first print of ticket 0006, inside the range. It is no reprint, so the history
        // report must leave it out.
        QVERIFY(
            RecordPrintedTicket(TestDatabase(), QStringLiteral("0006"), QStringLiteral("Budi")));
        at(7, 8, 30);
        // Printing the same ticket again counts as a reprint and must show with its operator.
        QVERIFY(RecordPrintedTicket(TestDatabase(), QStringLiteral("0006"), QStringLiteral("Ani")));
        // A later day, outside every history range tested, so ticket 0010 must never appear.
        at(9, 9, 0);
        QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0010"), QStringLiteral("Sari")));
    }

private slots:
    void initTestCase() {
        // US English makes dates month/day/year and puts commas in thousands, which the expected
        // texts rely on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Messages are collected for the MessageBox::shown() checks instead of waiting for an
        // operator.
        MessageBox::setTestMode(true);
        Clock::set(now);
        station = new ReportStation;
        // Stops the setup if building the station recorded a test failure.
        QVERIFY(!QTest::currentTestFailed());
        printer = new ReportPrinter(station->folder(), station->settings, station->database());
        QVERIFY(station->insert(SampleWeighings));
        makeHistory();
        // A failed QVERIFY inside makeHistory only returns from makeHistory, so its failure is
        // picked up here.
        QVERIFY(!QTest::currentTestFailed());
        // makeHistory left the clock on its last entry; the tests expect the fixed moment again.
        Clock::set(now);
    }
    void cleanupTestCase() {
        // Deleted in reverse order of creation: the printer was built from the station's parts.
        delete printer;
        delete station;
        // Clock::reset() releases the fixed time so nothing after the tests keeps it.
        Clock::reset();
    }
    // Clears the recorded messages so each test's emptiness checks see only its own boxes.
    void init() { MessageBox::clearShown(); }

    void openingState() {
        frmReports window(station->folder(), nullptr, station->database(), *printer);
        // The window deletes itself on close, as the closing test shows. A stack object must not
        // do that, so the flag is cleared here.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.windowTitle(), QStringLiteral("Laporan"));
        // The size is given in twips and converted by twips(), the same way as every control rect
        // below.
        QCOMPARE(window.size(), QSize(twips(7380), twips(2745)));
        // Three reports, at indexes 0 to 2. The template tests below use indexes 0 and 1, and the
        // history report uses 2.
        QCOMPARE(control<QComboBox>(&window, "cmbReports")->count(), 3);
        QCOMPARE(control<QComboBox>(&window, "cmbReports")->itemText(0),
                 QStringLiteral("Rekapitulasi penimbangan harian"));
        QCOMPARE(control<QComboBox>(&window, "cmbReports")->itemText(1),
                 QStringLiteral("Laporan penimbangan harian (Barang)"));
        QCOMPARE(control<QComboBox>(&window, "cmbReports")->itemText(2),
                 QStringLiteral("Riwayat (hapus dan cetak ulang)"));
        QCOMPARE(control<QComboBox>(&window, "cmbReports")->currentIndex(), 0);
        // The list is not editable, so only the listed reports can be chosen.
        QVERIFY(!control<QComboBox>(&window, "cmbReports")->isEditable());
        QCOMPARE(control<QDateEdit>(&window, "dtStart")->date(), now.date());
        QCOMPARE(control<QDateEdit>(&window, "dtEnd")->date(), now.date());
        QVERIFY(control<QLineEdit>(&window, "txtProduct")->text().isEmpty());
        // There is no printer until the first print makes one.
        QVERIFY(!window.reportPrinter());

        // Names, texts and places of the controls.
        const struct {
            // Looked up with findChild, so it must match the control's objectName.
            const char* name;
            // A null text means that only the geometry is compared.
            const char* text;
            // The expected geometry, relative to the control's parent.
            QRect rect;
        } controls[] = {
            {"GroupBox1", "Cetak Laporan", twipsRect(120, 120, 7095, 1935)},
            {"Label3", "Laporan : ", twipsRect(240, 300, 1095, 375)},
            {"cmbReports", nullptr, twipsRect(1440, 360, 5415, 315)},
            {"Label1", "Dari : ", twipsRect(240, 800, 1095, 375)},
            {"dtStart", nullptr, twipsRect(1440, 840, 1575, 375)},
            {"Label2", "Sampai : ", twipsRect(3120, 840, 735, 375)},
            {"dtEnd", nullptr, twipsRect(3840, 840, 1575, 375)},
            {"Label4", "Filter Barang : ", twipsRect(240, 1260, 1095, 375)},
            {"txtProduct", nullptr, twipsRect(1440, 1320, 5295, 375)},
            {"cmdPrint", "&Cetak", twipsRect(2520, 2160, 1215, 375)},
            {"cmdClose", "&Tutup", twipsRect(3840, 2160, 1215, 375)},
        };
        for (const auto& c : controls) {
            // QVERIFY2 prints the missing name, so a renamed control is easy to trace.
            auto* widget = window.findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(widget, c.name);
            QCOMPARE(widget->geometry(), c.rect);
            if (!c.text)
                continue;
            QString text;
            // A label, button or group box keeps its text in a different property. Any other kind
            // leaves the text empty, and the compare below then fails.
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<QPushButton*>(widget))
                text = button->text();
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                text = group->title();
            QCOMPARE(text, QString::fromUtf8(c.text));
        }
        // The filter box is a child of the group box, not of the window, so its rect is in the
        // group box's coordinates.
        QCOMPARE(control<QLineEdit>(&window, "txtProduct")->parentWidget(),
                 control<QGroupBox>(&window, "GroupBox1"));

        // A program folder that is the root gets no doubled separator.
        frmReports atRoot(QDir::rootPath(), nullptr, station->database(), *printer);
        atRoot.setAttribute(Qt::WA_DeleteOnClose, false);
        // Index 1 is the per-product report, whose template lies under Reports in the program
        // folder.
        QCOMPARE(atRoot.templatePath(1),
                 QDir::rootPath() + QStringLiteral("Reports/rptDByProd.rpt"));
        // An index past the listed reports yields an empty path, not a made-up file name.
        QVERIFY(atRoot.templatePath(3).isEmpty());
    }

    // What a print hands over: the template, the slots and the formula.
    void printParameters_data() {
        // The combo index of the report to print.
        QTest::addColumn<int>("report");
        // The text typed into the filter box, exactly as typed.
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("templateFile");
        // Slot 1 as the printer reports it: name;value; True.
        QTest::addColumn<QString>("filterSlot");
        // Only the end of the formula is compared, because its start depends on how the window
        // builds the date part.
        QTest::addColumn<QString>("formulaEnd");
        QTest::addColumn<QString>("mustShow");

        // Both bounds are the clock's day, because the date edits open on it and the test leaves
        // them there.
        const QString range = QStringLiteral("In DateTime(2009,3,7) To DateTime (2009,3,7)");
        // With no product, the filter slot is empty and the formula stops after the date range.
        QTest::newRow("today, no product")
            << 0 << QString() << QStringLiteral("rptDaily.rpt") << QStringLiteral("pFilter;; True")
            << range << QStringLiteral("Total Keseluruhan");
        // Blanks around the product are trimmed before they reach the slot, the formula and the
        // report text.
        QTest::newRow("product with blanks")
            << 0 << QStringLiteral("  A01  ") << QStringLiteral("rptDaily.rpt")
            << QStringLiteral("pFilter;A01; True")
            << range + QStringLiteral(" And {tblTransactions.ProdCode}='A01'")
            << QStringLiteral("Barang: A01");
        // The slot keeps the single quote as typed, but the formula doubles it. The literal
        // 'A''01' then still ends where it should.
        QTest::newRow("product with a quote")
            << 1 << QStringLiteral("A'01") << QStringLiteral("rptDByProd.rpt")
            << QStringLiteral("pFilter;A'01; True")
            << range + QStringLiteral(" And {tblTransactions.ProdCode}='A''01'")
            << QStringLiteral("Barang: A'01");
    }

    void printParameters() {
        QFETCH(int, report);
        QFETCH(QString, product);
        QFETCH(QString, templateFile);
        QFETCH(QString, filterSlot);
        QFETCH(QString, formulaEnd);
        QFETCH(QString, mustShow);

        frmReports window(station->folder(), nullptr, station->database(), *printer);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // The combo index chooses the template: 0 daily, 1 per product.
        control<QComboBox>(&window, "cmbReports")->setCurrentIndex(report);
        control<QLineEdit>(&window, "txtProduct")->setText(product);
        // A real click, so the button's connection to the print is checked as well.
        QTest::mouseClick(control<QPushButton>(&window, "cmdPrint"), Qt::LeftButton);
        QVERIFY(window.reportPrinter());
        // This local name hides the member: it is the window's frmPrintReport, not the shared
        // ReportPrinter.
        frmPrintReport& printer = *window.reportPrinter();
        QCOMPARE(printer.ReportName(),
                 joinPath(station->folder(), QStringLiteral("Reports/") + templateFile));
        // Slot 0 is unused. The window fills slots 1 to 4: filter, both dates and the ledger's
        // last entry. The printer's fixed parameters follow from slot 5.
        QCOMPARE(printer.parameterText(1), filterSlot);
        // The date has no zero padding and a four-digit year, as a US short date with the full
        // year.
        QCOMPARE(printer.parameterText(2), QStringLiteral("pDate1;3/7/2009; True"));
        QCOMPARE(printer.parameterText(3), QStringLiteral("pDate2;3/7/2009; True"));
        // The ledger's last entry of the last day, with its code.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^pLedgerLast;#\\d+, kode [0-9A-Z]{4}-[0-9A-Z]{4}; True$"))
                     .match(printer.parameterText(4))
                     .hasMatch(),
                 qPrintable(printer.parameterText(4)));
        QCOMPARE(printer.parameterText(5), QStringLiteral("pCompany;Lumora; True"));
        // 4 from the window plus the printer's 4 fixed = 8.
        QCOMPARE(printer.ParameterCount(), 8);
        QVERIFY2(printer.selectionFormula().endsWith(formulaEnd),
                 qPrintable(printer.selectionFormula()));
        // A print that succeeds shows no message box.
        QVERIFY(MessageBox::shown().isEmpty());
        // One print opens exactly one preview.
        QCOMPARE(printer.previews().size(), 1);
        const QStringList texts = shownTexts(window);
        QVERIFY2(texts.contains(mustShow), qPrintable(texts.join(QLatin1Char('|'))));
        // Only the daily template prints the ledger line, so the per-product row skips this check.
        if (templateFile == QLatin1String("rptDaily.rpt"))
            QVERIFY2(
                !texts.filter(QStringLiteral("Buku besar sampai hari terakhir: entri #")).isEmpty(),
                qPrintable(texts.join(QLatin1Char('|'))));
        // Closing does not delete the window, since WA_DeleteOnClose was cleared above.
        window.close();
    }

    // The quote in the typed product must not widen the selection: only the
    // weighing of product A'01 is shown, on the day range that holds it.
    void quotedProductSelectsOnlyIt() {
        frmReports window(station->folder(), nullptr, station->database(), *printer);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        control<QComboBox>(&window, "cmbReports")->setCurrentIndex(1);
        // A month-wide range, so the sample weighing of product A'01 falls inside it.
        control<QDateEdit>(&window, "dtStart")->setDate(QDate(2009, 3, 1));
        control<QDateEdit>(&window, "dtEnd")->setDate(QDate(2009, 3, 31));
        // The second text is made so that, were its quotes not doubled, the condition would hold
        // for every row. The check that 0002 never shows covers that.
        for (const QString& typed : {QStringLiteral("A'01"), QStringLiteral("x' Or 'a'='a")}) {
            control<QLineEdit>(&window, "txtProduct")->setText(typed);
            // Calls the slot directly; the click path is already covered by printParameters.
            window.cmdPrint_Click();
            const QStringList texts = shownTexts(window);
            // Only the real product name matches a stored weighing. The other text must give the
            // empty-report line that names it word for word.
            const bool real = typed == QLatin1String("A'01");
            QCOMPARE(texts.contains(QStringLiteral("0005")), real);
            QVERIFY(!texts.contains(QStringLiteral("0002")));
            QVERIFY(texts.contains(real ? QStringLiteral("Total Keseluruhan: 1 penimbangan")
                                        : QStringLiteral("Tidak ada penimbangan barang %1 pada "
                                                         "periode ini.")
                                              .arg(typed)));
        }
        QVERIFY(MessageBox::shown().isEmpty());
        window.close();
    }

    // The filter box offers the known products, matches a typed product
    // without regard to case and blanks, and the report names the filter.
    void productMatchesLoosely() {
        // The first two names differ only in case and blanks and must count as one product. The
        // third starts with the same word but must stay out of the filter.
        QVERIFY(station->insert({{"0701", "Beras", 20, "2009-03-06 09:00:00", "Ani"},
                                 {"0702", " beras ", 5, "2009-03-06 10:00:00", "Ani"},
                                 {"0703", "Beras merah", 7, "2009-03-06 11:00:00", "Ani"}}));
        frmReports window(station->folder(), nullptr, station->database(), *printer);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // The offered list holds the sample products and the new names. Only containment is
        // checked, not the order or how " beras " is listed.
        const QStringList offered = window.ReadKnownProducts();
        for (const char* product : {"A01", "B02", "Beras", "Beras merah"})
            QVERIFY2(offered.contains(QLatin1String(product)), qPrintable(offered.join('|')));
        // The completer offers these names while the operator types.
        QVERIFY(control<QLineEdit>(&window, "txtProduct")->completer());
        control<QDateEdit>(&window, "dtStart")->setDate(QDate(2009, 3, 1));
        control<QDateEdit>(&window, "dtEnd")->setDate(QDate(2009, 3, 31));
        control<QLineEdit>(&window, "txtProduct")->setText(QStringLiteral("  BERAS "));
        window.cmdPrint_Click();
        // The slot holds the typed text trimmed, with its case kept as typed.
        QCOMPARE(window.reportPrinter()->parameterText(1), QStringLiteral("pFilter;BERAS; True"));
        QStringList texts = shownTexts(window);
        // 20 + 5 = 25.00 kg over 2 weighings. Counting the longer name as well would give 3
        // weighings and 32.00.
        QVERIFY2(texts.contains(QStringLiteral("Barang: BERAS")) &&
                     texts.contains(QStringLiteral("Total Keseluruhan")) &&
                     texts.contains(QStringLiteral("2")) &&
                     texts.contains(QStringLiteral("25.00 kg")),
                 qPrintable(texts.join('|')));

        // A product with no weighings prints the empty-report line, not an error box.
        control<QLineEdit>(&window, "txtProduct")->setText(QStringLiteral("Jagung"));
        window.cmdPrint_Click();
        texts = shownTexts(window);
        QVERIFY2(
            texts.contains(QStringLiteral("Tidak ada penimbangan barang Jagung pada periode ini.")),
            qPrintable(texts.join('|')));
        QVERIFY(MessageBox::shown().isEmpty());
        window.close();
    }

    // The history of the chosen days from the ledger, through the preview
    // into a PDF: the deletion with its row, who and why, the reprint with
    // who; no first print, nothing of other days. An empty range says so.
    void historyReport_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        // Both ends of this range cover the deletion and the reprint, but not the first print or
        // the later deletion. The weight shows with a thousands comma and two decimals.
        QTest::newRow("a deletion and a reprint")
            << QDate(2009, 3, 6) << QDate(2009, 3, 7)
            << QStringList{"RIWAYAT HAPUS DAN CETAK ULANG", "Periode: 3/6/2009 s/d 3/7/2009",
                           "3/6/2009 10:15:00 AM Hapus 0009 C03 1,234.50 kg Sari Timbangan 2 salah "
                           "pilih barang",
                           "3/7/2009 8:30:00 AM Cetak ulang 0006 Ani Timbangan 2", "Jumlah: 2"}
            << QStringList{"0010", "Budi Timbangan", "Tidak ada"};
        // A range before any history gives only the empty-range line, with no zero counts.
        QTest::newRow("nothing in the range")
            << QDate(2009, 3, 1) << QDate(2009, 3, 5)
            << QStringList{"Tidak ada penghapusan atau cetak ulang pada periode ini."}
            << QStringList{"Hapus 0", "Cetak ulang 0"};
    }

    void historyReport() {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        frmReports window(station->folder(), nullptr, station->database(), *printer);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        control<QComboBox>(&window, "cmbReports")->setCurrentIndex(2);
        control<QDateEdit>(&window, "dtStart")->setDate(first);
        control<QDateEdit>(&window, "dtEnd")->setDate(last);
        window.cmdPrint_Click();
        // On failure this shows the first recorded message's text, which usually tells why the
        // print failed.
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
        QVERIFY(window.reportPrinter() && window.reportPrinter()->previews().size() == 1);
        // The preview is saved as a PDF and read back, so the checks see the text as it is laid
        // out on paper.
        const QString pdf = station->filePath(QStringLiteral("history.pdf"));
        QVERIFY(window.reportPrinter()->previews().first()->saveAsPdf(pdf));
        // simplified() turns every run of whitespace, line breaks included, into one space.
        // Expectations written with single spaces can then match text spread over several drawn
        // items.
        const QString text = pdfText(pdf).simplified();
        for (const QString& expected : shown)
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        for (const QString& unexpected : notShown)
            QVERIFY2(!text.contains(unexpected),
                     qPrintable(unexpected + QStringLiteral("\n") + text));
        window.close();
    }

    // Printing twice reuses one printer; each print starts its slots again.
    void secondPrintReusesPrinter() {
        frmReports window(station->folder(), nullptr, station->database(), *printer);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        control<QComboBox>(&window, "cmbReports")->setCurrentIndex(1);
        window.cmdPrint_Click();
        // The QPointer would turn null if the first printer were deleted between the prints.
        QPointer<frmPrintReport> first = window.reportPrinter();
        window.cmdPrint_Click();
        // The second print reuses the same printer object rather than a new one.
        QCOMPARE(window.reportPrinter(), first.data());
        QVERIFY(window.reportPrinter()->ReportName().endsWith(QStringLiteral("rptDByProd.rpt")));
        // Still 8, not 12: the slots start again for each print, instead of adding the fixed four
        // a second time.
        QCOMPARE(window.reportPrinter()->ParameterCount(), 8);
        // The filter box was left empty, so slot 1 has no value.
        QCOMPARE(window.reportPrinter()->parameterText(1), QStringLiteral("pFilter;; True"));
        window.close();
    }

    // Opened modally over a main window, as the command bar does, the
    // window's preview still takes the operator's clicks.
    void previewUsableWhileModal() {
        // A shown owner gives the reports window a parent window to be modal over.
        QWidget owner;
        owner.show();
        // Made on the heap because it deletes itself when closed. The QPointer turns null once
        // that has happened.
        QPointer<frmReports> window =
            new frmReports(station->folder(), &owner, station->database(), *printer);
        bool previewClosed = false;
        // exec() blocks, so the checks run from a timer that fires inside the modal event loop.
        QTimer::singleShot(0, window.data(), [&] {
            // Whatever the checks find, the modal window ends.
            const auto end = qScopeGuard([&] {
                if (window)
                    window->close();
            });
            // exec() is what makes the window modal, so this holds only inside the loop.
            QVERIFY(window->isModal());
            QTest::mouseClick(control<QPushButton>(window, "cmdPrint"), Qt::LeftButton);
            QVERIFY(window->reportPrinter() && window->reportPrinter()->previews().size() == 1);
            QPointer<ReportPreview> preview = window->reportPrinter()->previews().first();
            // A click through the window system, which drops input to a
            // window that a modal window blocks.
            QVERIFY(QTest::qWaitForWindowExposed(preview.data()));
            // A click on a QWindow takes that window's coordinates, so the button's centre is
            // mapped into the preview.
            const QPoint button =
                control<QPushButton>(preview, "cmdClosePreview")
                    ->mapTo(preview.data(),
                            control<QPushButton>(preview, "cmdClosePreview")->rect().center());
            // Sent to the preview's QWindow rather than to the button, so it goes through the same
            // modality check as an operator's click.
            QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, Qt::NoModifier, button);
            // QTRY_VERIFY waits, because the preview is deleted only after the event loop runs
            // again.
            QTRY_VERIFY(!preview);
            previewClosed = true;
        });
        // Returns once the guard in the timer closes the window.
        window->exec();
        QVERIFY(previewClosed);
        // The window deletes itself after closing, which happens in the event loop, hence
        // QTRY_VERIFY.
        QTRY_VERIFY(!window);
    }

    // However it closes, the window closes its printer first and says
    // Closed once, then goes away.
    void closing_data() {
        // Each row names one way to close the window.
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << QStringLiteral("cmdClose");
        QTest::newRow("close box") << QStringLiteral("close");
        QTest::newRow("escape") << QStringLiteral("escape");
    }

    void closing() {
        QFETCH(QString, how);
        // On the heap and watched by a QPointer, because the window deletes itself when it closes.
        QPointer<frmReports> window =
            new frmReports(station->folder(), nullptr, station->database(), *printer);
        window->show();
        // A print first, so there is a printer and a preview to close along with the window.
        window->cmdPrint_Click();
        QPointer<frmPrintReport> printer = window->reportPrinter();
        QVERIFY(printer);
        // Taken before closing, so the test can check that the preview goes away too.
        QPointer<ReportPreview> preview = printer->previews().first();
        QSignalSpy windowClosed(window.data(), &frmReports::Closed);
        QSignalSpy printerClosed(printer.data(), &frmPrintReport::Closed);
        bool printerFirst = false;
        // Runs when the window says Closed and notes whether the printer had already said Closed
        // exactly once. That checks the order, not just the counts.
        connect(window.data(), &frmReports::Closed, this,
                [&] { printerFirst = printerClosed.count() == 1; });

        if (how == QLatin1String("cmdClose"))
            QTest::mouseClick(control<QPushButton>(window, "cmdClose"), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            window->close();
        else
            QTest::keyClick(window.data(), Qt::Key_Escape);

        // Each emits Closed exactly once, whichever way the window was closed.
        QCOMPARE(windowClosed.count(), 1);
        QCOMPARE(printerClosed.count(), 1);
        QVERIFY(printerFirst);
        // The deletes happen later in the event loop, so QTRY_VERIFY polls until each pointer
        // turns null.
        QTRY_VERIFY(!window);
        QTRY_VERIFY(!printer);
        QTRY_VERIFY(!preview);
    }
};

// Creates the application object and runs the slots in the order they are declared. The moc
// include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestFrmReports)
#include "tst_frmreports.moc"
