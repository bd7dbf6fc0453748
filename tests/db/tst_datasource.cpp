/*
 * Tests how a station reaches its database. They cover registering a SQLite file or PostgreSQL
 * server, opening connections, preparing or checking the database, the weighing store and its
 * stored date form, and reading the [Database] section of Setting.dat. Most tests first pick the
 * database with UseTestDatabase, then build StationDatabase objects through TestDatabase() or open
 * one with OpenTestConnection(); these share one process-wide choice, so each test sets its own
 * before using them. MessageBox runs in test mode, recording what would be shown, so tests can
 * require that the store layer shows nothing.
 */
#include "TestStation.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "store/TicketPrints.h"
#include "store/Weighings.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened. Tests compare these bytes before and
// after a step to prove a file was left untouched.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns only from this helper, recording the failure while the calling test
// goes on. The count written is not checked.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A SQLite file made by hand, outside the program.
void makeDatabase(const QString& path, const QStringList& statements) {
    {
        // A connection named apart from the program's own. The inner scope destroys db and query
        // before removeDatabase, because Qt warns about removing a connection that is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "handmade");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("handmade");
}

} // namespace

class DataSourceTest : public QObject {
    Q_OBJECT
private slots:
    // Test mode makes MessageBox record messages instead of displaying them.
    void initTestCase() { MessageBox::setTestMode(true); }
    // Cleared before every test, so shown() lists only the current test's messages.
    void init() { MessageBox::clearShown(); }

    void registrationPointsAtTheGivenFile();
    void registrationFailure_data();
    void registrationFailure();
    void connectionIsFreshDurableAndReleased();
    void missingFileIsReportedNotCreated();
    void passwordOverride();

    void missingDatabaseIsCreatedFromTheSchema();
    void existingDatabaseIsNeverReplaced_data();
    void existingDatabaseIsNeverReplaced();
    void ticketPrintRecordBesideTheTables();
    void lastPickerDayInTheList();

    void weighingRepository();
    void storedMoments_data();
    void storedMoments();

    void databaseSection_data();
    void databaseSection();
    void serverRegistration();
    void brokenSectionRegistersNothing();
};

void DataSourceTest::registrationPointsAtTheGivenFile() {
    QTemporaryDir first, second;
    // A first registration on another folder must not stick: the second result carries the second
    // path.
    QVERIFY(SqliteDataSource(first.filePath("dBaseBrevan.db")));
    const Result<DataSourceInfo> info = SqliteDataSource(second.filePath("dBaseBrevan.db"));
    QVERIFY(info);
    QCOMPARE(info->name, QString("Brevan"));
    QCOMPARE(info->driver, QString("QSQLITE"));
    QCOMPARE(info->database, second.filePath("dBaseBrevan.db"));
    QVERIFY(MessageBox::shown().isEmpty());
    // Registering creates no file: the database is made (or checked) separately.
    QVERIFY(!QFileInfo::exists(second.filePath("dBaseBrevan.db")));
}

void DataSourceTest::registrationFailure_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("folder does not exist") << "missing/dBaseBrevan.db";
    QTest::newRow("path is a folder") << "sub";
    QTest::newRow("path ends in a separator") << "sub/";
    QTest::newRow("empty path") << "";
}

void DataSourceTest::registrationFailure() {
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    MessageBox::clearShown();

    // The empty row passes an empty path rather than a path inside dir.
    const QString path = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
    const Result<DataSourceInfo> registered = SqliteDataSource(path);
    QVERIFY(!registered);
    // Every failing case gives the same fixed message, whatever the reason.
    QCOMPARE(registered.error().message(), QString("DSN Creation Failed"));
    // The window tells it; the store shows nothing.
    QVERIFY(MessageBox::shown().isEmpty());
}

// A database made outside the program in the default journal mode: the
// program's connections switch it to WAL, and the connection the station
// keeps since start-up holds the WAL and its index open, so closing an
// operation's connection neither checkpoints into the file nor removes the
// WAL. The kept connection is lent to one operation at a time.
void DataSourceTest::connectionIsFreshDurableAndReleased() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    // Made with the schema's statements but outside the program, so the file starts in SQLite's
    // default journal mode.
    makeDatabase(path, SchemaStatements());
    QVERIFY(UseTestDatabase(path));
    const StationDatabase station = TestDatabase();
    // Preparing the station opens the connection it keeps. The names captured next therefore
    // already include it.
    QVERIFY(PrepareDatabase(station));
    const QStringList before = QSqlDatabase::connectionNames();
    QString kept;
    // Three rounds show that the same kept connection is lent each time and the main file never
    // changes between rounds.
    for (int round = 0; round < 3; ++round) {
        // Snapshot of the main file at the start of the round. Writes made during the round must
        // stay in the WAL.
        const QByteArray file = fileBytes(path);
        {
            const Connection first = station.OpenConnection();
            // Opened while the first is still held, so it cannot borrow the kept connection and
            // gets one of its own.
            const Connection second = station.OpenConnection();
            QVERIFY(first.isOpen() && second.isOpen());
            QVERIFY(first.database().connectionName() != second.database().connectionName());
            // The same kept connection each time; the second is one of its own.
            if (kept.isEmpty())
                kept = first.database().connectionName();
            QCOMPARE(first.database().connectionName(), kept);
            QVERIFY(before.contains(kept));
            QSqlQuery query(first.database());
            QVERIFY(query.exec("PRAGMA journal_mode") && query.next());
            QCOMPARE(query.value(0).toString(), QString("wal"));
            QVERIFY(query.exec("PRAGMA synchronous") && query.next());
            QCOMPARE(query.value(0).toInt(), 2); // FULL
            QVERIFY(query.exec("PRAGMA busy_timeout") && query.next());
            // At least 1000 ms of busy timeout, so a short lock by another connection waits
            // instead of failing at once.
            QVERIFY(query.value(0).toInt() >= 1000);
            QVERIFY(query.exec("INSERT INTO tblProducts (Code, Name) VALUES ('A', 'A')"));
        }
        // After both go out of scope, only the kept connection remains; the second's own
        // connection has been removed.
        QCOMPARE(QSqlDatabase::connectionNames(), before);
        QVERIFY(QFileInfo(path + "-wal").size() > 0);
        QVERIFY(QFileInfo::exists(path + "-shm"));
        QCOMPARE(fileBytes(path), file);
    }
}

void DataSourceTest::missingFileIsReportedNotCreated() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    // Registering a missing file in an existing folder succeeds; only opening it fails.
    QVERIFY(UseTestDatabase(path));
    const Connection connection = OpenTestConnection();
    QVERIFY(!connection.isOpen());
    QVERIFY(connection.errorText().contains("tidak ditemukan"));
    // The failed open left no file behind.
    QVERIFY(!QFileInfo::exists(path));
}

void DataSourceTest::passwordOverride() {
    QTemporaryDir dir;
    const QString file = dir.filePath("dbpassword");
    // No file: no password of the station's own (libpq's password file).
    QCOMPARE(*ReadDatabasePassword(dir.path()), QString());

    // The ';' stays part of the password, and the trailing newline is stripped.
    writeFile(file, "Rahasia;Baru\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(*ReadDatabasePassword(dir.path()), QString("Rahasia;Baru"));

    // Readable by others: not used, and the reason never shows the password.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const Result<QString> readable = ReadDatabasePassword(dir.path());
    QVERIFY(!readable);
    QVERIFY(readable.error().message().contains("dbpassword"));
    QVERIFY(!readable.error().message().contains("Rahasia"));

    // A file holding only a newline, which is an empty password, is refused even with owner-only
    // permissions.
    writeFile(file, "\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!ReadDatabasePassword(dir.path()));
    QVERIFY(QFile::remove(file));
    // Once the file is gone, reading succeeds again with no password.
    QVERIFY(ReadDatabasePassword(dir.path()));
}

void DataSourceTest::missingDatabaseIsCreatedFromTheSchema() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    QVERIFY(UseTestDatabase(path));
    const Result<PreparedDatabase> state = PrepareDatabase(TestDatabase());
    QVERIFY2(state, qPrintable(state.error().message()));
    // The notice of a newly made database names its path in the platform's separators.
    QVERIFY(state->created);
    QVERIFY(state->notice.contains(QDir::toNativeSeparators(path)));
    // Only the database itself is left in the folder (no temporary files).
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // No leftover file with ".new" in its name, which rules out an unfinished temporary copy.
    QVERIFY2(files.filter(".new").isEmpty(), qPrintable(files.join(',')));

    const Connection connection = OpenTestConnection();
    QVERIFY(connection.isOpen());
    QSqlQuery query(connection.database());
    // RecNo is unique and required: a repeated '0001' and a NULL are both refused.
    QVERIFY(query.exec("INSERT INTO tblTransactions (RecNo) VALUES ('0001')"));
    QVERIFY(!query.exec("INSERT INTO tblTransactions (RecNo) VALUES ('0001')"));
    QVERIFY(!query.exec("INSERT INTO tblTransactions (RecNo) VALUES (NULL)"));
    // The schema made an index whose SQL mentions DT.
    QVERIFY(query.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%DT%'"));
    QVERIFY(query.next());

    // Started again: the same file is used as it is.
    const Result<PreparedDatabase> again = PrepareDatabase(TestDatabase());
    // A second preparation keeps the file: nothing is created and no notice is given.
    QVERIFY(again && !again->created && again->notice.isEmpty());
    // CreateDatabaseFile refuses a file that already exists rather than overwriting it.
    const Result<> made = CreateDatabaseFile(path);
    QVERIFY(!made);
    QVERIFY(made.error().message().contains("sudah ada"));
}

void DataSourceTest::existingDatabaseIsNeverReplaced_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("messageMentions");
    QTest::newRow("text file") << QByteArray("not a database\n") << QStringList() << false
                               << "rusak";
    // A zero-byte file opens as an empty SQLite database, so the complaint is the missing
    // tblTransactions, not a damaged file.
    QTest::newRow("empty file") << QByteArray() << QStringList() << false << "tblTransactions";
    QTest::newRow("a table missing")
        << QByteArray()
        << QStringList{"CREATE TABLE tblTransactions (RecNo TEXT, ProdCode TEXT, Weight REAL, "
                       "DT TEXT, Operator TEXT)",
                       "CREATE TABLE tblProducts (Code TEXT, Name TEXT)"}
        << false << "tblTicketNo";
    // tblTransactions lacks Operator, and the message names the table the field is missing from.
    QTest::newRow("a field missing")
        << QByteArray()
        << QStringList{"CREATE TABLE tblTransactions (RecNo TEXT, ProdCode TEXT, Weight REAL, "
                       "DT TEXT)",
                       "CREATE TABLE tblProducts (Code TEXT, Name TEXT)",
                       "CREATE TABLE tblTicketNo (No INTEGER, DT TEXT)"}
        << false << "tblTransactions";
    // Complete tables made elsewhere are accepted as ready. The empty mention checks nothing about
    // the notice.
    QTest::newRow("made elsewhere, complete")
        << QByteArray()
        << QStringList{"CREATE TABLE tblTransactions (RecNo TEXT, ProdCode TEXT, Weight REAL, "
                       "DT TEXT, Operator TEXT)",
                       "CREATE TABLE tblProducts (Code TEXT, Name TEXT)",
                       "CREATE TABLE tblTicketNo (No INTEGER, DT TEXT)",
                       "INSERT INTO tblProducts VALUES ('A', 'A')"}
        << true << "";
}

void DataSourceTest::existingDatabaseIsNeverReplaced() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    QFETCH(bool, ready);
    QFETCH(QString, messageMentions);
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    // Empty bytes make a zero-byte file, which makeDatabase then fills with the row's tables.
    writeFile(path, bytes);
    if (!statements.isEmpty())
        makeDatabase(path, statements);
    const QByteArray before = fileBytes(path);

    QVERIFY(UseTestDatabase(path));
    const Result<PreparedDatabase> state = PrepareDatabase(TestDatabase());
    QCOMPARE(state.ok(), ready);
    // The notice on success or the error on failure; either way it must mention the row's word.
    const QString message = state ? state->notice : state.error().message();
    // An existing file is never reported as created.
    QVERIFY(!state || !state->created);
    QVERIFY2(message.contains(messageMentions), qPrintable(message));
    if (!ready) {
        // Every refused file is named by its path and left byte for byte as it was.
        QVERIFY(message.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(fileBytes(path), before);
    }
}

// A database made before the record of printed tickets gets it at start,
// once, while the three tables stay exactly as they were.
void DataSourceTest::ticketPrintRecordBesideTheTables() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    const QStringList tables{
        "CREATE TABLE tblTransactions (RecNo TEXT, ProdCode TEXT, Weight REAL, DT TEXT, "
        "Operator TEXT)",
        "CREATE TABLE tblProducts (Code TEXT, Name TEXT)",
        "CREATE TABLE tblTicketNo (No INTEGER, DT TEXT)"};
    makeDatabase(path, tables);
    QVERIFY(UseTestDatabase(path));
    // Two starts. The second must find the added tables already there and add nothing.
    for (int start = 0; start < 2; ++start) {
        const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
    }
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    // rowid orders sqlite_master by creation, so the three hand-made tables come first.
    QVERIFY(query.exec("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    // Their SQL text is exactly what makeDatabase ran, so preparation did not rebuild them.
    QCOMPARE(found.mid(0, 3), tables);
    // Beside them: the ledger and the record of printed tickets, once each.
    const QStringList added = found.mid(3);
    QCOMPARE(added.filter("tblTicketPrints").size(), 1);
    QCOMPARE(added.filter("tblLedger").size(), 1);

    // A ticket never printed counts zero.
    QCOMPARE(*TicketPrintCount(connection.database(), "0001"), 0);
    QVERIFY(RecordTicketPrint(connection.database(), "0001",
                              QDateTime(QDate(2009, 5, 1), QTime(8, 0))));
    QVERIFY(RecordTicketPrint(connection.database(), "0001",
                              QDateTime(QDate(2009, 5, 2), QTime(8, 0))));
    // Two recorded prints of '0001' count 2, while '0002' still counts 0.
    QCOMPARE(*TicketPrintCount(connection.database(), "0001"), 2);
    QCOMPARE(*TicketPrintCount(connection.database(), "0002"), 0);
}

// The pickers' last day, 31/12/9999, ends a list range like any other day.
void DataSourceTest::lastPickerDayInTheList() {
    QTemporaryDir dir;
    QVERIFY(UseTestDatabase(dir.filePath("dBaseBrevan.db")));
    QVERIFY(PrepareDatabase(TestDatabase()));
    const Connection connection = OpenTestConnection();
    // The second weighing is at the last second of 9999-12-31.
    for (const auto& [recNo, moment] :
         {std::pair{"0001", QDateTime(QDate(2024, 5, 1), QTime(8, 0))},
          std::pair{"0002", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))}})
        QVERIFY(InsertWeighing(connection.database(),
                               WeighingRow::make(recNo, "Beras", 10, moment, "Ani")));
    // A range ending on the pickers' last day includes that day's weighing.
    const auto rows =
        SelectWeighingsOfDays(connection.database(), QDate(2024, 1, 1), QDate(9999, 12, 31));
    QVERIFY2(rows, qPrintable(rows.error().message()));
    QCOMPARE(rows->size(), size_t(2));
    const auto lastDay =
        SelectWeighingsOfDays(connection.database(), QDate(9999, 12, 31), QDate(9999, 12, 31));
    QVERIFY(lastDay);
    QCOMPARE(lastDay->size(), size_t(1));
    QCOMPARE(lastDay->front().RecNo, QString("0002"));
}

void DataSourceTest::weighingRepository() {
    QTemporaryDir dir;
    QVERIFY(UseTestDatabase(dir.filePath("dBaseBrevan.db")));
    QVERIFY(PrepareDatabase(TestDatabase()));
    const Connection connection = OpenTestConnection();
    QSqlDatabase db = connection.database();
    const QDate day(2009, 5, 1);
    // Builds a moment dayOffset days from 2009-05-01 at the given time.
    auto at = [day](int dayOffset, int hour, int minute, int second) {
        return QDateTime(day.addDays(dayOffset), QTime(hour, minute, second));
    };
    // Inserted out of RecNo order. '0002' and '0003' share 08:00, so RecNo decides their order.
    // '0001' has no weight, '0004' falls exactly at next midnight and '0005' one second after it.
    const QList<WeighingRow> rows = {
        WeighingRow::make("0003", "Beras", 12.5, at(0, 8, 0, 0), "Ani"),
        WeighingRow::make("0002", "Gula", 7.0, at(0, 8, 0, 0), "Ani"),
        WeighingRow::make("0001", "Garam", QVariant(), at(-1, 23, 59, 59), "Budi"),
        WeighingRow::make("0004", "Kopi 'Toraja'", 1.25, at(1, 0, 0, 0), "Budi"),
        WeighingRow::make("0005", "Teh", 3.0, at(1, 0, 0, 1), "Budi"),
    };
    for (const WeighingRow& row : rows)
        QVERIFY(InsertWeighing(db, row));
    QSqlQuery odd(db);
    // Written raw, bypassing InsertWeighing, so its DT is not in the stored form.
    QVERIFY(odd.exec("INSERT INTO tblTransactions (RecNo, DT) VALUES ('0009', '1/5/2009 8:00')"));
    auto recNos = [](const Result<std::vector<WeighingRow>>& found) {
        QStringList list;
        for (const WeighingRow& row : *found)
            list << row.RecNo;
        return list;
    };

    // Both bounds included; in order of DT, then RecNo; stored in the one form.
    const Result<std::vector<WeighingRow>> found =
        SelectWeighings(db, at(0, 0, 0, 0), at(1, 0, 0, 0));
    // From 2009-05-01 00:00:00 to 2009-05-02 00:00:00: '0001' is before the start and '0005' is
    // one second past the end, leaving 0002, 0003 and 0004.
    QCOMPARE(recNos(found), QStringList({"0002", "0003", "0004"}));
    QCOMPARE(found->at(1).weight(), QVariant(12.5));
    QCOMPARE(found->at(1).dateTime(), at(0, 8, 0, 0));
    QCOMPARE(found->at(2).ProdCode, QString("Kopi 'Toraja'"));
    QVERIFY(odd.exec("SELECT DT FROM tblTransactions WHERE RecNo = '0004'") && odd.next());
    // Stored as yyyy-MM-dd HH:mm:ss text.
    QCOMPARE(odd.value(0).toString(), QString("2009-05-02 00:00:00"));

    // The list's whole days: midnight of the next day counts, an odd DT is
    // kept as text and never falls in a range.
    QCOMPARE(recNos(SelectWeighingsOfDays(db, day, day)), QStringList({"0002", "0003", "0004"}));
    QCOMPARE(recNos(SelectWeighingsOfDays(db, day.addDays(-1), day.addDays(-1))),
             QStringList({"0001"}));
    // A missing weight reads back as a null value, not as zero.
    QVERIFY(SelectWeighingsOfDays(db, day.addDays(-1), day.addDays(-1))->front().weight().isNull());
    // A start after the end gives an empty list, not an error.
    QVERIFY(SelectWeighingsOfDays(db, day.addDays(2), day.addDays(-2))->empty());
    const Result<std::optional<WeighingRow>> oddRow = FindWeighing(db, "0009");
    // The odd row is still found by RecNo, marked OddMoment, and keeps its raw text in OddDT.
    QCOMPARE((*oddRow)->Moment, WeighingRow::OddMoment);
    QCOMPARE((*oddRow)->OddDT, QString("1/5/2009 8:00"));

    // Deleting returns the number of rows removed.
    QCOMPARE(*DeleteWeighing(db, "0003"), 1);
    // The quotes are part of the value, so nothing matches and nothing is deleted.
    QCOMPARE(*DeleteWeighing(db, "0003' OR '1'='1"), 0);
    QVERIFY(!FindWeighing(db, "0003")->has_value());
    // The same ticket number twice is refused with the engine's words kept apart.
    const Result<> again = InsertWeighing(db, rows.at(0));
    const Result<> twice = InsertWeighing(db, rows.at(0));
    QVERIFY(again && !twice);
    QCOMPARE(twice.error().kind, Error::Kind::Refused);
    QVERIFY(twice.error().text.contains("melanggar aturan tabel"));
    // The engine's own words go into detail, apart from the program's text.
    QVERIFY(twice.error().detail.contains("UNIQUE"));
}

void DataSourceTest::storedMoments_data() {
    QTest::addColumn<QString>("text");
    // An invalid moment means the text must be rejected.
    QTest::addColumn<QDateTime>("moment"); // invalid: not the stored form
    QTest::newRow("stored form") << "2009-12-11 14:05:33"
                                 << QDateTime(QDate(2009, 12, 11), QTime(14, 5, 33));
    QTest::newRow("midnight") << "2024-02-29 00:00:00"
                              << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    // 2023 is not a leap year, so 29 February does not exist.
    QTest::newRow("no such day") << "2023-02-29 00:00:00" << QDateTime();
    QTest::newRow("ISO T") << "2009-12-11T14:05:33" << QDateTime();
    QTest::newRow("short") << "2009-12-11 14:05" << QDateTime();
    QTest::newRow("letters") << "2009-1a-11 14:05:33" << QDateTime();
    // Hours run 00 to 23; 24:00:00 is refused rather than rolled into the next day.
    QTest::newRow("hour 24") << "2009-12-11 24:00:00" << QDateTime();
}

// One reader and one writer of the stored form, without QDateTime's parser.
void DataSourceTest::storedMoments() {
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    MomentKey key = 0;
    // The parse result matches whether the row expects a valid moment.
    QCOMPARE(ParseStoredMoment(text, &key), moment.isValid());
    QCOMPARE(StoredDateTimeValue(text), moment);
    if (moment.isValid()) {
        // The key produced by parsing converts back to the same moment.
        QCOMPARE(MomentDateTime(key), moment);
        QCOMPARE(StoredDateTimeText(moment), text);
        // Milliseconds are dropped, not rounded: 14:05:33.900 still writes 14:05:33.
        QCOMPARE(StoredDateTimeText(moment.addMSecs(900)), text); // to the second
    }
}

using Keys = QHash<QString, QString>;

void DataSourceTest::databaseSection_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("kind");
    // Port defaults to 5432, and an empty SslMode leaves nothing after '?'.
    QTest::addColumn<QString>("where"); // host:port/name@user?sslmode for a server
    QTest::addColumn<QString>("problemMentions");
    using Kind = DatabaseSettings::Kind;
    // No keys at all means the station's own file, with no problem.
    QTest::newRow("no section") << Keys{} << int(Kind::File) << ""
                                << "";
    QTest::newRow("the file, named") << Keys{{"Driver", "QSQLITE"}} << int(Kind::File) << ""
                                     << "";
    // The lowercase driver name is accepted and stored as QPSQL.
    QTest::newRow("a server") << Keys{{"Driver", "qpsql"},
                                      {"Host", "db.lokal"},
                                      {"Name", "brevan"},
                                      {"User", "st1"}}
                              << int(Kind::Server) << "db.lokal:5432/brevan@st1?"
                              << "";
    // "PostgreSQL" is read as QPSQL, and SslMode "Require" becomes lowercase "require".
    QTest::newRow("a server, every key")
        << Keys{{"Driver", "PostgreSQL"}, {"Host", "10.0.0.5"}, {"Port", "6543"},
                {"Name", "timbang"},      {"User", "st2"},      {"SslMode", "Require"}}
        << int(Kind::Server) << "10.0.0.5:6543/timbang@st2?require"
        << "";
    // The section is still usable as a server, but the problem points to the dbpassword file and
    // never repeats the password.
    QTest::newRow("password written there") << Keys{{"Driver", "QPSQL"},
                                                    {"Host", "h"},
                                                    {"Name", "n"},
                                                    {"User", "u"},
                                                    {"Password", "Rahasia"}}
                                            << int(Kind::Server) << "h:5432/n@u?"
                                            << "dbpassword";
    // Server keys without a driver are unusable, and the problem shows the line to write.
    QTest::newRow("no driver") << Keys{{"Host", "h"}, {"Name", "n"}, {"User", "u"}}
                               << int(Kind::Invalid) << ""
                               << "Driver=QPSQL";
    QTest::newRow("unknown driver")
        << Keys{{"Driver", "MySQL"}, {"Host", "h"}} << int(Kind::Invalid) << ""
        << "Driver=MySQL";
    // Every missing key is listed in one problem, here Host and User.
    QTest::newRow("keys missing") << Keys{{"Driver", "QPSQL"}, {"Name", "n"}} << int(Kind::Invalid)
                                  << ""
                                  << "Host, User";
    QTest::newRow("port not a number")
        << Keys{{"Driver", "QPSQL"}, {"Host", "h"}, {"Name", "n"}, {"User", "u"}, {"Port", "x1"}}
        << int(Kind::Invalid) << ""
        << "Port=x1";
    // 70000 lies above the largest TCP port, 65535.
    QTest::newRow("port out of range")
        << Keys{{"Driver", "QPSQL"}, {"Host", "h"}, {"Name", "n"}, {"User", "u"}, {"Port", "70000"}}
        << int(Kind::Invalid) << ""
        << "Port=70000";
    QTest::newRow("unknown ssl mode") << Keys{{"Driver", "QPSQL"},
                                              {"Host", "h"},
                                              {"Name", "n"},
                                              {"User", "u"},
                                              {"SslMode", "maybe"}}
                                      << int(Kind::Invalid) << ""
                                      << "SslMode=maybe";
}

// What the station's [Database] section asks for; a section that cannot be
// used says which key is wrong, and a password written there is refused
// without being repeated.
void DataSourceTest::databaseSection() {
    QFETCH(Keys, keys);
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(QString, problemMentions);
    // Keys are read through a lookup. A missing key gives QHash's empty QString.
    const DatabaseSettings settings =
        ReadDatabaseSettings([&keys](const QString& key) { return keys.value(key); });
    QCOMPARE(int(settings.kind), kind);
    QVERIFY2(settings.problem.contains(problemMentions), qPrintable(settings.problem));
    // contains("") always holds, so this line is what requires the problem to be empty exactly
    // when none is expected.
    QCOMPARE(settings.problem.isEmpty(), problemMentions.isEmpty());
    QVERIFY(!settings.problem.contains("Rahasia"));
    if (settings.kind == DatabaseSettings::Kind::Server) {
        const DataSourceInfo& server = settings.server;
        QCOMPARE(server.driver, QString("QPSQL"));
        QCOMPARE(QStringLiteral("%1:%2/%3@%4?%5")
                     .arg(server.host)
                     .arg(server.port)
                     .arg(server.database, server.user, server.sslMode),
                 where);
    }
}

// A server takes the password from the dbpassword file only: without one the
// station passes none (libpq then reads ~/.pgpass). A server that
// does not answer is reported by name.
void DataSourceTest::serverRegistration() {
    QTemporaryDir dir;
    DataSourceInfo server;
    server.driver = "QPSQL";
    server.host = "127.0.0.1";
    server.port = 1; // nothing listens there
    server.database = "brevan";
    server.user = "stasiun";
    // Registering a server does not contact it, so registration succeeds and nothing is shown.
    QVERIFY(UseTestDatabase(server));
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(TestDatabase().source().host, QString("127.0.0.1"));
    // Only opening reaches the server. The error names the database and host:port but never the
    // password passed in.
    const Connection connection = TestDatabase("Rahasia").OpenConnection();
    QVERIFY(!connection.isOpen());
    QVERIFY2(connection.errorText().contains("tidak dapat dihubungi") &&
                 connection.errorText().contains("\"brevan\" di server 127.0.0.1:1"),
             qPrintable(connection.errorText()));
    QVERIFY(!connection.errorText().contains("Rahasia"));

    // A server without a host is refused at registration, before any connection.
    server.host.clear();
    const Result<> refused = UseTestDatabase(server);
    QVERIFY(!refused);
    QCOMPARE(refused.error().text, QString("DSN Creation Failed"));
}

// A [Database] section that cannot be used never falls back to a file of the
// station's own: nothing is registered and every operation says why.
void DataSourceTest::brokenSectionRegistersNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dBaseBrevan.db");
    // The section names a server but lacks Host.
    writeFile(dir.filePath("Setting.dat"),
              "[Database]\r\nDriver=QPSQL\r\nName=brevan\r\nUser=stasiun\r\n");
    // A writer cannot start on it, and says why.
    const Result<std::unique_ptr<Station>> refused =
        Station::open(dir.path(), StationPurpose::Saving);
    QVERIFY(!refused);
    QVERIFY2(refused.error().message().contains("[Database]") &&
                 refused.error().message().contains("Host"),
             qPrintable(refused.error().message()));
    // The window's station opens with no database, and tells it.
    const Result<std::unique_ptr<Station>> window =
        Station::open(dir.path(), StationPurpose::Window);
    QVERIFY(window);
    // The unusable section is not counted as a registration failure; it shows up among the
    // problems instead.
    QVERIFY(!(*window)->registrationFailure());
    QVERIFY2(!(*window)->problems().isEmpty() &&
                 (*window)->problems().first().contains("[Database]") &&
                 (*window)->problems().first().contains("Host"),
             qPrintable((*window)->problems().join('\n')));
    // Every operation on this database fails and names the missing key.
    const Connection connection = (*window)->database().OpenConnection();
    QVERIFY(!connection.isOpen());
    QVERIFY2(connection.errorText().contains("Host"), qPrintable(connection.errorText()));
    // No file of the station's own was made as a fallback.
    QVERIFY(!QFileInfo::exists(path));

    // Without the section the file is made and used as always.
    QVERIFY(QFile::remove(dir.filePath("Setting.dat")));
    const Result<std::unique_ptr<Station>> fine = Station::open(dir.path(), StationPurpose::Saving);
    QVERIFY(fine);
    // With the section gone, the one problem is the notice about the newly made file.
    QCOMPARE((*fine)->problems().size(), 1); // the new file
    QVERIFY((*fine)->database().OpenConnection().isOpen());
}

QTEST_MAIN(DataSourceTest)
#include "tst_datasource.moc"
