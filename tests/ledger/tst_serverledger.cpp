// The ledger on a PostgreSQL server: a station's save, deletion, print and
// reprint append chained entries in the server's tblLedger, and "brevan
// verify" passes on the station until a weight is changed on the server.

#include "BrevanVerify.h"
#include "PgServer.h"
#include "TestStation.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "schema/StationSetup.h"
#include "settings/DatabaseSection.h"
#include "settings/IniFile.h"
#include "store/Weighings.h"
#include "weighing/Operations.h"
#include "weighing/SaveTransaction.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Builds a save request for one weighing in which only the product text and weight vary. The unit,
// source, moment and operator are fixed, so ledger entries from different calls differ only in
// what the test chose. The shown weight is the number's own text, so 100.5 is shown as "100.5".
SaveRequest weighing(const QString& product, double weight) {
    SaveRequest request;
    request.productText = product;
    request.weight = weight;
    request.weightShown = QString::number(weight);
    request.unit = QStringLiteral("kg");
    request.source = WeightSource::Indicator;
    request.moment = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12));
    request.operatorName = QStringLiteral("Sari");
    return request;
}

// Starts the station in the folder as the program does, its [Database]
// section read from its settings file.
Result<StartedStation> startStation(const QString& folder) {
    // Every start in these tests goes through this wrapper, so a station folder whose settings
    // were rewritten is read again on the next call.
    return StartTestStation(folder);
}

} // namespace

// Each slot makes its own database on one PostgreSQL test server, named after the database created
// in initTestCase, and drops it at its end. The whole case is skipped when no server is
// configured.
class ServerLedgerTest : public QObject {
    Q_OBJECT
private:
    // The server description read from the environment. Slots copy it and change user and password
    // to act as the admin, owner or station roles.
    PgServer m_server;
    // Holds the per-run database name. It stays empty when the case is skipped, and
    // cleanupTestCase relies on that to do nothing.
    QString m_database;

private slots:
    void initTestCase() {
        // Without a host variable the whole case is skipped before anything is created, so
        // cleanupTestCase finds an empty name.
        if (qEnvironmentVariableIsEmpty("BREVAN_TEST_PG_HOST"))
            QSKIP("no PostgreSQL test server (BREVAN_TEST_PG_HOST is not set)");
        MessageBox::setTestMode(true);
        m_server = PgServer::fromEnvironment();
        QVERIFY(m_server.isValid());
        // The process id makes the name unique, so runs sharing one server do not reuse each
        // other's databases. The "_head", "_older", "_roles" and "_keys" databases derive from it.
        m_database = QStringLiteral("ledger_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_server.createDatabase(m_database));
    }
    void cleanupTestCase() {
        // Drops the database only when initTestCase got far enough to name it.
        if (!m_database.isEmpty())
            m_server.dropDatabase(m_database);
    }

    // Runs a station through three saves, one deletion, a print and a reprint. It rebuilds the
    // chain with the station's key, then changes a weight on the server behind the station's back
    // and expects verify to fail.
    void changesAreChainedAndVerified() {
        QTemporaryDir dir;
        QVERIFY(m_server.writeStation(dir.path(), m_database, m_server.password));
        const Result<StartedStation> prepared = startStation(dir.path());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        SetTestStationName(QStringLiteral("Timbangan 3"));

        // Saves tickets 0001 to 0003 with weights 100.5, 201 and 301.5 (100.5 × i).
        for (int i = 1; i <= 3; ++i)
            QVERIFY(SaveTransaction(prepared->database,
                                    weighing(QStringLiteral("Jagung %1").arg(i), 100.5 * i)));
        // Deletes ticket 0002 with a reason. That reason and the ticket's weight appear again in
        // the delete entry checked below.
        QVERIFY(RemoveWeighing(prepared->database, QStringLiteral("0002"), QStringLiteral("Budi"),
                               QStringLiteral("salah barang")));
        // The same ticket is recorded twice: the first call returns Print and the second Reprint.
        for (LedgerEntry::Kind expected : {LedgerEntry::Kind::Print, LedgerEntry::Kind::Reprint}) {
            const Result<LedgerEntry::Kind> printed = RecordPrintedTicket(
                prepared->database, QStringLiteral("0003"), QStringLiteral("Budi"));
            QVERIFY2(printed, qPrintable(printed.error().message()));
            QCOMPARE(*printed, expected);
        }

        // The station made this key file on its first start; it is needed to recompute each
        // entry's MAC.
        const Result<LedgerKeys> key = ReadLedgerKey(dir.filePath(QStringLiteral("ledger.key")));
        QVERIFY2(key, qPrintable(key.error().message()));
        std::vector<LedgerEntry> entries;
        {
            // The connection lives only in this block, so it is released before verify runs as a
            // separate process.
            const Connection connection = prepared->database.OpenConnection();
            const Result<std::vector<LedgerEntry>> read = ReadLedger(connection.database());
            QVERIFY2(read, qPrintable(read.error().message()));
            entries = *read;
        }
        using Kind = LedgerEntry::Kind;
        // The start writes Begin, then three saves, one deletion, the print and the reprint, in
        // that order: seven entries.
        const std::vector<Kind> kinds{Kind::Begin,  Kind::Save,  Kind::Save,   Kind::Save,
                                      Kind::Delete, Kind::Print, Kind::Reprint};
        QCOMPARE(entries.size(), kinds.size());
        QString previous;
        // Each entry must carry seq i+1 and a MAC computed over the entry and the previous MAC.
        // The first entry starts from an empty previous MAC, so removing or reordering any entry
        // breaks every MAC after it.
        for (size_t i = 0; i < kinds.size(); ++i) {
            QCOMPARE(entries[i].kind, kinds[i]);
            QCOMPARE(entries[i].Seq, qint64(i + 1));
            QCOMPARE(entries[i].Mac, LedgerMac(*key, entries[i], previous));
            previous = entries[i].Mac;
        }
        QCOMPARE(entries[4].RecNo, QStringLiteral("0002"));
        // The delete entry keeps the removed ticket's weight: 100.5 × 2 = 201.0.
        QCOMPARE(entries[4].Weight.toDouble(), 201.0);
        QCOMPARE(entries[4].Reason, QStringLiteral("salah barang"));

        // Status 0 means the ledger and the tables agree.
        Verified verified = verify(dir.path());
        QVERIFY2(verified.status == 0, qPrintable(verified.output));

        {
            // The change is made over a separate named connection, outside the station, as a
            // direct edit on the server would be.
            QSqlDatabase db = m_server.connect(QStringLiteral("tamper"), m_database);
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral(
                         "UPDATE tblTransactions SET Weight = 999 WHERE RecNo = '0001'")),
                     qPrintable(query.lastError().text()));
            db.close();
        }
        // Removing the connection only after the block ends means no QSqlDatabase handle to it is
        // still alive.
        QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
        verified = verify(dir.path());
        // Status 1 and the ticket number in the output show that the ledger's saved weight no
        // longer matches the changed row.
        QVERIFY2(verified.status == 1, qPrintable(verified.output));
        QVERIFY2(verified.output.contains(QStringLiteral("Tiket 0001: isinya berbeda")),
                 qPrintable(verified.output));
    }

    // A server station's head is its own: one deleted while the ledger holds
    // the station's entries refuses its saves and is a finding, while a
    // station new to the site (no entries of its name) makes its head.
    void missingHeadIsFoundOnServer() {
        // A database of its own, so the first test's entries do not count as this station's.
        const QString database = m_database + QStringLiteral("_head");
        QVERIFY(m_server.createDatabase(database));
        QTemporaryDir site;
        // Both stations share this key file through the LedgerKeyFile setting, so they sign one
        // ledger with one key.
        const QString key = site.filePath(QStringLiteral("site.key"));
        // Writes the station's database settings, records its name in Setting.dat, sets the same
        // name for the test and starts the station. It returns the settings write's error in place
        // of starting when that write fails.
        const auto startNamed = [&](const QString& folder, const QString& name) {
            QDir().mkpath(folder);
            m_server.writeStation(folder, database, m_server.password,
                                  {QStringLiteral("LedgerKeyFile=") + key});
            if (const Result<> named =
                    WriteINI(QStringLiteral("Setting"), QStringLiteral("Station"), name,
                             QDir(folder).filePath(QStringLiteral("Setting.dat")));
                !named)
                return Result<StartedStation>(named.error());
            SetTestStationName(name);
            return startStation(folder);
        };
        const QString first = site.filePath(QStringLiteral("first"));
        Result<StartedStation> started = startNamed(first, QStringLiteral("Timbangan 4"));
        // The first station makes the tables, so its start may report that it did; only success is
        // checked here.
        QVERIFY(started); // it makes the tables and says so
        for (int i = 1; i <= 2; ++i)
            QVERIFY(
                SaveTransaction(started->database, weighing(QStringLiteral("Pasir"), 10.0 * i)));
        // The database is let go before the head files are removed, so the station no longer works
        // on them.
        started->database.letGo();
        // The head must exist after two saves. The spare's removal is not checked because it may
        // not have been written.
        QVERIFY(QFile::remove(QDir(first).filePath(QStringLiteral("ledger.head"))));
        QFile::remove(QDir(first).filePath(QStringLiteral("ledger.head.spare")));

        const QString second = site.filePath(QStringLiteral("second"));
        // A station with a different name has no entries in the ledger, so it starts without
        // problems and its first save makes its own head.
        started = startNamed(second, QStringLiteral("Timbangan 5"));
        QVERIFY2(started && started->problems.isEmpty(),
                 qPrintable(started ? started->problems.join(QLatin1Char('\n')) : QString()));
        QVERIFY(SaveTransaction(started->database, weighing(QStringLiteral("Pasir"), 30.0)));
        QVERIFY(QFileInfo::exists(QDir(second).filePath(QStringLiteral("ledger.head"))));
        started->database.letGo();

        // Restarting the first station itself succeeds, but its next save is refused because the
        // ledger holds three entries under its name: the begin entry it wrote when making the
        // tables, and its two saves.
        started = startNamed(first, QStringLiteral("Timbangan 4"));
        QVERIFY(started);
        const Result<SavedWeighing> refused =
            SaveTransaction(started->database, weighing(QStringLiteral("Pasir"), 40.0));
        QVERIFY(!refused);
        QVERIFY2(refused.error().text.contains(QStringLiteral("3 entri dari stasiun ini")),
                 qPrintable(refused.error().message()));
        started->database.letGo();
        // Verify from the first station's folder also fails, reporting a head that is gone while
        // entries exist.
        const Verified verified = verify(first);
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral("tidak ada, padahal")),
                 qPrintable(verified.output));
        QVERIFY(m_server.dropDatabase(database));
    }

    // A site whose shared key file still holds the keyed hash's secret alone:
    // its first save turns the ledger to Ed25519 one entry at a time, and
    // the saves after it go on the new key.
    void olderKeyedHashLedgerTurnsToEd25519() {
        // A separate database, so the ledger begins with the older keyed hash rather than with the
        // Ed25519 keys the other tests use.
        const QString database = m_database + QStringLiteral("_older");
        QVERIFY(m_server.createDatabase(database));
        QTemporaryDir dir;
        const QString keyFile = dir.filePath(QStringLiteral("site.key"));
        {
            QFile key(keyFile);
            QVERIFY(key.open(QIODevice::WriteOnly));
            // The key file is made owner-only before the secret is written into it.
            QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            // The file holds one secret of 32 bytes as 64 hex characters and a newline, and
            // nothing else.
            key.write(QByteArray(32, '\x5a').toHex() + '\n');
        }
        QVERIFY(m_server.writeStation(dir.path(), database, m_server.password,
                                      {QStringLiteral("LedgerKeyFile=") + keyFile}));
        const Result<StartedStation> prepared = startStation(dir.path());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        for (int i = 1; i <= 2; ++i) {
            const Result<SavedWeighing> saved =
                SaveTransaction(prepared->database, weighing(QStringLiteral("Pasir"), 10.0 * i));
            QVERIFY2(saved, qPrintable(saved.error().message()));
            // Each save returns the next ticket number: 2 after the first save, 3 after the
            // second.
            QCOMPARE(saved->nextTicketNo, qint64(i + 1));
        }
        {
            const Connection connection = prepared->database.OpenConnection();
            const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
            QVERIFY(entries);
            using Kind = LedgerEntry::Kind;
            // Four entries: Begin, one Scheme entry marking the change of key, and the two saves.
            QCOMPARE(entries->size(), size_t(4));
            // The first two MACs stay 64 hex characters long, the older keyed hash's length. The
            // saves after the switch carry Ed25519MacHexSize characters, showing they were signed
            // with the new key.
            const std::vector<std::pair<Kind, int>> expected{{Kind::Begin, 64},
                                                             {Kind::Scheme, 64},
                                                             {Kind::Save, Ed25519MacHexSize},
                                                             {Kind::Save, Ed25519MacHexSize}};
            for (size_t i = 0; i < expected.size(); ++i) {
                QCOMPARE((*entries)[i].kind, expected[i].first);
                QCOMPARE((*entries)[i].Mac.size(), expected[i].second);
            }
        }
        // Verify must accept both kinds of MAC in one chain.
        const Verified verified = verify(dir.path());
        QVERIFY2(verified.status == 0, qPrintable(verified.output));
        prepared->database.letGo();
        QVERIFY(m_server.dropDatabase(database));
    }

    // With the roles of scripts/server-roles the station saves, deletes and
    // prints as before, but its role cannot change or remove the ledger, nor
    // hold the chain's lock beyond its own transaction. The script runs as a
    // superuser, and as the database's owner that is none (on PostgreSQL 15
    // the schema public is then closed to the roles it makes).
    void stationRoleOnlyAppendsTheLedger_data() {
        // One row runs the roles script with the server's superuser, the other with an admin role
        // that only owns the database.
        QTest::addColumn<bool>("superuser");
        QTest::newRow("admin is a superuser") << true;
        QTest::newRow("admin is the database's owner") << false;
    }

    void stationRoleOnlyAppendsTheLedger() {
        QFETCH(bool, superuser);
        // The tag joins the process id to the row, so the two rows' roles do not collide on one
        // server.
        const QString tag = QString::number(QCoreApplication::applicationPid()) +
                            (superuser ? QStringLiteral("_su") : QStringLiteral("_own"));
        const QString database =
            m_database + QStringLiteral("_roles") + (superuser ? "_su" : "_own");
        const QString owner = QStringLiteral("brevan_owner_") + tag;
        const QString stationRole = QStringLiteral("brevan_station_") + tag;
        const QString stationPassword = QStringLiteral("station-") + tag;
        // Runs one statement as the configured user on the postgres database through a short-lived
        // connection. It returns whether the statement ran, and the connection is removed once the
        // block has closed it.
        const auto asSuperuser = [this](const QString& statement) {
            bool ok = false;
            {
                QSqlDatabase db =
                    m_server.connect(QStringLiteral("roles-su"), QStringLiteral("postgres"));
                ok = QSqlQuery(db).exec(statement);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("roles-su"));
            return ok;
        };
        // In the superuser row the admin is the configured user unchanged.
        PgServer admin = m_server;
        if (superuser) {
            QVERIFY(m_server.createDatabase(database));
        } else {
            // In the owner row a new login role with CREATEROLE is made, and the database is
            // created with it as owner.
            admin.user = QStringLiteral("brevan_admin_") + tag;
            admin.password = QStringLiteral("admin-") + tag;
            QVERIFY(asSuperuser(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE PASSWORD '%2'")
                                    .arg(admin.user, admin.password)));
            QVERIFY(m_server.createDatabase(database + QStringLiteral(" OWNER ") + admin.user));
        }
        QTemporaryDir dir;
        // Each call starts the station again from the same folder, so the settings written just
        // before it are read.
        const auto start = [&] { return startStation(dir.path()); };
        // The first station starts with the admin role and makes the tables.
        QVERIFY(admin.writeStation(dir.path(), database, admin.password));
        QVERIFY(start());

        // The script gets the admin's password and the station role's password through its
        // environment. Its arguments are host, port, database, admin user and the names of the
        // owner and station roles to make.
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), admin.password);
        environment.insert(QStringLiteral("BREVAN_STATION_PASSWORD"), stationPassword);
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(
            QStringLiteral(BREVAN_SOURCE_DIR "/scripts/server-roles"),
            {admin.host, QString::number(admin.port), database, admin.user, owner, stationRole});
        // Waits up to 60 seconds. A nonzero exit fails the test with the script's merged output.
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitCode() == 0, script.readAll().constData());

        PgServer station = m_server;
        station.user = stationRole;
        station.password = stationPassword;
        // From here the station connects as the station role the script made.
        QVERIFY(station.writeStation(dir.path(), database, stationPassword));
        const Result<StartedStation> started = start();
        QVERIFY2(started && started->problems.isEmpty(),
                 qPrintable(started ? started->problems.join(QLatin1Char('\n'))
                                    : started.error().message()));
        // A session of the station role's own, used to try what the role alone can do.
        QSqlDatabase rogue = station.connect(QStringLiteral("station-role"), database);
        QVERIFY(rogue.isOpen());
        // The station role's own session holds the advisory lock that the
        // chain used to be: the station's saves go on.
        QVERIFY(QSqlQuery(rogue).exec(QStringLiteral("SELECT pg_advisory_lock(83998359905650)")));
        for (int i = 1; i <= 2; ++i) {
            const Result<SavedWeighing> saved = SaveTransaction(
                started->database, weighing(QStringLiteral("Beras %1").arg(i), 50.0 * i));
            QVERIFY2(saved, qPrintable(saved.error().message()));
        }
        QVERIFY(RemoveWeighing(started->database, QStringLiteral("0001"), QStringLiteral("Budi")));
        const Result<LedgerEntry::Kind> printed =
            RecordPrintedTicket(started->database, QStringLiteral("0002"), QStringLiteral("Budi"));
        QVERIFY2(printed, qPrintable(printed.error().message()));
        const Verified verified = verify(dir.path());
        QVERIFY2(verified.status == 0, qPrintable(verified.output));

        // Each statement must fail for the station role: no edit, deletion, truncation or change
        // of the ledger table, and no direct hold on the lock table or its function.
        for (const char* statement :
             {"UPDATE tblLedger SET Weight = 1", "DELETE FROM tblLedger", "TRUNCATE tblLedger",
              "DROP TABLE tblLedger", "ALTER TABLE tblLedger DROP COLUMN Mac",
              // The chain's lock only through the function, never directly.
              "SELECT 1 FROM tblLedgerLock FOR UPDATE", "LOCK TABLE tblLedgerLock",
              "DROP FUNCTION brevan_chain_lock()"}) {
            QSqlQuery query(rogue);
            QVERIFY2(!query.exec(QString::fromLatin1(statement)), statement);
        }
        QSqlQuery count(rogue);
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM tblLedger")) && count.next());
        // Five rows: Begin, the saves of 0001 and 0002, the deletion of 0001 and the print of
        // 0002.
        QCOMPARE(count.value(0).toInt(), 5); // begin, two saves, a deletion, a print
        // Finishing the query releases its result before the session starts a transaction.
        count.finish();
        // The saves take the lock through the function: held in a transaction,
        // it holds them back until that transaction ends, and no longer.
        QVERIFY(rogue.transaction());
        QVERIFY(QSqlQuery(rogue).exec(QStringLiteral("SELECT brevan_chain_lock()")));
        QVERIFY(!SaveTransaction(started->database, weighing(QStringLiteral("Beras 3"), 150.0)));
        QVERIFY(rogue.rollback());
        const Result<SavedWeighing> after =
            SaveTransaction(started->database, weighing(QStringLiteral("Beras 3"), 150.0));
        QVERIFY2(after, qPrintable(after.error().message()));
        // What the role can do: append an entry of its own making, its hash
        // right (no key needed), a signature taken from another entry, and
        // the weighing it claims.
        const Result<std::vector<LedgerEntry>> entries = ReadLedger(rogue);
        // Six entries, the save of 0003 having been added to the five above.
        QVERIFY(entries && entries->size() == 6);
        // Index 2 is the save of 0002, after Begin at 0 and the save of 0001 at 1.
        LedgerEntry forged = (*entries)[2]; // the save of 0002
        // Seq 7 follows the last entry's 6, and 0004 is the next unused ticket.
        forged.Seq = 7;
        forged.RecNo = QStringLiteral("0004");
        forged.Weight = 1.0;
        const QString previous = entries->back().Mac;
        // The first 64 characters are a plain SHA-256 of the entry's text and the previous MAC,
        // which needs no key. The rest is the previous entry's signature copied as it stands.
        forged.Mac = QString::fromLatin1(
                         QCryptographicHash::hash(forged.canonical() + '\n' + previous.toLatin1(),
                                                  QCryptographicHash::Sha256)
                             .toHex()) +
                     previous.mid(64);
        QSqlQuery insert(rogue);
        // The kind is written as the literal 'save'; the fifteen bound values fill the other
        // columns in the order listed.
        insert.prepare(QStringLiteral("INSERT INTO tblLedger (Seq, Kind, RecNo, ProdCode, "
                                      "Weight, WeightShown, Unit, DT, Operator, Station, "
                                      "Source, Moment, Actor, Reason, Mac, Extra) VALUES (?, "
                                      "'save', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& value :
             {QVariant(forged.Seq), QVariant(forged.RecNo), QVariant(forged.ProdCode),
              forged.Weight, QVariant(forged.WeightShown), QVariant(forged.Unit),
              QVariant(forged.DT), QVariant(forged.Operator), QVariant(forged.Station),
              QVariant(forged.Source), QVariant(forged.Moment), QVariant(forged.Actor),
              QVariant(forged.Reason), QVariant(forged.Mac), QVariant(forged.Extra)})
            insert.addBindValue(value);
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        QSqlQuery row(rogue);
        // A matching weighing row is added so the forged entry has a ticket to point at.
        row.prepare(QStringLiteral("INSERT INTO tblTransactions VALUES (?, ?, ?, ?, ?)"));
        for (const QVariant& value :
             {QVariant(forged.RecNo), QVariant(forged.ProdCode), forged.Weight, QVariant(forged.DT),
              QVariant(forged.Operator)})
            row.addBindValue(value);
        QVERIFY2(row.exec(), qPrintable(row.lastError().text()));
        // Both statements are finished so the session keeps no open results while the station
        // saves.
        insert.finish();
        row.finish();
        // The next ordinary save does not sign over it, and verify finds it.
        const Result<SavedWeighing> refused =
            SaveTransaction(started->database, weighing(QStringLiteral("Beras 4"), 200.0));
        // The next save checks the last entry before chaining onto it and refuses, naming entry
        // #7.
        QVERIFY(!refused);
        QVERIFY2(refused.error().message().contains(QStringLiteral("Entri #7 buku besar")),
                 qPrintable(refused.error().message()));
        // Verify fails too and names the forged entry by seq and kind.
        const Verified forgedCheck = verify(dir.path());
        QVERIFY2(forgedCheck.status == 1 &&
                     forgedCheck.output.contains(QStringLiteral("#7 (save)")),
                 qPrintable(forgedCheck.output));
        // The handle is closed and reset before removeDatabase, so no copy of the connection is
        // still in use.
        rogue.close();
        rogue = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("station-role"));
        started->database.letGo();
        QVERIFY(m_server.dropDatabase(database));
        // The database is dropped before the roles that have rights in it. The admin role exists
        // only in the owner row; in the superuser row its slot is empty and skipped.
        for (const QString& role : {stationRole, owner, superuser ? QString() : admin.user}) {
            if (!role.isEmpty())
                asSuperuser(QStringLiteral("DROP ROLE \"%1\"").arg(role));
        }
    }

    // A site whose stations sign with keys of their own: the owner registers
    // each station's public key, the station role cannot, each entry is
    // checked with its station's key, and one station cannot sign as another.
    void stationsSignWithKeysOfTheirOwn() {
        // Role names carry the process id, so they do not collide with other runs on the server.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString database = m_database + QStringLiteral("_keys");
        const QString owner = QStringLiteral("brevan_kowner_") + pid;
        const QString stationRole = QStringLiteral("brevan_kstation_") + pid;
        const QString stationPassword = QStringLiteral("station-") + pid;
        QVERIFY(m_server.createDatabase(database));
        QTemporaryDir a;
        QTemporaryDir b;
        const QString nameA = QStringLiteral("Timbangan A");
        const QString nameB = QStringLiteral("Timbangan B");
        // Station A starts first, with the configured user, and makes the tables.
        SetTestStationName(nameA);
        QVERIFY(m_server.writeStation(a.path(), database, m_server.password));
        QVERIFY(startStation(a.path()));

        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), m_server.password);
        environment.insert(QStringLiteral("BREVAN_STATION_PASSWORD"), stationPassword);
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        // The same roles script, run with the configured user as admin.
        script.start(QStringLiteral(BREVAN_SOURCE_DIR "/scripts/server-roles"),
                     {m_server.host, QString::number(m_server.port), database, m_server.user, owner,
                      stationRole});
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitCode() == 0, script.readAll().constData());

        // Runs the program's executable for one station folder. It returns the exit code and the
        // standard output followed by standard error.
        const auto brevan = [](const QString& folder, const QStringList& arguments) {
            QProcess process;
            process.start(QStringLiteral(BREVAN_EXECUTABLE),
                          QStringList{QStringLiteral("--station"), folder} + arguments);
            process.waitForFinished(60000);
            const QByteArray output = process.readAllStandardOutput();
            return std::make_pair(process.exitCode(),
                                  QString::fromUtf8(output + process.readAllStandardError()));
        };
        PgServer station = m_server;
        station.user = stationRole;
        station.password = stationPassword;
        QVERIFY(station.writeStation(b.path(), database, stationPassword));
        // Station B makes its own key; it signs nothing before it is registered.
        const auto keyB =
            brevan(b.path(), {QStringLiteral("ledger"), QStringLiteral("public-key")});
        QVERIFY2(keyB.first == 0, qPrintable(keyB.second));
        const auto keyA =
            brevan(a.path(), {QStringLiteral("ledger"), QStringLiteral("public-key")});
        QVERIFY2(keyA.first == 0, qPrintable(keyA.second));
        // Both public key files go into A's folder, because the registering below runs from A,
        // which still connects as the configured user.
        const QString fileA = a.filePath(QStringLiteral("a.pub"));
        const QString fileB = a.filePath(QStringLiteral("b.pub"));
        for (const auto& [file, text] :
             {std::pair(fileA, keyA.second), std::pair(fileB, keyB.second)}) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Only the first non-empty line of the command's output is kept as the key.
            out.write(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).first().toLatin1() + '\n');
        }
        SetTestStationName(nameB);
        Result<StartedStation> startedB = startStation(b.path());
        QVERIFY(startedB);
        // B's first save is refused because its key is not a registered ledger key.
        const Result<SavedWeighing> early =
            SaveTransaction(startedB->database, weighing(QStringLiteral("Beras"), 10));
        QVERIFY2(!early && early.error().message().contains(QStringLiteral("bukan kunci buku "
                                                                           "besar")),
                 early ? "saved" : qPrintable(early.error().message()));

        // The owner registers both keys; the station role cannot.
        for (const auto& [name, file] : {std::pair(nameA, fileA), std::pair(nameB, fileB)}) {
            // Each station name is registered with its own public key file.
            const auto registered = brevan(
                a.path(), {QStringLiteral("ledger"), QStringLiteral("register-key"), name, file});
            QVERIFY2(registered.first == 0, qPrintable(registered.second));
        }
        {
            QSqlDatabase db = station.connect(QStringLiteral("claim"), database);
            QSqlQuery claim(db);
            // The station role can neither add a key nor change one, so it cannot register a key
            // of its own choosing.
            QVERIFY(!claim.exec(QStringLiteral("INSERT INTO tblLedgerKeys (Station, PublicKey, "
                                               "Registered) VALUES ('X', '00', 'now')")));
            QVERIFY(!claim.exec(QStringLiteral("UPDATE tblLedgerKeys SET PublicKey = '00'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("claim"));

        // Both stations save, each with its own key, through the station role.
        QVERIFY(station.writeStation(a.path(), database, stationPassword));
        // Two rounds, alternating A and B, each restarted under its own name, with weights 20 and
        // then 21.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [name, folder] :
                 {std::pair(nameA, a.path()), std::pair(nameB, b.path())}) {
                SetTestStationName(name);
                const Result<StartedStation> started = startStation(folder);
                QVERIFY2(started, qPrintable(started.error().message()));
                const Result<SavedWeighing> saved =
                    SaveTransaction(started->database, weighing(name, 20.0 + round));
                QVERIFY2(saved, qPrintable(saved.error().message()));
                started->database.letGo();
            }
        }
        for (const QString& folder : {a.path(), b.path()}) {
            // With --all-signatures every entry is checked against its station's registered key,
            // from either folder.
            const Verified verified = verify(folder, {QStringLiteral("--all-signatures")});
            QVERIFY2(verified.status == 0, qPrintable(verified.output));
        }

        // Station B signs an entry in station A's name with its own key.
        {
            const Result<LedgerKeys> keysB =
                ReadLedgerKey(b.filePath(QStringLiteral("ledger.key")));
            QVERIFY(keysB);
            QSqlDatabase db = station.connect(QStringLiteral("as-a"), database);
            const Result<std::vector<LedgerEntry>> entries = ReadLedger(db);
            QVERIFY(entries && !entries->empty());
            // A copy of the last entry with the next seq, claiming station A's name but signed
            // with B's key.
            LedgerEntry forged = entries->back();
            forged.Seq += 1;
            forged.Station = nameA;
            forged.Extra = QString();
            SignLedgerEntry(*keysB, forged, entries->back().Mac);
            QSqlQuery insert(db);
            insert.prepare(
                QStringLiteral("INSERT INTO tblLedger (Seq, Kind, RecNo, Station, "
                               "Moment, Mac, Extra) VALUES (?, 'print', ?, ?, ?, ?, ?)"));
            for (const QVariant& value :
                 {QVariant(forged.Seq), QVariant(forged.RecNo), QVariant(forged.Station),
                  QVariant(forged.Moment), QVariant(forged.Mac), QVariant(forged.Extra)})
                insert.addBindValue(value);
            // The row holds only the print's columns, so the entry is cleared to match and signed
            // again. Positions 4 and 5 then take the MAC and Extra from that second signing.
            forged.kind = LedgerEntry::Kind::Print;
            forged.ProdCode = forged.WeightShown = forged.Unit = forged.DT = forged.Operator =
                forged.Source = forged.Actor = forged.Reason = QString();
            forged.Weight = QVariant();
            SignLedgerEntry(*keysB, forged, entries->back().Mac);
            insert.bindValue(4, forged.Mac);
            insert.bindValue(5, forged.Extra);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("as-a"));
        SetTestStationName(nameA);
        const Result<StartedStation> startedA = startStation(a.path());
        QVERIFY(startedA);
        // A's save is refused because the last entry's signature does not match A's key.
        const Result<SavedWeighing> refused =
            SaveTransaction(startedA->database, weighing(QStringLiteral("Beras"), 30));
        QVERIFY2(!refused && refused.error().message().contains(QStringLiteral("tidak cocok")),
                 refused ? "saved" : qPrintable(refused.error().message()));
        startedA->database.letGo();
        // Verify from A fails and names the forged print entry.
        const Verified verified = verify(a.path());
        QVERIFY2(verified.status == 1 && verified.output.contains(QStringLiteral("(print)")),
                 qPrintable(verified.output));
        startedB->database.letGo();
        // The test name is cleared so no later run inherits B's or A's name.
        SetTestStationName(QString());
        QVERIFY(m_server.dropDatabase(database));
        {
            // Roles can only be dropped after the database is gone. Here there is no admin role to
            // drop, only the two the script made.
            QSqlDatabase db =
                m_server.connect(QStringLiteral("roles-gone"), QStringLiteral("postgres"));
            QSqlQuery(db).exec(QStringLiteral("DROP ROLE \"%1\"").arg(stationRole));
            QSqlQuery(db).exec(QStringLiteral("DROP ROLE \"%1\"").arg(owner));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("roles-gone"));
    }
};

QTEST_GUILESS_MAIN(ServerLedgerTest)
#include "tst_serverledger.moc"
