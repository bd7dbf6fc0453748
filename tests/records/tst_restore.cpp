// Restore puts back only a backup whose ledger holds under the station's own
// key, never overwrites an earlier set-aside database, and the station's lock
// keeps a restore and the processes that save apart.

#include "Sqlite3Tool.h"
#include "TestStation.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerFiles.h"
#include "ledger/LedgerHead.h"
#include "records/DatabaseBackup.h"
#include "records/DatabaseRestore.h"
#include "records/StationLock.h"
#include "settings/DatabaseSection.h"
#include "weighing/SaveTransaction.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString databaseIn(const QString& folder) {
    return joinPath(folder, QString::fromLatin1(ProgramFiles::DatabaseFile));
}

// A SQLite station in folder, started as the program starts it, with count
// weighings saved; false when something failed.
bool makeStation(const QString& folder, int count) {
    const Result<std::unique_ptr<Station>> prepared = Station::open(folder, StationPurpose::Saving);
    if (!prepared)
        return false;
    for (int i = 0; i < count; ++i) {
        SaveRequest request;
        request.productText = QStringLiteral("Beras");
        request.weight = 100 + i;
        request.moment = QDateTime(QDate(2026, 3, 1), QTime(8, i));
        request.operatorName = QStringLiteral("Budi");
        request.weightShown = QString::number(request.weight);
        request.unit = QStringLiteral("kg");
        if (!SaveTransaction((*prepared)->database(), request))
            return false;
    }
    return true;
}

// As the restore verb names them: the station's key and head.
void nameStationFiles(const QString& folder) {
    const auto none = [](const QString&) { return QString(); };
    (void)UseTestDatabase(databaseIn(folder));
    SetTestLedgerFiles(StationLedgerKeyFile(folder, databaseIn(folder), none),
                       StationLedgerHeadFile(folder, databaseIn(folder), none));
}

int weighingsIn(const QString& database) {
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "count");
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")) && query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

} // namespace

class RestoreTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        SetTestLedgerFiles(QString());
        ForgetTestDatabase(QString());
    }

    // A backup of this station with 3 weighings, taken before a fourth was
    // saved; the restore's outcome and the weighings the live database
    // holds after it.
    void onlyABackupThatHoldsUnderTheKeyIsRestored_data() {
        QTest::addColumn<QString>("backupFrom"); // "own" or "other" (another station)
        QTest::addColumn<QString>("edit");       // run on the backup before the restore
        QTest::addColumn<bool>("withoutHead");   // the station's head and spare deleted
        QTest::addColumn<QString>("refusal");    // empty: restored
        QTest::newRow("own backup") << "own" << QString() << false << QString();
        QTest::newRow("own backup, weight changed")
            << "own"
            << "UPDATE tblTransactions SET Weight = 999 WHERE RecNo = '0002'" << false
            << "tidak lolos pemeriksaan";
        QTest::newRow("own backup, weight changed in the table and its entry")
            << "own"
            << "UPDATE tblLedger SET Weight = 999 WHERE RecNo = '0002' AND Kind = 'save'; "
               "UPDATE tblTransactions SET Weight = 999 WHERE RecNo = '0002'"
            << false << "tidak lolos pemeriksaan";
        QTest::newRow("other station's backup") << "other" << QString() << false << "stasiun lain";
        QTest::newRow("other station's backup, head gone")
            << "other" << QString() << true << "stasiun lain";
    }
    void onlyABackupThatHoldsUnderTheKeyIsRestored() {
        QFETCH(QString, backupFrom);
        QFETCH(QString, edit);
        QFETCH(bool, withoutHead);
        QFETCH(QString, refusal);
        QTemporaryDir station;
        QTemporaryDir other;
        QVERIFY(makeStation(other.path(), 3));
        QVERIFY(makeStation(station.path(), 3));
        const QString backup = station.filePath(QStringLiteral("cadangan.db"));
        QVERIFY(BackupDatabase(
            databaseIn(backupFrom == QLatin1String("own") ? station.path() : other.path()),
            backup));
        QVERIFY(makeStation(station.path(), 1)); // the fourth, after the backup
        if (!edit.isEmpty())
            QVERIFY(sqlite3(backup, edit));
        if (withoutHead) {
            const QString head = station.filePath(QStringLiteral("ledger.head"));
            QVERIFY(QFile::remove(head));
            QFile::remove(head + QStringLiteral(".spare"));
        }

        nameStationFiles(station.path());
        const Result<RestoredDatabase> restored =
            RestoreDatabase(TestDatabase(), backup, QDateTime::currentDateTime());
        if (refusal.isEmpty()) {
            QVERIFY2(restored, qPrintable(restored.error().message()));
            QCOMPARE(weighingsIn(databaseIn(station.path())), 3);
        } else {
            QVERIFY(!restored);
            QVERIFY2(restored.error().message().contains(refusal),
                     qPrintable(restored.error().message()));
            QCOMPARE(weighingsIn(databaseIn(station.path())), 4);
            QVERIFY(QDir(station.path())
                        .entryList({QStringLiteral("dBaseBrevan.db.sebelum-*")})
                        .isEmpty());
        }
    }

    // Two restores within one second each set the live database aside under
    // a name of its own: the first set-aside file is never in the way or lost.
    void restoresInOneSecondKeepEverySetAsideFile() {
        QTemporaryDir station;
        QVERIFY(makeStation(station.path(), 2));
        const QString backup = station.filePath(QStringLiteral("cadangan.db"));
        QVERIFY(BackupDatabase(databaseIn(station.path()), backup));
        nameStationFiles(station.path());
        const QDateTime second(QDate(2026, 3, 2), QTime(9, 0, 0));
        QStringList aside;
        for (int run = 0; run < 3; ++run) {
            const Result<RestoredDatabase> restored =
                RestoreDatabase(TestDatabase(), backup, second.addMSecs(run * 300));
            QVERIFY2(restored, qPrintable(restored.error().message()));
            QVERIFY(QFile::exists(restored->setAside));
            QVERIFY2(!aside.contains(restored->setAside), qPrintable(restored->setAside));
            aside << restored->setAside;
        }
        // Each set-aside database is the one that was live before its restore:
        // every one still opens with its weighings.
        for (const QString& file : aside)
            QCOMPARE(weighingsIn(file), 2);
    }

    // Savers share the station's lock; a restore holds it alone, so either
    // waits for the other.
    void savingAndRestoringExcludeEachOther() {
        QTemporaryDir station;
        StationLock window;
        StationLock saver;
        StationLock restore;
        QVERIFY(window.take(station.path(), StationLock::Mode::Saving, 0));
        QVERIFY(saver.take(station.path(), StationLock::Mode::Saving, 0));
        QVERIFY(!restore.take(station.path(), StationLock::Mode::Restoring, 100));
        QVERIFY(restore.busy());
        window.release();
        QVERIFY(!restore.take(station.path(), StationLock::Mode::Restoring, 0));
        saver.release();
        QVERIFY(restore.take(station.path(), StationLock::Mode::Restoring, 0));
        StationLock late;
        QVERIFY(!late.take(station.path(), StationLock::Mode::Saving, 100));
        QVERIFY(late.busy());
        restore.release();
        QVERIFY(late.take(station.path(), StationLock::Mode::Saving, 0));
    }
};

QTEST_GUILESS_MAIN(RestoreTest)
#include "tst_restore.moc"
