// Printing through a real print queue: a CUPS scheduler started for this
// test alone, with its own configuration in a temporary folder, listening
// only on a socket there, and one queue (the test's default printer) whose
// backend keeps every job's document unchanged. The ticket after a save and
// a report printed from its preview must arrive there with the right text;
// a stopped queue and one that refuses jobs must be told to the operator
// while the weighing stays stored.

#include "PrintDialog.h"
#include "ReadBack.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/Clock.h"
#include "reports/ReportPreview.h"
#include "reports/frmPrintReport.h"
#include "reports/frmReports.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "store/TicketPrints.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

namespace {

const QString QueueName = QStringLiteral("brevan-test");

// Writes text to path, replacing any earlier content. An empty permissions value leaves the file's
// mode as it is; otherwise the result also depends on setting the mode. It returns false when the
// file cannot be opened for writing.
bool writeText(const QString& path, const QString& text, QFile::Permissions permissions = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    file.close();
    return !permissions || file.setPermissions(permissions);
}

// The scheduler and its queue, in a folder of their own.
class CupsQueue {
public:
    // Stops the scheduler before the members go, so cupsd is ended while its temporary folder
    // still exists.
    ~CupsQueue() { stop(); }

    // Each check that fails writes its reason into whyNot and returns false. The caller must pass
    // a valid pointer, and main keeps the reason in g_whyNot for the skip message.
    bool start(QString* whyNot) {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFileInfo::exists(cupsd)) {
            *whyNot = QStringLiteral("cupsd is not installed (Debian package cups)");
            return false;
        }
        // Only an effective user id of 0 gets past this point.
        if (geteuid() != 0) {
            *whyNot = QStringLiteral("a CUPS scheduler with its own backend needs root");
            return false;
        }
        if (!m_dir.isValid()) {
            *whyNot = QStringLiteral("no temporary folder");
            return false;
        }
        const QString root = m_dir.path();
        QDir dir(root);
        // These folders match the paths that cups-files.conf names below. out is not one of them:
        // the keep backend writes the finished jobs there.
        for (const char* sub :
             {"etc/ppd", "spool", "tmp", "cache", "state", "log", "bin/backend", "out"})
            dir.mkpath(QLatin1String(sub));
        // In Qt's permission flags, 0x7777 gives read, write and execute to owner, user, group and
        // others.
        QFile::setPermissions(dir.filePath(QStringLiteral("tmp")), QFile::Permissions(0x7777));
        // The filters and helpers of the installed CUPS; the backend is ours.
        for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"}) {
            // Each installed helper folder is linked under ServerBin, so cupsd finds its own
            // filters next to the backend written here. A folder that is not installed is left
            // out.
            const QString installed = QStringLiteral("/usr/lib/cups/") + QLatin1String(sub);
            if (QFileInfo::exists(installed))
                QFile::link(installed, dir.filePath(QStringLiteral("bin/") + QLatin1String(sub)));
        }
        m_out = dir.filePath(QStringLiteral("out"));
        m_socket = dir.filePath(QStringLiteral("cups.sock"));
        // The three writes are joined with &&, so the first failure skips the rest. The backend
        // script handles three cases. Called with no arguments, it prints its device line. With
        // six or more arguments, it copies the file named by the sixth. Otherwise it reads the job
        // from standard input. It writes to .tmp first and then renames the file, so jobs() never
        // sees a half-written PDF.
        const bool written =
            writeText(
                dir.filePath(QStringLiteral("bin/backend/keep")),
                QStringLiteral("#!/bin/sh\n"
                               "# keep:/folder - each job's document, unchanged, as job-<id>.pdf\n"
                               "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Keep\"'; "
                               "exit 0; fi\n"
                               "dir=${DEVICE_URI#keep:}\n"
                               "if [ $# -ge 6 ]; then cp \"$6\" \"$dir/job-$1.tmp\"; "
                               "else cat > \"$dir/job-$1.tmp\"; fi\n"
                               "mv \"$dir/job-$1.tmp\" \"$dir/job-$1.pdf\"\n"),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            writeText(dir.filePath(QStringLiteral("cupsd.conf")),
                      QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                     "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                     "  Allow all\n</Location>\n<Policy default>\n"
                                     "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                     "</Policy>\n")
                          .arg(m_socket)) &&
            writeText(dir.filePath(QStringLiteral("cups-files.conf")),
                      QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                     "CacheDir %1/cache\nStateDir %1/state\nServerBin %1/bin\n"
                                     "DataDir /usr/share/cups\nErrorLog %1/log/error_log\n"
                                     "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                          .arg(root));
        if (!written) {
            *whyNot = QStringLiteral("the scheduler's files could not be written");
            return false;
        }
        // With -f, cupsd stays in the foreground as this process's child, so terminate() and
        // kill() in stop() reach it. The -c and -s options point it at the two files written
        // above.
        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"),
                              dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                              dir.filePath(QStringLiteral("cups-files.conf"))});
        // Merged channels let readAll() in the error message below show both cupsd's output and
        // its errors.
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(5000)) {
            *whyNot = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
            return false;
        }
        // The scheduler answers once its socket is there.
        QString error;
        // Polls for up to 100 rounds of 100 ms, about ten seconds. It stops early once the socket
        // exists and lpstat answers, or once cupsd has exited. A timeout is not reported here; the
        // lpadmin calls below fail and report it.
        for (int i = 0; i < 100; ++i) {
            if (QFileInfo::exists(m_socket) && admin(QStringLiteral("lpstat"), {"-r"}, &error))
                break;
            if (m_cupsd.state() != QProcess::Running)
                break;
            QThread::msleep(100);
        }
        // -E enables the queue and makes it accept jobs. The device is keep:<out>, and -m raw
        // sends documents to the backend unfiltered. The second call makes the queue the default
        // printer, which initTestCase checks.
        if (!admin(QStringLiteral("lpadmin"),
                   {"-p", QueueName, "-E", "-v", QStringLiteral("keep:") + m_out, "-m", "raw"},
                   &error) ||
            !admin(QStringLiteral("lpadmin"), {"-d", QueueName}, &error)) {
            *whyNot = QStringLiteral("the test queue could not be made: ") + error +
                      QString::fromLocal8Bit(m_cupsd.readAll()) + log();
            return false;
        }
        return true;
    }

    // Does nothing if cupsd is not running, so main and the destructor can both call it. cupsd
    // gets 5 s to exit after terminate(), then it is killed and given 2 s more.
    void stop() {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(2000);
    }

    QString socket() const { return m_socket; }

    // Runs a CUPS command against this scheduler.
    bool admin(const QString& program, const QStringList& arguments, QString* error) const {
        // CUPS_SERVER points the command at this scheduler's socket instead of the system's. A
        // timeout of 15 s, a crash or a non-zero exit code all count as failure. On failure, error
        // holds the command line followed by its output.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                     QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    // The documents the queue has written so far.
    QStringList jobs() const {
        // Lists only finished job-*.pdf files, sorted by name. The backend's .tmp files are never
        // listed.
        QStringList files;
        for (const QString& name :
             QDir(m_out).entryList({QStringLiteral("job-*.pdf")}, QDir::Files, QDir::Name))
            files << QDir(m_out).filePath(name);
        return files;
    }

    // Returns an empty string when the error log cannot be read.
    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    // Holds the configuration, spool, socket and output. QTemporaryDir removes all of them when it
    // is destroyed.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket;
    QString m_out;
};

// Stays null when start() failed; initTestCase then skips every test and shows g_whyNot.
CupsQueue* g_queue = nullptr;
QString g_whyNot;

} // namespace

// The test functions run in the order they are declared, and the daily report in reportFromPreview
// counts the 123.5 weighing saved by ticketAfterSave. Each test compares the queue's job count
// from before its action with the count after it.
class TestCupsQueue : public QObject {
    Q_OBJECT

private:
    TestStation m_folder;
    std::unique_ptr<frmMain> m_window;

    // Does what an operator does: types a product and a weight into the main window, then clicks
    // Save.
    void save(const QString& product, const QString& weight) const {
        m_window->findChild<QComboBox*>(QStringLiteral("cmbProducts"))->setEditText(product);
        m_window->findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(weight);
        m_window->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    }

    // Waits for the queue's next document and returns its text.
    QString nextJobText(int before) const {
        QElapsedTimer waited;
        waited.start();
        while (g_queue->jobs().size() <= before && waited.elapsed() < 30000)
            QTest::qWait(100);
        const QStringList jobs = g_queue->jobs();
        if (jobs.size() <= before)
            return QStringLiteral("<no job reached the queue>\n") + g_queue->log();
        return pdfText(jobs.last());
    }

private slots:
    void initTestCase() {
        if (!g_queue)
            QSKIP(qPrintable(QStringLiteral("no CUPS scheduler for the test: ") + g_whyNot));
        Q_INIT_RESOURCE(resources);
        MessageBox::setTestMode(true);
        // A fixed locale and clock make the report show the date as 12/11/2009.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::set(QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33)));
        QVERIFY(
            m_folder.copyReports({QStringLiteral("rptTicket.rpt"), QStringLiteral("rptDaily.rpt"),
                                  QStringLiteral("rptDByProd.rpt")}));
        m_window = std::make_unique<TestWindow>(m_folder.folder());
        // Tickets print on save and go to a printer. The operator is Ani, which the ticket check
        // expects.
        m_window->settings()->update([](AppSettingsRecord& s) {
            s.PrintTicketWhenSaved = 1;
            s.PrintTo = PrintToCode::Printer;
            s.Operator = QStringLiteral("Ani");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 0;
        });
        // If another printer were the default, jobs would not arrive in the test's out folder.
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), QueueName);
    }
    // Clears the recorded message boxes, so each test sees only the ones it caused.
    void init() { MessageBox::clearShown(); }
    void cleanupTestCase() {
        // The window is destroyed before the clock is reset.
        m_window.reset();
        Clock::reset();
    }

    // PrintTo 0: the ticket goes straight to the default printer, no dialog.
    void ticketAfterSave() {
        const int before = int(g_queue->jobs().size());
        // The product name is long enough that the ticket has to wrap it onto a second line.
        save(QStringLiteral("Pupuk NPK Mutiara 16-16-16 karung lima puluh kilogram"),
             QStringLiteral("123.5"));
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
        const QString text = nextJobText(before);
        // The long name takes a second line; nothing of it is cut.
        for (const char* expected :
             {"No. Tiket : 0001", "Barang : Pupuk NPK Mutiara 16-16-16",
              "karung lima puluh kilogram", "Berat : 123.5 kg", "Operator : Ani"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        QVERIFY(!text.contains(QStringLiteral("DUPLIKAT")));
        const Connection connection = OpenTestConnection();
        // 0001 is the first weighing saved in this database, and a single print is recorded for
        // it.
        QCOMPARE(*TicketPrintCount(connection.database(), QStringLiteral("0001")), 1);
    }

    // A report printed from its preview through the print dialog, which
    // offers the default printer.
    void reportFromPreview() {
        frmReports window(m_folder.folder(), nullptr, m_window->stationDatabase(),
                          m_window->printer());
        // The window lives on the stack, so closing it must not delete it.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        window.cmdPrint_Click();
        QVERIFY(window.reportPrinter() && window.reportPrinter()->previews().size() == 1);
        ReportPreview* preview = window.reportPrinter()->previews().first();
        const int before = int(g_queue->jobs().size());
        QString offered;
        // The dialog is registered before printDocument() is called, because the modal dialog
        // blocks that call until it is answered.
        answerPrintDialog(
            [&offered](QPrintDialog* dialog) { offered = dialog->printer()->printerName(); });
        QVERIFY(preview->printDocument());
        QCOMPARE(offered, QueueName);
        const QString text = nextJobText(before);
        // The count of 1 and the 123.5 come from the weighing saved in ticketAfterSave.
        for (const char* expected : {"REKAPITULASI PENIMBANGAN HARIAN", "12/11/2009 1 123.5",
                                     "Total Keseluruhan 1 123.5 kg", "Halaman 1 dari 1"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        window.close();
    }

    // A queue that is stopped, or that refuses jobs: the operator is told
    // which and what to do, the weighing stays stored, nothing is printed
    // and nothing is recorded as printed.
    void queueThatCannotPrint_data() {
        // off makes the queue unable to print, on restores it, and told is the phrase the
        // operator's message must contain.
        QTest::addColumn<QString>("off");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("told");
        QTest::newRow("stopped") << QStringLiteral("cupsdisable") << QStringLiteral("cupsenable")
                                 << QStringLiteral("sedang dihentikan");
        QTest::newRow("rejecting") << QStringLiteral("cupsreject") << QStringLiteral("cupsaccept")
                                   << QStringLiteral("menolak pekerjaan cetak");
    }

    void queueThatCannotPrint() {
        QFETCH(QString, off);
        QFETCH(QString, on);
        QFETCH(QString, told);
        QString error;
        // The queue is switched off before the save, so the ticket print meets the stopped or
        // rejecting queue.
        QVERIFY2(g_queue->admin(off, {QueueName}, &error), qPrintable(error));
        const int stored = storedTransactions();
        const int before = int(g_queue->jobs().size());
        // The number shown before the save is the one the message must name as stored.
        const QString recNo = m_window->findChild<QLineEdit*>(QStringLiteral("txtRecNo"))->text();
        save(QStringLiteral("Jagung"), QStringLiteral("40"));
        // The queue is switched back on before any check, because a failing check leaves the
        // function. Without this, later rows would find a broken queue.
        QVERIFY2(g_queue->admin(on, {QueueName}, &error), qPrintable(error));
        QCOMPARE(storedTransactions(), stored + 1);
        QCOMPARE(MessageBox::shown().size(), 1);
        const QString text = MessageBox::shown().first().text;
        QVERIFY2(text.contains(told) && text.contains(QueueName) &&
                     text.contains(QStringLiteral("Transaksi %1 sudah tersimpan").arg(recNo)),
                 qPrintable(text));
        // Gives any job half a second to arrive before checking that none did.
        QTest::qWait(500);
        QCOMPARE(int(g_queue->jobs().size()), before);
        const Connection connection = OpenTestConnection();
        QCOMPARE(*TicketPrintCount(connection.database(), recNo), 0);
    }
};

int main(int argc, char** argv) {
    // The scheduler comes first: the print support reads CUPS_SERVER once.
    CupsQueue queue;
    if (queue.start(&g_whyNot)) {
        g_queue = &queue;
        // The application's print support reads this variable, so it must be set before
        // QApplication is created.
        qputenv("CUPS_SERVER", queue.socket().toLocal8Bit());
    } else {
        // Ends a cupsd that started but could not set up its queue.
        queue.stop();
    }
    QApplication app(argc, argv);
    TestCupsQueue test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    queue.stop();
    return result;
}

#include "tst_cupsqueue.moc"
