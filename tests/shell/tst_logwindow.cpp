// What the log holds after the main window saved and printed a weighing,
// failed to save one, had its settings changed and a weighing deleted: the
// events with the store's detail, in the station's Log folder.

#include "TestStation.h"
#include "TestWindow.h"
#include "core/Clock.h"
#include "core/EventLog.h"
#include "reports/frmPrintReport.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "store/Weighings.h"
#include "weighing/Operations.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Qt Test case class: QTEST_MAIN runs its private slots in declaration order, with initTestCase
// first and cleanupTestCase last.
class TestLogWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Q_INIT_RESOURCE(resources);
        MessageBox::setTestMode(true);
        // Every log line's timestamp and the log file's date come from this fixed instant, which
        // is why each expected line starts with 2026-05-04T10:15:00.000 and the file read below is
        // named for 2026-05-04.
        Clock::set(QDateTime(QDate(2026, 5, 4), QTime(10, 15, 0)));
    }
    void cleanupTestCase() {
        // The log opened inside the test stays open until here and is closed before the clock goes
        // back to real time.
        EventLog::close();
        Clock::reset();
    }

    void saveFailedSavePrintAndDelete() {
        TestStation station;
        QTemporaryDir out;
        QVERIFY(station.copyReports({QStringLiteral("rptTicket.rpt")}));
        // Opened before the window is built, so the window's own events, including the settings
        // change below, are written into this station's Log folder.
        QVERIFY(EventLog::open(station.folder()));
        TestWindow window(station.folder());
        // Changed after the window has read its settings, which is what yields the "Setting
        // berubah" entry keyed by Operator.
        window.settings()->update([](AppSettingsRecord& s) {
            s.PrintTicketWhenSaved = 1;
            s.PrintTo = PrintToCode::Printer;
            s.Operator = QStringLiteral("Ani");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 1;
        });
        // Acts as the operator would: it types the product and weight and clicks Save.
        const auto save = [&window](const QString& product, const QString& weight) {
            window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))->setEditText(product);
            window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(weight);
            window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        };

        // With PrintTo set to Printer, the first save's ticket goes to this PDF in the temporary
        // folder. The target is cleared again right after that save.
        ReportOutput::setPrinterPdfTarget(out.filePath(QStringLiteral("ticket.pdf")));
        save(QStringLiteral("Kedelai"), QStringLiteral("7.2"));
        ReportOutput::setPrinterPdfTarget(QString());
        QCOMPARE(storedTransactions(), 1);

        // The database refuses the next row, with its own words.
        {
            // An SQLite trigger that aborts every insert into tblTransactions with its own
            // message. The block ends this connection's scope before the window saves again.
            const Connection connection = OpenTestConnection();
            QSqlQuery query(connection.database());
            QVERIFY(
                query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblTransactions "
                                          "BEGIN SELECT RAISE(ABORT, 'disk uji penuh'); END")));
        }
        save(QStringLiteral("Jagung"), QStringLiteral("3"));
        // Still one row: the refused save left nothing stored.
        QCOMPARE(storedTransactions(), 1);

        // Deletes weighing 0001 as Ani, with a reason and the unit, and so yields the "Dihapus"
        // entry.
        QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0001"), QStringLiteral("Ani"),
                               QStringLiteral("salah timbang"), QStringLiteral("kg")));

        const QString log = station.filePath(QStringLiteral("Log/brevan-2026-05-04.log"));
        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString all = lines.join(QLatin1Char('\n'));
        // True only when a single line starts with the fixed timestamp, a space and start, and
        // also holds every part. An empty parts list matches on that prefix alone, as for the
        // printed-ticket check.
        const auto has = [&lines](const QString& start, const QStringList& parts) {
            for (const QString& line : lines) {
                if (!line.startsWith(QStringLiteral("2026-05-04T10:15:00.000 ") + start))
                    continue;
                bool every = true;
                for (const QString& part : parts)
                    every = every && line.contains(part);
                if (every)
                    return true;
            }
            return false;
        };
        // On failure the whole log is printed, so a missing or reworded entry shows at once.
        QVERIFY2(has(QStringLiteral("INFO Tersimpan: tiket 0001"),
                     {QStringLiteral("\"Kedelai\""), QStringLiteral("7.2 kg")}),
                 qPrintable(all));
        QVERIFY2(has(QStringLiteral("INFO Tiket 0001 dicetak oleh Ani"), {}), qPrintable(all));
        QVERIFY2(has(QStringLiteral("ERROR Gagal menyimpan"),
                     {QStringLiteral("\"Jagung\""), QStringLiteral("disk uji penuh")}),
                 qPrintable(all));
        // The operator's box about it, too.
        QVERIFY2(has(QStringLiteral("WARNING Kotak pesan"), {QStringLiteral("disk uji penuh")}),
                 qPrintable(all));
        // The settings the test changed after the window read them, by key.
        QVERIFY2(has(QStringLiteral("INFO Setting berubah"),
                     {QStringLiteral("Operator: \""), QStringLiteral("\"Ani\"")}),
                 qPrintable(all));
        QVERIFY2(has(QStringLiteral("INFO Dihapus: transaksi 0001 oleh Ani"),
                     {QStringLiteral("salah timbang")}),
                 qPrintable(all));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included at its end.
QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
