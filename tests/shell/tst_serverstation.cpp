// A station whose [Database] section points at the test server: the
// registration, the tables made on an empty server and an existing schema
// used as it is, the messages for a refused log-on, and the whole round of
// save, list, deletion and ticket report on the server.

#include "Controls.h"
#include "PgServer.h"
#include "TestStation.h"
#include "TestWindow.h"
#include "core/Clock.h"
#include "db/DataSource.h"
#include "reports/ReportPreview.h"
#include "reports/frmPrintReport.h"
#include "schema/StationSetup.h"
#include "shell/frmMain.h"
#include "shell/frmSetting.h"
#include "translist/TransListModel.h"
#include "translist/frmTransList.h"
#include "weighing/TicketCounter.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

// ReadINI reports a missing key as the text "Error". This maps that to an empty QString, so the
// callback given to ReadDatabaseSettings treats an absent key as empty. A stored value that is
// literally "Error" reads as empty too.
QString iniReader(const QString& folder, const QString& key) {
    const QString value = ReadINI(QStringLiteral("Database"), key,
                                  QDir(folder).filePath(QStringLiteral("Setting.dat")));
    return value == QLatin1String("Error") ? QString() : value;
}

} // namespace

// Every test shares one database on the server, made once in initTestCase and named after the
// process id. Each test empties its public schema through newDatabase instead of making a fresh
// database.
class ServerStationTest : public QObject {
    Q_OBJECT
private:
    // The host, port, user and password come from the environment. The same password is written
    // into each station folder the tests create.
    PgServer m_server;
    // Stays empty until initTestCase has made the database. cleanupTestCase drops it only when it
    // is set, so a skipped or failed setup drops nothing.
    QString m_database;

    // The test database, emptied for one test (dropping a whole database
    // makes the server write a checkpoint, which is slow).
    QString newDatabase() {
        // The && chain stops at the first statement that fails. In that case ok stays false and
        // the later statements are not run.
        bool ok = false;
        {
            // The connection and query live in an inner block so both are destroyed before
            // removeDatabase. Qt warns and keeps the connection when one is still in use at
            // removal.
            QSqlDatabase db = m_server.connect(QStringLiteral("reset"), m_database);
            QSqlQuery query(db);
            // Lowering client_min_messages hides the NOTICE that DROP SCHEMA CASCADE sends for
            // every object it drops.
            ok = query.exec(QStringLiteral("SET client_min_messages TO warning")) &&
                 query.exec(QStringLiteral("DROP SCHEMA public CASCADE")) &&
                 query.exec(QStringLiteral("CREATE SCHEMA public"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reset"));
        // An empty name on failure lets each test stop at QVERIFY(!database.isEmpty()) before
        // touching the server.
        return ok ? m_database : QString();
    }

    // Rows of a statement on a database of the server, each row's fields joined by "|".
    QStringList rows(const QString& database, const QString& statement) {
        // A failing statement produces one "<failed> …" row, so a QCOMPARE prints the server's
        // error rather than an empty list.
        QStringList result;
        {
            QSqlDatabase db = m_server.connect(QStringLiteral("check"), database);
            QSqlQuery query(db);
            if (!query.exec(statement))
                result << QStringLiteral("<failed> ") + query.lastError().text();
            while (query.next()) {
                QStringList fields;
                // Every column of the row is turned into text and joined. For example, the row
                // 0002, Gula, 3 becomes "0002|Gula|3".
                for (int i = 0; i < query.record().count(); ++i)
                    fields << query.value(i).toString();
                result << fields.join(QLatin1Char('|'));
            }
            db.close();
        }
        // The name "check" is removed after every call, so repeated calls reuse it without
        // clashing with the "reset" or "setup" connections.
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

    // PostgreSQL folds unquoted names to lower case, so the program's tblProducts is listed here
    // as "tblproducts".
    QStringList tables(const QString& database) {
        return rows(database, QStringLiteral("SELECT table_name FROM information_schema.tables "
                                             "WHERE table_schema = 'public' ORDER BY 1"));
    }

private slots:
    void initTestCase() {
        // QSKIP in initTestCase skips every test of the class when no test server is configured.
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        Q_INIT_RESOURCE(resources);
        // In test mode, boxes are recorded in MessageBox::shown() and answered from answerNext
        // instead of waiting for a click.
        MessageBox::setTestMode(true);
        // A fixed English locale keeps number text such as "12.5" parsing and printing with a dot,
        // whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_server = PgServer::fromEnvironment();
        QVERIFY(m_server.isValid());
        // The process id keeps two runs against the same server from sharing a database.
        const QString name = QStringLiteral("station_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_server.createDatabase(name));
        m_database = name;
    }
    // Clearing the recorded boxes before each test means every check of MessageBox::shown() sees
    // only that test's messages.
    void init() { MessageBox::clearShown(); }
    void cleanupTestCase() {
        // Undoes the fixed time set with Clock::set, so later code sees the real clock.
        Clock::reset();
        if (!m_database.isEmpty())
            m_server.dropDatabase(m_database);
    }

    void stationOnAnEmptyServer();
    void existingDatabase_data();
    void existingDatabase();
    void refusedLogOn_data();
    void refusedLogOn();
};

// The station registers the server, makes the tables there (and no local
// file), and the save, the list, the deletion and the ticket report all
// work on it.
void ServerStationTest::stationOnAnEmptyServer() {
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    TestStation dir;
    QVERIFY(dir.copyReports({QStringLiteral("rptTicket.rpt")}));
    QVERIFY(m_server.writeStation(dir.folder(), database, m_server.password));
    // A snapshot of Setting.dat taken before the window starts. At the end it is compared byte for
    // byte to show the program wrote nothing into it.
    const QByteArray settingsBefore = [&] {
        QFile file(dir.filePath(QStringLiteral("Setting.dat")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A fixed clock makes the DT column predictable: both saves store "2009-12-11 14:05:33".
    Clock::set(QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33)));

    TestWindow window(dir.folder());
    // The first save prints nothing, so only the second save (Gula) leaves a ticket preview. That
    // is why previews().size() is expected to be 1.
    window.settings()->update([](AppSettingsRecord& s) {
        s.PrintTicketWhenSaved = 0;
        s.Operator = QStringLiteral("Ani");
    });
    // The startup problems must say that new empty tables were made and must name the database
    // they were made in.
    const QString problems = window.pendingStartupProblems().join(QLatin1Char('\n'));
    QVERIFY2(problems.contains(QStringLiteral("tabel baru yang kosong dibuat")) &&
                 problems.contains(database),
             qPrintable(problems));
    const DataSourceInfo info = window.station().database().source();
    QCOMPARE(info.driver, QStringLiteral("QPSQL"));
    QCOMPARE(info.host, m_server.host);
    QCOMPARE(info.port, m_server.port);
    QCOMPARE(info.database, database);
    QCOMPARE(info.user, m_server.user);
    // The three tables, and beside them the ledger and the record of printed
    // tickets.
    const QStringList made = tables(database);
    for (const char* table :
         {"tblproducts", "tblticketno", "tbltransactions", "tblledger", "tblticketprints"})
        QVERIFY2(made.contains(QLatin1String(table)), qPrintable(made.join(QLatin1Char(' '))));
    // The server replaces a local database file; none may appear beside Setting.dat.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("dBaseBrevan.db"))));
    // Before any save, the next record number is shown padded to four digits.
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("txtRecNo"))->text(),
             QStringLiteral("0001"));

    // The quotes in the product name check that values reach the server's SQL properly escaped.
    window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
        ->setEditText(QStringLiteral("Kopi 'Toraja'"));
    window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(QStringLiteral("12.5"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    // Switching to print-to-screen before the second save keeps a preview in ticketPrinter() for
    // the checks below.
    window.settings()->update([](AppSettingsRecord& s) {
        s.PrintTicketWhenSaved = 1;
        s.PrintTo = PrintToCode::Screen;
    });
    window.findChild<QComboBox*>(QStringLiteral("cmbProducts"))
        ->setEditText(QStringLiteral("Gula"));
    window.findChild<QLineEdit*>(QStringLiteral("txtWeight"))->setText(QStringLiteral("3"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    // After records 0001 and 0002 the box shows 0003, and tblTicketNo holds 2, the last number
    // used.
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("txtRecNo"))->text(),
             QStringLiteral("0003"));
    QCOMPARE(rows(database, QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                           "tblTransactions ORDER BY RecNo")),
             QStringList({"0001|Kopi 'Toraja'|12.5|2009-12-11 14:05:33|Ani",
                          "0002|Gula|3|2009-12-11 14:05:33|Ani"}));
    QCOMPARE(rows(database, QStringLiteral("SELECT No FROM tblTicketNo")), QStringList{"2"});
    // The saves add each typed product name to tblProducts, listed here in Name order.
    QCOMPARE(rows(database, QStringLiteral("SELECT Name FROM tblProducts ORDER BY Name")),
             QStringList({"Gula", "Kopi 'Toraja'"}));
    // The ticket report read the server.
    QVERIFY(window.ticketPrinter());
    QCOMPARE(window.ticketPrinter()->previews().size(), 1);
    QStringList ticket;
    // Collects the text of every item drawn on page 0 of the preview. ": 0002" and ": Gula" show
    // the report took record 0002 from the server.
    for (const Report::DrawItem& item :
         window.ticketPrinter()->previews().first()->document().page(0))
        ticket << item.text;
    QVERIFY2(ticket.contains(QStringLiteral(": 0002")) && ticket.contains(QStringLiteral(": Gula")),
             qPrintable(ticket.join(QLatin1Char('|'))));
    // Printed from its preview, the ticket is recorded on the server.
    ReportOutput::setPrinterPdfTarget(dir.filePath(QStringLiteral("ticket.pdf")));
    // printDocument opens a modal print dialog and blocks. The timer polls every 20 ms, accepts
    // the first modal dialog it finds and stops itself, so the print goes ahead.
    QTimer acceptPrintDialog;
    acceptPrintDialog.setInterval(20);
    connect(&acceptPrintDialog, &QTimer::timeout, this, [&acceptPrintDialog] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            acceptPrintDialog.stop();
            dialog->accept();
        }
    });
    acceptPrintDialog.start();
    QVERIFY(window.ticketPrinter()->previews().first()->printDocument());
    ReportOutput::setPrinterPdfTarget(QString());
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
    // Only ticket 0002 was printed, so it is the one row in tblTicketPrints.
    QCOMPARE(rows(database, QStringLiteral("SELECT RecNo FROM tblTicketPrints")),
             QStringList{"0002"});

    // The list of the day and a deletion.
    frmTransList list(dir.folder(), window.settings(), &window, window.stationDatabase(),
                      window.printer());
    control<QDateEdit>(&list, "dtStart")->setDate(QDate(2009, 12, 11));
    control<QDateEdit>(&list, "dtEnd")->setDate(QDate(2009, 12, 11));
    // PushButton1 runs the search for the chosen date range, 11 December 2009 only, which matches
    // both saves.
    control<QPushButton>(&list, "PushButton1")->click();
    QCOMPARE(control<QTreeView>(&list, "lvTrans")->model()->rowCount(), 2);
    QCOMPARE(control<QTreeView>(&list, "lvTrans")->model()->index(0, ColProdCode).data().toString(),
             QStringLiteral("Kopi 'Toraja'"));
    // Row 0 is "Kopi 'Toraja'" (record 0001). ClearAndSelect with Rows selects the whole row and
    // nothing else.
    control<QTreeView>(&list, "lvTrans")
        ->selectionModel()
        ->select(control<QTreeView>(&list, "lvTrans")->model()->index(0, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The Yes answer is queued before the click, because the deletion asks for confirmation.
    MessageBox::answerNext(MessageBox::Answer::Yes);
    control<QPushButton>(&list, "cmdDelete")->click();
    QCOMPARE(MessageBox::shown().size(), 1); // the question only
    QCOMPARE(control<QTreeView>(&list, "lvTrans")->model()->rowCount(), 1);
    // Only record 0001 was deleted on the server; 0002 remains.
    QCOMPARE(rows(database, QStringLiteral("SELECT RecNo FROM tblTransactions")),
             QStringList{"0002"});

    // The program never writes the section or the password into Setting.dat.
    QFile settings(dir.filePath(QStringLiteral("Setting.dat")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsAfter = settings.readAll();
    QCOMPARE(settingsAfter, settingsBefore);
    // Besides the bytes being unchanged, the password text itself appears nowhere in the file.
    QVERIFY(!settingsAfter.contains(m_server.password.toUtf8()));

    // Saving the settings dialog keeps the section, so the next start still
    // uses the server and not a file of this station's own.
    {
        // The dialog sits in its own block so it is destroyed before the file is read back.
        frmSetting dialog(window.settings(), &window, window.stationDatabase());
        QVERIFY(dialog.cmdSave_Click());
    }
    const DatabaseSettings next =
        ReadDatabaseSettings([&dir](const QString& key) { return iniReader(dir.folder(), key); });
    // The enum is cast to int so QCOMPARE can print both sides when they differ.
    QCOMPARE(int(next.kind), int(DatabaseSettings::Kind::Server));
    QCOMPARE(next.server.database, database);
}

// byPsql loads the schema script first and statements run afterwards. ready means startup reports
// no problem. messageMentions is searched case-insensitively in the problems. nextTicket is only
// checked when ready.
void ServerStationTest::existingDatabase_data() {
    QTest::addColumn<bool>("byPsql");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("messageMentions");
    QTest::addColumn<qint64>("nextTicket");

    // Rows put into the three tables. tblTicketNo holds 41, so the next ticket drawn should be 42.
    const QStringList weighings = {
        "INSERT INTO tblTicketNo (No) VALUES (41)",
        "INSERT INTO tblProducts (Code, Name) VALUES ('J', 'Jagung')",
        "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) VALUES "
        "('0041', 'Jagung', 5, '2009-12-10 08:00:00', 'Budi')"};
    QTest::newRow("made with the documented psql command")
        << true << weighings << true << QString() << 42LL;
    // Tables made by hand with other column types are still accepted, as long as every expected
    // column is there.
    QTest::newRow("made by hand, other column types")
        << false
        << QStringList{"CREATE TABLE tblTransactions (RecNo VARCHAR(10) PRIMARY KEY, ProdCode "
                       "VARCHAR(50), Weight NUMERIC(10,2), DT TEXT, Operator VARCHAR(50))",
                       "CREATE TABLE tblProducts (Code VARCHAR(50), Name VARCHAR(50))",
                       "CREATE TABLE tblTicketNo (No INTEGER, DT TEXT)"} +
               weighings
        << true << QString() << 42LL;
    // Only tblProducts exists, so startup must refuse. nextTicket 0 is never read because
    // NextTicketNo is checked only when ready.
    QTest::newRow("one table only")
        << false
        << QStringList{"CREATE TABLE tblProducts (Code TEXT, Name TEXT)",
                       "INSERT INTO tblProducts VALUES ('J', 'Jagung')"}
        << false << "sebagian" << 0LL;
    // tblTransactions has no Operator column, and the message must name that column.
    QTest::newRow("a field missing")
        << false
        << QStringList{"CREATE TABLE tblTransactions (RecNo TEXT, ProdCode TEXT, Weight "
                       "DOUBLE PRECISION, DT TEXT)",
                       "CREATE TABLE tblProducts (Code TEXT, Name TEXT)",
                       "CREATE TABLE tblTicketNo (No BIGINT, DT TEXT)",
                       "INSERT INTO tblProducts VALUES ('J', 'Jagung')"}
        << false << "operator" << 0LL;
}

// A database that already has tables is used as it is, or, when they are not
// Brevan's, reported and left alone.
void ServerStationTest::existingDatabase() {
    QFETCH(bool, byPsql);
    QFETCH(QStringList, statements);
    QFETCH(bool, ready);
    QFETCH(QString, messageMentions);
    QFETCH(qint64, nextTicket);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    // "-1" runs the whole script in one transaction, and ON_ERROR_STOP=1 makes psql exit non-zero
    // at the first error. PGPASSWORD hands psql the password without a prompt.
    if (byPsql) {
        // psql -h HOST -p PORT -U USER -d NAME -1 -f resources/schema.sql
        QProcess psql;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), m_server.password);
        psql.setProcessEnvironment(environment);
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-h"), m_server.host, QStringLiteral("-p"),
                    QString::number(m_server.port), QStringLiteral("-U"), m_server.user,
                    QStringLiteral("-d"), database, QStringLiteral("-1"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"),
                    QStringLiteral(BREVAN_SOURCE_DIR "/resources/schema.sql")});
        // psql gets up to 60 seconds; a hang fails the test instead of blocking the run.
        QVERIFY(psql.waitForFinished(60000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
    }
    {
        QSqlDatabase db = m_server.connect(QStringLiteral("setup"), database);
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    // Every column of the public schema before startup. The later comparison covers only the three
    // tables, so tables startup adds beside them do not count as a change.
    const QString columnsBefore =
        rows(database,
             QStringLiteral(
                 "SELECT table_name, column_name, data_type FROM information_schema.columns WHERE "
                 "table_schema = 'public' ORDER BY 1, 2"))
            .join(QLatin1Char(','));
    const QStringList productsBefore = rows(database, QStringLiteral("SELECT * FROM tblProducts"));

    QTemporaryDir dir;
    QVERIFY(m_server.writeStation(dir.path(), database, m_server.password));
    // The Result only says whether startup itself ran. What the station reported is in
    // problems->problems.
    const Result<StartedStation> problems = StartTestStation(dir.path());
    QVERIFY(problems);
    const QString text = problems->problems.join(QLatin1Char('\n'));
    // A ready database gives an empty problems text, and an unready one any text at all.
    QCOMPARE(text.isEmpty(), ready);
    // For ready rows messageMentions is empty, and contains("") is always true, so this check
    // passes for them.
    QVERIFY2(text.contains(messageMentions, Qt::CaseInsensitive), qPrintable(text));
    if (!ready)
        QVERIFY2(text.contains(QStringLiteral("tidak diubah")), qPrintable(text));
    // Nothing about the three tables changed (tables of their own may be
    // added beside them), and no local file appeared.
    QCOMPARE(rows(database, QStringLiteral("SELECT table_name, column_name, data_type FROM "
                                           "information_schema.columns WHERE table_schema = "
                                           "'public' AND table_name IN ('tblproducts', "
                                           "'tblticketno', 'tbltransactions') ORDER BY 1, 2"))
                 .join(QLatin1Char(',')),
             columnsBefore);
    QCOMPARE(rows(database, QStringLiteral("SELECT * FROM tblProducts")), productsBefore);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("dBaseBrevan.db"))));
    if (ready) {
        // The record of printed tickets is made beside a database of an
        // older build.
        QVERIFY(tables(database).contains(QStringLiteral("tblticketprints")));
        // The draw continues from the stored 41 and must give 42 in both ready rows.
        const Result<qint64> next = NextTicketNo(problems->database, true);
        QVERIFY2(next, qPrintable(next.error().message()));
        QCOMPARE(*next, nextTicket);
    }
}

void ServerStationTest::refusedLogOn_data() {
    QTest::addColumn<QString>("password");     // in dbpassword; null: no such file
    QTest::addColumn<QString>("passFileLine"); // for PGPASSFILE; empty: none
    QTest::addColumn<QStringList>("extraKeys");
    QTest::addColumn<QString>("messageMentions");

    // Its own server description supplies the user and password that the rows embed in data.
    const PgServer server = PgServer::fromEnvironment();
    QTest::newRow("wrong password in dbpassword")
        << QStringLiteral("BukanSandinya") << QString() << QStringList()
        << "menolak nama pengguna atau kata sandi";
    QTest::newRow("unknown user") << server.password << QString()
                                  << QStringList{QStringLiteral("User=orang_lain")}
                                  << "menolak nama pengguna atau kata sandi";
    QTest::newRow("no password anywhere")
        << QString() << QString() << QStringList() << "menolak nama pengguna atau kata sandi";
    // The line "*:*:*:user:password" matches any host, port and database. With no dbpassword, the
    // log-on succeeds through it, so messageMentions is empty and the success branch is taken.
    QTest::newRow("password in the PostgreSQL password file")
        << QString() << QStringLiteral("*:*:*:%1:%2").arg(server.user, server.password)
        << QStringList() << QString();
    QTest::newRow("no such database")
        << server.password << QString() << QStringList{QStringLiteral("Name=tidak_ada")}
        << "tidak ada di server";
    // Port 1 is taken to have nothing listening, so the connection itself fails rather than the
    // log-on.
    QTest::newRow("nothing listens on the port")
        << server.password << QString() << QStringList{QStringLiteral("Port=1")}
        << "tidak dapat dihubungi";
}

// What the station says when the server does not let it in; the password
// never appears in it. A password file of libpq's own is used when the
// station has no dbpassword.
void ServerStationTest::refusedLogOn() {
    QFETCH(QString, password);
    QFETCH(QString, passFileLine);
    QFETCH(QStringList, extraKeys);
    QFETCH(QString, messageMentions);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    QTemporaryDir dir;
    // A null password writes no dbpassword file, and extraKeys override keys of the [Database]
    // section.
    QVERIFY(m_server.writeStation(dir.path(), database, password, extraKeys));
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    QFile pass(passFile);
    QVERIFY(pass.open(QIODevice::WriteOnly));
    // A file is written in every row, even with an empty line, so PGPASSFILE always points at this
    // test's own file and not at the user's usual password file.
    pass.write(passFileLine.toUtf8() + '\n');
    pass.close();
    // libpq ignores a password file that group or others can read, so the file is limited to its
    // owner.
    QVERIFY(pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The old value is kept and the scope guard puts it back on every exit, including a failed
    // QVERIFY. isNull tells an unset variable from one set to empty.
    const QByteArray oldPassFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (oldPassFile.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", oldPassFile);
    });

    const Result<StartedStation> problems = StartTestStation(dir.path());
    QVERIFY(problems);
    const QString text = problems->problems.join(QLatin1Char('\n'));
    // Drawing a ticket is an operation that needs the server: it must succeed after a good log-on
    // and repeat the refusal after a bad one.
    const Result<qint64> draw = NextTicketNo(problems->database, true);
    if (messageMentions.isEmpty()) {
        QVERIFY2(text.contains(QStringLiteral("tabel baru")), qPrintable(text));
        QVERIFY2(draw, qPrintable(draw.error().message()));
        return;
    }
    QVERIFY2(text.contains(messageMentions), qPrintable(text));
    // Every later operation says the same, and nothing went to a local file.
    QVERIFY(!draw);
    QVERIFY2(draw.error().message().contains(messageMentions), qPrintable(draw.error().message()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("dBaseBrevan.db"))));
    // Neither the real password nor the wrong one may appear in the startup text or in the later
    // error.
    for (const QString& secret : {m_server.password, QStringLiteral("BukanSandinya")}) {
        QVERIFY(!text.contains(secret));
        QVERIFY(!draw.error().message().contains(secret));
    }
}

QTEST_MAIN(ServerStationTest)
#include "tst_serverstation.moc"
