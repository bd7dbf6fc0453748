// The ticket printed by the main window after a save: to the screen or to
// the printer as PrintTo says, one printer reused, a failed print that keeps
// the stored transaction, and the printer closed with the window; the windows
// the command bar opens print through the same report printer for themselves.

#include "PrintDialog.h"
#include "ReadBack.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/Clock.h"
#include "ledger/Ledger.h"
#include "reports/ReportPreview.h"
#include "reports/ReportPrinter.h"
#include "reports/TicketPrinter.h"
#include "reports/frmPrintReport.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "station/StationStartup.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

// The ledger's print entries as "kind ticket by", in order.
QStringList printEntries() {
    const Connection connection = OpenTestConnection();
    const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
    if (!entries)
        return {entries.error().message()};
    QStringList found;
    for (const LedgerEntry& entry : *entries) {
        if (entry.kind == LedgerEntry::Kind::Print || entry.kind == LedgerEntry::Kind::Reprint)
            found << LedgerKindText(entry.kind) + QLatin1Char(' ') + entry.RecNo +
                         QLatin1Char(' ') + entry.Actor;
    }
    return found;
}

QStringList ticketTexts(const ReportPreview* preview) {
    QStringList texts;
    for (const Report::DrawItem& item : preview->document().page(0))
        texts << item.text;
    return texts;
}

// A program folder with the templates beside a main window.
struct TicketStation {
    TestStation dir;
    QTemporaryDir out;
    std::unique_ptr<frmMain> window;

    explicit TicketStation(bool withReports = true) {
        if (withReports)
            dir.copyReports({QStringLiteral("rptTicket.rpt")});
        window = std::make_unique<TestWindow>(dir.folder());
        // The start's ledger check runs beside the window: it ends before the
        // boxes a test counts are cleared.
        if (auto* check = window->findChild<StartLedgerCheck*>(QStringLiteral("startLedgerCheck")))
            (void)QTest::qWaitFor([check] { return !check->busy(); }, 10000);
        window->settings()->update([](AppSettingsRecord& s) {
            s.PrintTicketWhenSaved = 1;
            s.Operator = QStringLiteral("Ani");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 1;
        });
        MessageBox::clearShown();
    }
    void save(const QString& product, const QString& weight) const {
        window->findChild<QComboBox*>(QStringLiteral("cmbProducts"))->setEditText(product);
        window->findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(weight);
        window->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    }
};

} // namespace

class TestPrintTicket : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Q_INIT_RESOURCE(resources);
        MessageBox::setTestMode(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::set(QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33)));
    }
    void cleanupTestCase() { Clock::reset(); }

    // PrintTo 1: the ticket opens on the screen; a second save reuses the
    // printer with its own ticket number and "pDuplicate" False.
    void toScreen() {
        TicketStation station;
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Screen; });
        station.save(QStringLiteral("Jagung"), QStringLiteral("12.5"));
        QPointer<frmPrintReport> printer = station.window->ticketPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->parent(), station.window.get());
        QCOMPARE(printer->ReportName(),
                 joinPath(station.dir.folder(), QStringLiteral("Reports/rptTicket.rpt")));
        QCOMPARE(printer->parameterText(1), QStringLiteral("pDuplicate;False; True"));
        QCOMPARE(printer->selectionFormula(), QStringLiteral("{tblTransactions.RecNo}='0001'"));
        QCOMPARE(printer->previews().size(), 1);
        QVERIFY(printer->previews().first()->isVisible());
        QStringList texts = ticketTexts(printer->previews().first());
        QVERIFY2(texts.contains(QStringLiteral(": 0001")) &&
                     texts.contains(QStringLiteral(": 12.5 kg")) &&
                     texts.contains(QStringLiteral(": Jagung")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!texts.contains(QStringLiteral("DUPLIKAT")));

        station.save(QStringLiteral("Jagung"), QStringLiteral("3"));
        QCOMPARE(station.window->ticketPrinter(), printer.data());
        QCOMPARE(printer->ParameterCount(), 7); // the fixed ones, DUPLIKAT, entry and code
        QCOMPARE(printer->selectionFormula(), QStringLiteral("{tblTransactions.RecNo}='0002'"));
        QCOMPARE(printer->previews().size(), 2);
        texts = ticketTexts(printer->previews().last());
        QVERIFY(texts.contains(QStringLiteral(": 0002")));
        // The ticket names its save entry (begin #1, 0001 #2, 0002 #3) and
        // that entry's code, which the ledger holds.
        QCOMPARE(printer->parameterText(2).section(QLatin1Char(';'), 0, 1),
                 QStringLiteral("pLedgerEntry;3"));
        const QString code = printer->parameterText(3).section(QLatin1Char(';'), 1, 1);
        QVERIFY2(texts.contains(QStringLiteral("Buku besar #3, kode ") + code) && code.size() == 9,
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(MessageBox::shown().isEmpty());
        // A preview is no print.
        QCOMPARE(printEntries(), QStringList());

        // Closing the main window closes its ticket printer and previews.
        QPointer<ReportPreview> preview = printer->previews().first();
        QSignalSpy closed(printer.data(), &frmPrintReport::Closed);
        station.window->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!station.window->ticketPrinter());
        QTRY_VERIFY(!printer);
        QTRY_VERIFY(!preview);
    }

    // PrintTo 0: the ticket goes to the printer (here the PDF target).
    void toPrinter() {
        TicketStation station;
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Printer; });
        const QString pdf = station.out.filePath(QStringLiteral("ticket.pdf"));
        ReportOutput::setPrinterPdfTarget(pdf);
        station.save(QStringLiteral("Kedelai"), QStringLiteral("7.2"));
        ReportOutput::setPrinterPdfTarget(QString());
        QVERIFY(station.window->ticketPrinter());
        QVERIFY(station.window->ticketPrinter()->previews().isEmpty());
        const QString text = pdfText(pdf);
        for (const char* expected :
             {"Lumora", "No. Tiket : 0001", "Barang : Kedelai", "Berat : 7.2 kg",
              "Tanggal : 12/11/2009", "Jam : 2:05:33 PM", "Operator : Ani"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(printEntries(), QStringList({"print 0001 Ani"}));
    }

    // A ticket that cannot be printed: the transaction stays stored, the
    // operator learns where to reprint it, and the entry moves on.
    void failedTicketKeepsTransaction() {
        TicketStation station(false);
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Screen; });
        station.save(QStringLiteral("Jagung"), QStringLiteral("4"));
        QCOMPARE(storedTransactions(), 1);
        QCOMPARE(MessageBox::shown().size(), 1);
        const QString text = MessageBox::shown().first().text;
        QVERIFY2(text.contains(QStringLiteral("rptTicket.rpt")) &&
                     text.contains(QStringLiteral("0001")) &&
                     text.contains(QStringLiteral("\"Daftar Transaksi\"")),
                 qPrintable(text));
        QCOMPARE(station.window->findChild<QLineEdit*>(QStringLiteral("txtRecNo"))->text(),
                 QStringLiteral("0002"));
    }

    // A ticket is called a copy only when a ticket of it reached a printer:
    // not after a failed first print, nor after a preview that was never
    // printed; it is once the preview printed it, or the printer took it.
    // The ledger takes a print or reprint only when a ticket reaches a
    // printer, never for a preview that merely opens.
    void reprintTellsTheTruth() {
        TicketStation station(false);
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Printer; });
        station.save(QStringLiteral("Jagung"), QStringLiteral("4"));
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(station.dir.copyReports({QStringLiteral("rptTicket.rpt")}));
        frmPrintReport printer(station.window->settings(), nullptr,
                               station.window->stationDatabase());
        auto reprint = [&](const char* recNo) {
            const Settings* settings = station.window->settings();
            const QString ticket = QLatin1String(recNo);
            static_cast<void>(
                PrintTicket(&printer, station.dir.folder(), ticket, TicketPrint::Again,
                            frmPrintReport::ToScreen, [settings, ticket](QWidget* over) {
                                RecordTicketPrintOrTell(over, TestDatabase(), settings, ticket);
                            }));
            return printer.previews().isEmpty() ? QStringList()
                                                : ticketTexts(printer.previews().last());
        };
        QStringList texts = reprint("0001");
        QVERIFY(texts.contains(QStringLiteral(": 0001")));
        QVERIFY(!texts.contains(QStringLiteral("DUPLIKAT")));
        QVERIFY(!texts.join(' ').contains(QStringLiteral("Salinan tiket")));
        QCOMPARE(printer.parameterText(1), QStringLiteral("pDuplicate;False; True"));
        QCOMPARE(printEntries(), QStringList());

        // Printed from that preview: from now on a reprint is a copy.
        const QString pdf = station.out.filePath(QStringLiteral("from-preview.pdf"));
        ReportOutput::setPrinterPdfTarget(pdf);
        answerPrintDialog();
        QVERIFY(printer.previews().last()->printDocument());
        // The first print that reached a printer, after a failed one: no reprint.
        QCOMPARE(printEntries(), QStringList({"print 0001 Ani"}));
        texts = reprint("0001");
        QVERIFY(texts.contains(QStringLiteral("DUPLIKAT")));
        QCOMPARE(printEntries().size(), 1);

        // A ticket the printer took after its save is a copy when printed again.
        station.save(QStringLiteral("Jagung"), QStringLiteral("5"));
        ReportOutput::setPrinterPdfTarget(QString());
        texts = reprint("0002");
        QVERIFY(texts.contains(QStringLiteral("DUPLIKAT")));
        QCOMPARE(printEntries(), QStringList({"print 0001 Ani", "print 0002 Ani"}));
        ReportOutput::setPrinterPdfTarget(pdf);
        answerPrintDialog();
        QVERIFY(printer.previews().last()->printDocument());
        ReportOutput::setPrinterPdfTarget(QString());
        QCOMPARE(printEntries(),
                 QStringList({"print 0001 Ani", "print 0002 Ani", "reprint 0002 Ani"}));
        QCOMPARE(MessageBox::shown().size(), 1);
        printer.CloseReport();
    }

    // No printing asked: no printer is made.
    void noTicketWanted() {
        TicketStation station;
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTicketWhenSaved = 0; });
        station.save(QStringLiteral("Jagung"), QStringLiteral("4"));
        QCOMPARE(storedTransactions(), 1);
        QVERIFY(!station.window->ticketPrinter());
        QVERIFY(station.window->findChildren<frmPrintReport*>().isEmpty());
    }

    // The windows the command bar opens print through the main window's
    // report printer, each with a printer of its own: the child's previews
    // are its windows, and closing it closes them while the main window's
    // ticket and its preview stay.
    void childWindowsPrintForThemselves_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("transaction list") << 1;
        QTest::newRow("reports") << 2;
    }
    void childWindowsPrintForThemselves() {
        QFETCH(int, command);
        TicketStation station;
        QVERIFY(QFile::copy(QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/rptDaily.rpt"),
                            station.dir.filePath(QStringLiteral("Reports/rptDaily.rpt"))));
        station.window->settings()->update(
            [](AppSettingsRecord& s) { s.PrintTo = PrintToCode::Screen; });
        station.save(QStringLiteral("Jagung"), QStringLiteral("12.5"));
        QPointer<frmPrintReport> ticketPrinter = station.window->ticketPrinter();
        QVERIFY(ticketPrinter && ticketPrinter->previews().size() == 1);
        QPointer<ReportPreview> ticketPreview = ticketPrinter->previews().first();

        bool checked = false;
        QPointer<frmPrintReport> childPrinter;
        QPointer<ReportPreview> childPreview;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            poll.stop();
            // Whatever the checks find, the child window ends.
            const auto end = qScopeGuard(
                [modal] { modal->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click(); });
            if (auto* list = modal->findChild<QTreeView*>(QStringLiteral("lvTrans"))) {
                QCOMPARE(list->model()->rowCount(), 1); // today's weighing
                list->selectionModel()->select(list->model()->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
            }
            modal->findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            childPrinter = station.window->printer().heldBy(modal);
            QVERIFY(childPrinter);
            QVERIFY(childPrinter != ticketPrinter);
            QCOMPARE(childPrinter->parent(), modal);
            QCOMPARE(childPrinter->previews().size(), 1);
            childPreview = childPrinter->previews().first();
            QCOMPARE(childPreview->parentWidget(), modal);
            QVERIFY(childPreview->isVisible());
            QCOMPARE(ticketPrinter->previews().size(), 1);
            checked = true;
        });
        poll.start(5);
        station.window->CommandBars_Execute(command);
        QVERIFY(checked);
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
        QTRY_VERIFY(!childPrinter);
        QTRY_VERIFY(!childPreview);
        QCOMPARE(station.window->ticketPrinter(), ticketPrinter.data());
        QVERIFY(ticketPreview && ticketPreview->isVisible());
    }
};

QTEST_MAIN(TestPrintTicket)
#include "tst_printticket.moc"
