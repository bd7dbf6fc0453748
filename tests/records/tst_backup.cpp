/*
 * Tests database backups: BackupDatabase copies taken while another process saves weighings,
 * rotation of the dated copies TakeBackup places in BackupFolderFor's folder, targets and failures
 * that must leave files and the database as they were, and BackupScheduler's timing and failure
 * reports. Each test makes its own database with makeDatabase inside a QTemporaryDir, and init
 * resets Clock before every test. Peek opens the database and its copies read-only on its own Qt
 * SQL connection, so the checks read the files apart from the program's data source. The scheduler
 * tests fix or rely on Clock, so copy names can be predicted.
 */
#include "FileTargets.h"
#include "TestStation.h"
#include "core/Clock.h"
#include "db/DataSource.h"
#include "records/BackupScheduler.h"
#include "records/DatabaseBackup.h"
#include "schema/StationSetup.h"
#include "widgets/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// A plain read-only look into a database file, apart from the program's data
// source.
class Peek {
public:
    // A UUID connection name lets several Peeks be open at once, as when the original and a copy
    // are read in one loop. The open result is not checked: a file that fails to open shows up as
    // a "failed: " line from rows().
    explicit Peek(const QString& path)
        : m_name(QUuid::createUuid().toString()),
          m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name)) {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_db.open();
    }
    // The handle is closed and dropped before removeDatabase, because Qt warns if a connection
    // name is removed while a QSqlDatabase still refers to it.
    ~Peek() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Every row of a query, its columns joined by "|".
    QStringList rows(const QString& sql) {
        QSqlQuery query(m_db);
        QStringList found;
        // A failed query gives one "failed: " line holding the SQL rather than an empty list, so a
        // comparison shows what went wrong. Each value goes through QVariant::toString, so a NULL
        // comes out as an empty column.
        if (!query.exec(sql))
            return {QStringLiteral("failed: ") + sql};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            found << columns.join(QLatin1Char('|'));
        }
        return found;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Only the station's weighings, in RecNo order; the 3000 history rows all start with P and are
// left out, so a copy's rows can be compared as the start of the final list.
const QString Weighings =
    QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions "
                   "WHERE RecNo NOT LIKE 'P%' ORDER BY RecNo");

// Every outcome the scheduler reports goes to outcomes, in order (which must
// outlive the scheduler).
void collect(BackupScheduler& scheduler, std::vector<Result<BackupCopy>>* outcomes) {
    // The connection has no receiver context, so it lasts until the scheduler is destroyed.
    QObject::connect(
        &scheduler, &BackupScheduler::finished,
        [outcomes](const Result<BackupCopy>& outcome) { outcomes->push_back(outcome); });
}

// Returns an empty path when the file cannot be created; each test checks that with QVERIFY.
QString makeDatabase(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("dBaseBrevan.db"));
    return CreateDatabaseFile(path) ? path : QString();
}

} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::reset(); }

    // A station saves weighings while copies are taken: every copy passes the
    // check and holds exactly the weighings committed up to one moment, with
    // the ticket counter of that moment.
    void copiesTakenWhileSavingAreConsistent() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        {
            // Enough history for a copy to take many steps.
            QVERIFY(UseTestDatabase(database).ok());
            Connection connection = OpenTestConnection();
            QSqlQuery query(connection.database());
            // Rows P00001 to P03000, so the copy has many pages to take. printf('P%05d', 7) gives
            // P00007, and weights run from 0.5 to 3000 * 0.5 = 1500.
            QVERIFY(query.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                "SELECT printf('P%05d', i), 'Riwayat ' || i, i * 0.5, "
                "'2025-01-01 00:00:00', 'Lama' FROM n")));
        }
        QProcess station;
        // The helper is given the folder, a count of 400, a product, an operator and --wait; it
        // prints "ready" and waits for "go", so the copying starts just as the saving does.
        station.start(QStringLiteral(STATION_SAVER),
                      {dir.path(), QStringLiteral("400"), QStringLiteral("Beras"),
                       QStringLiteral("Budi"), QStringLiteral("--wait")});
        QVERIFY(station.waitForReadyRead(30000));
        QCOMPARE(station.readLine().trimmed(), QByteArray("ready"));
        station.write("go\n");

        QStringList copies;
        // Copies are taken back to back while the station runs, up to 200 of them.
        // waitForFinished(20) gives the station at most 20 ms between copies and returns early
        // once it ends.
        while (station.state() != QProcess::NotRunning && copies.size() < 200) {
            const QString copy = dir.filePath(QStringLiteral("copy-%1.db").arg(copies.size()));
            const Result<BackupCopy> outcome = BackupDatabase(database, copy, {2, 1, nullptr});
            QVERIFY2(outcome.ok(), qPrintable(outcome.error().message()));
            copies << copy;
            station.waitForFinished(20);
        }
        // The loop may stop at 200 copies with the station still running, so this waits up to two
        // minutes for it to end and then requires exit code 0.
        QVERIFY(station.state() == QProcess::NotRunning || station.waitForFinished(120000));
        QCOMPARE(station.exitCode(), 0);

        // After the station ends, the database must hold all 400 of its weighings.
        const QStringList committed = Peek(database).rows(Weighings);
        QCOMPARE(committed.size(), 400);
        bool sawPartOfTheRun = false;
        for (const QString& copy : copies) {
            Peek peek(copy);
            const QStringList rows = peek.rows(Weighings);
            // A copy with n weighings must hold exactly the first n in RecNo order and a ticket
            // counter of n. For example, a copy with 137 rows must match committed.mid(0, 137) and
            // hold No = 137, so nothing is half taken.
            QCOMPARE(rows, committed.mid(0, rows.size()));
            QCOMPARE(peek.rows(QStringLiteral("SELECT No FROM tblTicketNo")),
                     QStringList{QString::number(rows.size())});
            QCOMPARE(peek.rows(QStringLiteral("SELECT count(*) FROM tblTransactions WHERE RecNo "
                                              "LIKE 'P%'")),
                     QStringList{QStringLiteral("3000")});
            // Each copy also keeps all 3000 history rows and is in delete journal mode.
            QCOMPARE(peek.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{"delete"});
            // At least one copy must hold some but not all of the 400, or no copy was taken while
            // saving went on and the consistency checks prove nothing.
            sawPartOfTheRun = sawPartOfTheRun || (rows.size() > 0 && rows.size() < 400);
        }
        QVERIFY2(sawPartOfTheRun, "no copy was taken while the station saved");
        ForgetTestDatabase(QString());
    }

    void rotationKeepsTheNewestThirty() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        const QDir backups(BackupFolderFor(database));
        QVERIFY(QDir().mkpath(backups.path()));
        // Makes an empty file under the backup folder; only the names count in this test.
        const auto touch = [&backups](const QString& name) {
            QFile file(backups.filePath(name));
            return file.open(QIODevice::WriteOnly);
        };
        // 30 older backups (one a second backup within its second), and files
        // that are not backups.
        for (int day = 2; day <= 30; ++day)
            QVERIFY(touch(
                QStringLiteral("dBaseBrevan-202601%1-080000.db").arg(day, 2, 10, QChar('0'))));
        // With days 2 to 30 this gives 29 + 1 = 30 backups. The -2 copy shares the second of
        // 20260102-080000.
        QVERIFY(touch(QStringLiteral("dBaseBrevan-20260102-080000-2.db")));
        for (const char* other : {"notes.txt", "dBaseBrevan-lama.db", "Other-20250101-000000.db"})
            QVERIFY(touch(QString::fromLatin1(other)));

        // The new copy takes its name from the moment given, 2026-02-01 07:00:05, and makes 31
        // backups, one over the limit.
        const Result<BackupCopy> outcome =
            TakeBackup(database, QDateTime(QDate(2026, 2, 1), QTime(7, 0, 5)));
        QVERIFY2(outcome.ok(), qPrintable(outcome.error().message()));
        QCOMPARE(outcome->file, backups.filePath(QStringLiteral("dBaseBrevan-20260201-070005.db")));

        // Exactly the oldest by name goes: 20260102-080000.db is removed and its -2 sibling
        // becomes first, while the new copy comes last.
        const QStringList kept = BackupFiles(backups.path(), database);
        QCOMPARE(kept.size(), BackupsKept);
        QCOMPARE(kept.first(),
                 backups.filePath(QStringLiteral("dBaseBrevan-20260102-080000-2.db")));
        QVERIFY(!backups.exists(QStringLiteral("dBaseBrevan-20260102-080000.db")));
        QCOMPARE(kept.last(), outcome->file);
        // Files that do not match the backup name pattern, including a same-prefix name with no
        // date and another database's dated copy, are never removed.
        for (const char* other : {"notes.txt", "dBaseBrevan-lama.db", "Other-20250101-000000.db"})
            QVERIFY(backups.exists(QString::fromLatin1(other)));
    }

    // A clock that was ahead named older copies after today's: the copy just
    // made is kept all the same, and the rotation takes the oldest of the others.
    void rotationKeepsTheNewCopyAmongFutureNames() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        const QDir backups(BackupFolderFor(database));
        QVERIFY(QDir().mkpath(backups.path()));
        // BackupsKept copies dated January 2099, all later than the new copy's date, fill the
        // folder to the limit.
        for (int day = 1; day <= BackupsKept; ++day) {
            QFile file(backups.filePath(
                QStringLiteral("dBaseBrevan-209901%1-080000.db").arg(day, 2, 10, QChar('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Result<BackupCopy> outcome =
            TakeBackup(database, QDateTime(QDate(2026, 2, 1), QTime(7, 0, 5)));
        QVERIFY2(outcome.ok(), qPrintable(outcome.error().message()));
        QVERIFY(QFileInfo::exists(outcome->file));
        const QStringList kept = BackupFiles(backups.path(), database);
        QCOMPARE(kept.size(), BackupsKept);
        // The new copy sorts first by name, yet it is the one kept; the removed one is 20990101,
        // the oldest of the others, while 20990102 stays.
        QCOMPARE(kept.first(), outcome->file);
        QVERIFY(!backups.exists(QStringLiteral("dBaseBrevan-20990101-080000.db")));
        QVERIFY(backups.exists(QStringLiteral("dBaseBrevan-20990102-080000.db")));
    }

    // A device, a FIFO or a symbolic link as --output is refused before
    // anything is written, and stays as it was.
    void targetThatIsNoFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device") << "device";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("fifo") << "fifo";
    }
    void targetThatIsNoFileIsRefused() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = MakeOddTarget(kind, folder, QStringLiteral("copy.db"));
        // MakeOddTarget gives an empty path when it cannot make the target; only a device may be
        // skipped for that, and any other kind then fails the test.
        if (target.isEmpty() && kind == QLatin1String("device"))
            QSKIP("making a device file needs root");
        QVERIFY(!target.isEmpty());
        // Default options, with nothing asking the copy to stop.
        const Result<BackupCopy> outcome = BackupDatabase(database, target);
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::Failed);
        QVERIFY2(outcome.error().message().contains(QStringLiteral("bukan berkas biasa")),
                 qPrintable(outcome.error().message()));
        // The odd target must be unchanged, and no temporary part may be left in the folder.
        QVERIFY(OddTargetUntouched(kind, target));
        QCOMPARE(LeftOverParts(folder), QStringList());
    }

    // A copy that does not fit fails, and leaves the older copy under its
    // name as it was, with nothing beside it.
    void fullDiskLeavesTheOldCopy() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        const QString folder = dir.filePath(QStringLiteral("small"));
        // SmallFileSystem mounts a small file system at folder; when it cannot, the test is
        // skipped with its reason.
        SmallFileSystem disk(folder);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason));
        const QString target = QDir(folder).filePath(QStringLiteral("copy.db"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The older copy under the target name holds the three bytes "old".
            QCOMPARE(old.write("old"), 3);
        }
        // The disk is filled before the copy, so the copy cannot fit.
        QVERIFY(disk.fill());
        const Result<BackupCopy> outcome = BackupDatabase(database, target);
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::Failed);
        QVERIFY2(outcome.error().message().startsWith(
                     QStringLiteral("Cadangan database tidak dapat dibuat")),
                 qPrintable(outcome.error().message()));
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Hidden files are listed too, so a temporary file left beside the copy would show; only
        // the old copy and the filler may remain.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"copy.db", "filler"}));
    }

    void unwritableTargetFails_data() {
        // An empty blocker means no file is made, as in the row that targets the database itself.
        QTest::addColumn<QString>("blocker"); // a file where a folder is needed
        QTest::addColumn<QString>("target");  // empty: the Backup folder
        QTest::newRow("Backup folder is a file") << "Backup"
                                                 << "";
        QTest::newRow("output under a file") << "plain"
                                             << "plain/copy.db";
        QTest::newRow("the database itself") << ""
                                             << "dBaseBrevan.db";
    }
    void unwritableTargetFails() {
        QFETCH(QString, blocker);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        // The database's bytes are kept, so a failed backup can be shown to leave it unchanged.
        QFile original(database);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        if (!blocker.isEmpty()) {
            QFile file(dir.filePath(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // An empty target goes through TakeBackup into the Backup folder, which that row blocks
        // with a file of the same name; any other target goes straight to BackupDatabase.
        const Result<BackupCopy> outcome = target.isEmpty()
                                               ? TakeBackup(database, Clock::now())
                                               : BackupDatabase(database, dir.filePath(target));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().kind, Error::Kind::Failed);
        QVERIFY2(outcome.error().message().startsWith(
                     QStringLiteral("Cadangan database tidak dapat dibuat")),
                 qPrintable(outcome.error().message()));
        QFile after(database);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        // Nothing left beside the database (and its ledger key and head) and the blocker.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        files.removeAll(QStringLiteral("ledger.key"));
        files.removeAll(QStringLiteral("ledger.head"));
        files.removeAll(QStringLiteral("ledger.head.spare"));
        // After the ledger files are removed from the list, only the database is left, plus the
        // blocker when there is one.
        QCOMPARE(files.size(), blocker.isEmpty() ? 1 : 2);
    }

    // A database whose index disagrees with its table is copied as it is; the
    // copy fails its check and is removed.
    void damagedCopyIsRemoved() {
        QTemporaryDir dir;
        // Built directly with Qt SQL rather than makeDatabase, because this file needs a damaged
        // schema.
        const QString database = dir.filePath(QStringLiteral("dBaseBrevan.db"));
        const QString name = QStringLiteral("damage");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(database);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (a INTEGER)")));
            QVERIFY(query.exec(QStringLiteral("CREATE INDEX ta ON t (a)")));
            QVERIFY(query.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                "INSERT INTO t SELECT i FROM n")));
            // Point the index's entry in the schema at the table's own pages.
            QVERIFY(query.exec(QStringLiteral("PRAGMA writable_schema = ON")));
            // Pointing index ta at table t's root page damages the file in a way integrity_check
            // reports. The copy itself still goes through, and the check fails on the copy.
            QVERIFY(query.exec(QStringLiteral(
                "UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE "
                "name = 't') WHERE name = 'ta'")));
            db.close();
        }
        // Removed only after the block has ended, so no QSqlDatabase handle still uses the
        // connection name.
        QSqlDatabase::removeDatabase(name);
        const QString target = dir.filePath(QStringLiteral("copy.db"));
        const Result<BackupCopy> outcome = BackupDatabase(database, target);
        QVERIFY2(!outcome && outcome.error().kind == DamagedCopy,
                 qPrintable(outcome.error().message()));
        QVERIFY2(outcome.error().message().contains(QStringLiteral("integrity_check")),
                 qPrintable(outcome.error().message()));
        // Only the source is left in the folder: the damaged copy has been removed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"dBaseBrevan.db"});
    }

    // A copy stopped part way (the window closing) fails as stopped, and
    // leaves neither the copy nor its temporary file.
    void stoppedCopyLeavesNothing() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        // The stop flag is already set before the call, so the copy is told to stop at once.
        const std::atomic<bool> stop{true};
        const QString target = dir.filePath(QStringLiteral("copy.db"));
        const Result<BackupCopy> outcome = BackupDatabase(database, target, {1, 0, &stop});
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::Stopped);
        QVERIFY2(outcome.error().message().startsWith(
                     QStringLiteral("Cadangan database tidak dapat dibuat")),
                 qPrintable(outcome.error().message()));
        // Neither the target nor any temporary part of it may remain.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(LeftOverParts(dir.path()), QStringList());
    }

    // The window's backups: one at once, then one each interval.
    void schedulerTakesOneAtOnceThenEachInterval() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        // With the clock fixed at 2026-03-01 06:00, both backups get the same second, so the
        // second takes the -2 suffix.
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(6, 0)));
        std::vector<Result<BackupCopy>> finished;
        {
            BackupScheduler scheduler(database);
            collect(scheduler, &finished);
            // The scheduler is started with 100, and the test waits up to 20 s for two outcomes:
            // the one at once and the one after the interval.
            scheduler.start(100);
            QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 2, 20000);
            for (const Result<BackupCopy>& outcome : finished)
                QVERIFY2(outcome.ok(), qPrintable(outcome.error().message()));
        }
        // The scheduler is destroyed at the end of the block before the files are checked.
        const QDir backups(BackupFolderFor(database));
        QVERIFY(backups.exists(QStringLiteral("dBaseBrevan-20260301-060000.db")));
        QVERIFY(backups.exists(QStringLiteral("dBaseBrevan-20260301-060000-2.db")));
    }

    // A failure is told once, until a backup succeeds again.
    void schedulerTellsAFailureOnce() {
        QTemporaryDir dir;
        const QString database = makeDatabase(dir.path());
        QVERIFY(!database.isEmpty());
        const QString folder = BackupFolderFor(database);
        // A plain file at the backup folder's path makes every backup fail until it is removed.
        const auto block = [&folder] {
            QFile blocker(folder);
            return blocker.open(QIODevice::WriteOnly);
        };
        std::vector<Result<BackupCopy>> finished;
        BackupScheduler scheduler(database);
        collect(scheduler, &finished);
        QSignalSpy told(&scheduler, &BackupScheduler::failureToTell);
        // Asks for one backup and waits up to 20 s for exactly one new outcome; it is true only if
        // that outcome arrived and succeeded.
        const auto backup = [&] {
            const size_t before = finished.size();
            scheduler.backupNow();
            return QTest::qWaitFor([&] { return finished.size() == before + 1; }, 20000) &&
                   finished.back().ok();
        };
        QVERIFY(block());
        // Two failures in a row are told only once, and the message names the folder in native
        // separators.
        QVERIFY(!backup());
        QVERIFY(!backup());
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().first().toString().contains(QDir::toNativeSeparators(folder)));
        // One success resets the failure report, so the next failure, after the folder is blocked
        // again, is told a second time.
        QVERIFY(QFile::remove(folder));
        QVERIFY(backup());
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(block());
        QVERIFY(!backup());
        QCOMPARE(told.size(), 2);
    }
};

QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
