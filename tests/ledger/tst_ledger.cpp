// The ledger: every save, deletion and print appends a chained entry in the
// same transaction as its change; "brevan verify" finds a weighing or an
// entry changed, removed or reordered behind the program's back, and tells
// weighings stored before the ledger began apart from tampered ones, and an
// emptied ledger from a new one.

#include "BrevanVerify.h"
#include "Sqlite3Tool.h"
#include "TestStation.h"
#include "core/Clock.h"
#include "core/EventLog.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerCheck.h"
#include "ledger/LedgerHead.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"
#include "weighing/Operations.h"
#include "weighing/SaveTransaction.h"
#include "weighing/SettingsRecord.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QLockFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a save request with a fixed moment and operator, so each entry's DT and Operator are
// known in advance. The shown weight uses a comma for the decimal point; for example, 2000.5 gives
// "2000,50".
SaveRequest weighing(const QString& product, double weight, WeightSource source) {
    SaveRequest request;
    request.productText = product;
    request.weight = weight;
    request.weightShown =
        QString::number(weight, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    request.unit = QStringLiteral("kg");
    request.source = source;
    request.moment = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12));
    request.operatorName = QStringLiteral("Sari");
    return request;
}

// Recomputes the chain's hashes from entry from on, as anyone can without
// the key, keeping each entry's old signature.
bool recomputeHashes(qint64 from) {
    const Connection connection = OpenTestConnection();
    const QSqlDatabase db = connection.database();
    const Result<std::vector<LedgerEntry>> entries = ReadLedger(db);
    if (!entries)
        return false;
    QString previous;
    for (LedgerEntry entry : *entries) {
        if (entry.Seq >= from) {
            const QByteArray hash = QCryptographicHash::hash(
                entry.canonical() + '\n' + previous.toLatin1(), QCryptographicHash::Sha256);
            // Only the first 64 characters are replaced. mid(64) keeps the old signature, which no
            // longer matches the changed content.
            entry.Mac = QString::fromLatin1(hash.toHex()) + entry.Mac.mid(64);
            QSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE tblLedger SET Mac = ? WHERE Seq = ?"));
            update.addBindValue(entry.Mac);
            update.addBindValue(entry.Seq);
            if (!update.exec())
                return false;
        }
        previous = entry.Mac;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& text) {
    // The file is removed first, so the permissions are set on a new file: read and write for the
    // owner only. Returns true only if every byte was written.
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.write(text) == text.size();
}

// Runs a single-value query on a new test connection. Returns -1 when the query fails or gives no
// row, so a comparison with a real count fails.
int count(const QString& statement) {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    return query.exec(statement) && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class LedgerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void changesAppendChainedEntries();
    void failedChangeLeavesNoEntry_data();
    void failedChangeLeavesNoEntry();
    void verifyFindsTampering_data();
    void verifyFindsTampering();
    void oldDatabaseGainsTheLedger();
    void emptiedLedgerIsFound();
    void verifyCannotCheckWithoutItsKey();
    void olderKeyedHashLedgerTurnsToEd25519();
    void restoreKeepsNumbersAndRecordsItself();
    void settingsChangesGoOnRecord();
    void attacksAreFound_data();
    void attacksAreFound();
    void forgeriesWithoutTheKeyAreFound_data();
    void forgeriesWithoutTheKeyAreFound();
    void momentsOutOfOrderAreFound_data();
    void momentsOutOfOrderAreFound();
    void everySignatureIsCheckedOnRequest();
    void headAttacksAreFound_data();
    void headAttacksAreFound();
    void witnessFindsRollbackOfDatabaseAndHead();

private:
    // The database lives in this test's temporary folder. The ledger's key file and head file are
    // found beside it.
    QString database() const { return m_dir->filePath(QStringLiteral("dBaseBrevan.db")); }
    void saveThree();
    // init() replaces it for every test, which removes the folder of the previous test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void LedgerTest::initTestCase() {
    MessageBox::setTestMode(true);
    // Every ledger entry records this station name, as the first test checks.
    SetTestStationName(QStringLiteral("Timbangan 2"));
}

void LedgerTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // PrepareDatabase makes the schema and begins the ledger with a Begin entry, so a new database
    // already has entry #1.
    QVERIFY(UseTestDatabase(database()));
    const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
    QVERIFY2(prepared, qPrintable(prepared.error().message()));
}

void LedgerTest::cleanup() {
    // A start names the station's key and head files; the next test has its own.
    SetTestLedgerFiles(QString());
}

// Three saves, of tickets 0001 to 0003, with weights 1000.25, 2000.5 and 3000.75, one for each
// source. Product names contain quotes to test quoting. The ledger then holds four entries: Begin
// and three saves.
void LedgerTest::saveThree() {
    const WeightSource sources[] = {WeightSource::Indicator, WeightSource::Typed,
                                    WeightSource::TypedWhileConnected};
    for (int i = 0; i < 3; ++i) {
        const Result<SavedWeighing> saved =
            SaveTransaction(TestDatabase(), weighing(QStringLiteral("Jagung \"%1\"").arg(i + 1),
                                                     1000.25 * (i + 1), sources[i]));
        QVERIFY2(saved, qPrintable(saved.error().message()));
    }
}

void LedgerTest::changesAppendChainedEntries() {
    saveThree();
    // Deletes ticket 0002 with an actor and a reason. Both must appear in the deletion entry.
    QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0002"), QStringLiteral("Budi"),
                           QStringLiteral("salah barang")));
    // The first print of a ticket is a print, every later one a reprint.
    const Result<LedgerEntry::Kind> first =
        RecordPrintedTicket(TestDatabase(), QStringLiteral("0003"), QStringLiteral("Budi"));
    QVERIFY(first && *first == LedgerEntry::Kind::Print);
    const Result<LedgerEntry::Kind> again =
        RecordPrintedTicket(TestDatabase(), QStringLiteral("0003"), QStringLiteral("Budi"));
    QVERIFY(again && *again == LedgerEntry::Kind::Reprint);

    const QString keyFile = m_dir->filePath(QStringLiteral("ledger.key"));
    // The mask holds every group and other bit plus owner read and write. The result must equal
    // owner read and write exactly, so no group or other access is allowed. The owner execute bit
    // is not checked.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(keyFile).permissions() &
                 (others | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const Result<LedgerKeys> key = ReadLedgerKey(keyFile);
    QVERIFY(key);

    const Connection connection = OpenTestConnection();
    const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
    QVERIFY(entries);
    using Kind = LedgerEntry::Kind;
    // Begin, three saves, the deletion, a print and a reprint: seven entries in the order of the
    // changes.
    const std::vector<Kind> kinds{Kind::Begin,  Kind::Save,  Kind::Save,   Kind::Save,
                                  Kind::Delete, Kind::Print, Kind::Reprint};
    QCOMPARE(entries->size(), kinds.size());
    QString previous;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const LedgerEntry& entry = (*entries)[i];
        QCOMPARE(entry.kind, kinds[i]);
        // Seq counts from 1 with no gap.
        QCOMPARE(entry.Seq, qint64(i + 1));
        // Each Mac is recomputed from the key, the entry and the previous Mac, starting from an
        // empty string for Begin. This proves the chain.
        QCOMPARE(entry.Mac, LedgerMac(*key, entry, previous));
        QCOMPARE(entry.Mac.size(), Ed25519MacHexSize); // a new ledger signs with Ed25519
        QCOMPARE(entry.Station, QStringLiteral("Timbangan 2"));
        previous = entry.Mac;
    }
    // Index 2 is the second save, ticket 0002: 1000.25 × 2 = 2000.5, shown as "2000,50".
    const LedgerEntry& typed = (*entries)[2];
    QCOMPARE(typed.RecNo, QStringLiteral("0002"));
    QCOMPARE(typed.ProdCode, QStringLiteral("Jagung \"2\""));
    QCOMPARE(typed.Weight.toDouble(), 2000.5);
    QCOMPARE(typed.WeightShown, QStringLiteral("2000,50"));
    QCOMPARE(typed.Unit, QStringLiteral("kg"));
    QCOMPARE(typed.DT, QStringLiteral("2026-03-04 10:11:12"));
    QCOMPARE(typed.Operator, QStringLiteral("Sari"));
    QCOMPARE(typed.Source, QStringLiteral("typed"));
    QCOMPARE((*entries)[1].Source, QStringLiteral("indicator"));
    QCOMPARE((*entries)[3].Source, QStringLiteral("typed-while-connected"));
    // The deletion keeps the whole row, who and why.
    const LedgerEntry& deletion = (*entries)[4];
    QCOMPARE(deletion.RecNo, QStringLiteral("0002"));
    QCOMPARE(deletion.ProdCode, typed.ProdCode);
    QCOMPARE(deletion.Weight.toDouble(), 2000.5);
    QCOMPARE(deletion.DT, typed.DT);
    QCOMPARE(deletion.Operator, QStringLiteral("Sari"));
    QCOMPARE(deletion.Actor, QStringLiteral("Budi"));
    QCOMPARE(deletion.Reason, QStringLiteral("salah barang"));
    QCOMPARE(deletion.Unit, QStringLiteral("kg")); // that of its save
    QCOMPARE((*entries)[6].RecNo, QStringLiteral("0003"));
    QCOMPARE((*entries)[6].Actor, QStringLiteral("Budi"));
    // Every print is also stored in tblTicketPrints, so the print and the reprint make two rows
    // for 0003.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTicketPrints WHERE RecNo = '0003'")), 2);

    // verify runs the checker on the folder and returns its exit status and output. The tests read
    // 0 as all agreeing, 1 as findings and 2 as not checkable.
    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 0, qPrintable(verified.output));
    // The count covers 7 entries and 2 transactions: three saves less the one deleted.
    QVERIFY(verified.output.contains(QStringLiteral("7 entri, 2 transaksi")));
}

void LedgerTest::failedChangeLeavesNoEntry_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("save"); // else a deletion of ticket 0001
    // Each trigger aborts one step of the change. It either refuses the row in tblTransactions or
    // refuses the ledger entry for that same change, for both a save of 0002 and a deletion of
    // 0001.
    QTest::newRow("save refused by the weighings' table")
        << "CREATE TRIGGER refuse BEFORE INSERT ON tblTransactions "
           "WHEN NEW.RecNo = '0002' BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << true;
    QTest::newRow("save whose entry is refused")
        << "CREATE TRIGGER refuse BEFORE INSERT ON tblLedger WHEN NEW.RecNo = '0002' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << true;
    QTest::newRow("deletion refused") << "CREATE TRIGGER refuse BEFORE DELETE ON tblTransactions "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                      << false;
    QTest::newRow("deletion whose entry is refused")
        << "CREATE TRIGGER refuse BEFORE INSERT ON tblLedger WHEN NEW.Kind = 'delete' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << false;
}

void LedgerTest::failedChangeLeavesNoEntry() {
    QFETCH(QString, trigger);
    QFETCH(bool, save);
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Kedelai"), 500, WeightSource::Typed)));
    // The trigger is added through the sqlite3 tool, so the program's own connection does not know
    // about it.
    QVERIFY(sqlite3(database(), trigger));
    const int entries = count(QStringLiteral("SELECT COUNT(*) FROM tblLedger"));
    QCOMPARE(entries, 2); // the beginning and the first save
    if (save)
        QVERIFY(!SaveTransaction(TestDatabase(),
                                 weighing(QStringLiteral("Kedelai"), 600, WeightSource::Typed)));
    else
        QVERIFY(!RemoveWeighing(TestDatabase(), QStringLiteral("0001"), QStringLiteral("Budi")));
    // The ledger, the table and the ticket counter are all unchanged. The refused save used no
    // ticket number and the refused deletion removed nothing, so the change and its entry are
    // rolled back together.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblLedger")), entries);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTicketNo WHERE No = 1")), 1);
    // With the trigger gone, verify finds nothing. The aborted change left the ledger and the
    // table in agreement.
    QVERIFY(sqlite3(database(), QStringLiteral("DROP TRIGGER refuse")));
    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 0, qPrintable(verified.output));
}

void LedgerTest::verifyFindsTampering_data() {
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QString>("ticket"); // named in a finding
    QTest::addColumn<QString>("what");   // a word of that finding
    // Each row holds the SQL run behind the program's back, the ticket whose finding line must
    // start with "Tiket <ticket>: ", and a phrase that line must contain.
    QTest::newRow("weight changed")
        << "UPDATE tblTransactions SET Weight = 1500 WHERE RecNo = '0002'"
        << "0002"
        << "berat 1500 di tabel, 2000.5 di buku besar";
    QTest::newRow("product changed")
        << "UPDATE tblTransactions SET ProdCode = 'Pasir' WHERE RecNo = '0001'"
        << "0001"
        << "barang \"Pasir\" di tabel";
    QTest::newRow("weighing deleted") << "DELETE FROM tblTransactions WHERE RecNo = '0003'"
                                      << "0003"
                                      << "tanpa entri penghapusan";
    QTest::newRow("weighing added")
        << "INSERT INTO tblTransactions VALUES ('0004', 'Pasir', 10, '2026-03-04 11:00:00', 'X')"
        << "0004"
        << "tidak ada di buku besar";
    // The table and the entry agree here, so only the entry's Mac shows the change.
    QTest::newRow("entry edited along with its weighing")
        << "UPDATE tblLedger SET Weight = 1500 WHERE RecNo = '0002';"
           "UPDATE tblTransactions SET Weight = 1500 WHERE RecNo = '0002'"
        << "0002"
        << "tidak cocok dengan kuncinya";
    // Swaps Seq 2 and 3 through negative values so that no two rows share a Seq at once. 2 becomes
    // -2, then 5 - 2 = 3. 3 becomes -3, then 5 - 3 = 2.
    QTest::newRow("entries reordered")
        << "UPDATE tblLedger SET Seq = -Seq WHERE Seq IN (2, 3);"
           "UPDATE tblLedger SET Seq = 5 - (-Seq) WHERE Seq IN (-2, -3)"
        << "0001"
        << "tidak cocok dengan kuncinya";
    // Removing entry #3 leaves a gap in Seq. The finding names ticket 0003.
    QTest::newRow("entry removed") << "DELETE FROM tblLedger WHERE Seq = 3"
                                   << "0003"
                                   << "urutan terputus";
}

void LedgerTest::verifyFindsTampering() {
    QFETCH(QString, statements);
    QFETCH(QString, ticket);
    QFETCH(QString, what);
    saveThree();
    // The untouched station is checked first, so every later finding comes from the statements.
    const Verified untouched = verify(m_dir->path());
    QVERIFY2(untouched.status == 0, qPrintable(untouched.output));
    QVERIFY(untouched.output.contains(QStringLiteral("0 temuan")));

    QVERIFY(sqlite3(database(), statements));
    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1, qPrintable(verified.output));
    const QStringList lines = verified.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool named = false;
    // The ticket prefix and the phrase must be on the same line.
    for (const QString& line : lines)
        named = named ||
                (line.startsWith(QStringLiteral("Tiket %1: ").arg(ticket)) && line.contains(what));
    QVERIFY2(named, qPrintable(verified.output));
    // The last line of the output is the overall summary of a mismatch.
    QVERIFY(lines.last().contains(QStringLiteral("Ada yang tidak cocok")));
}

void LedgerTest::oldDatabaseGainsTheLedger() {
    // A database of an older build: the three tables and two weighings.
    const QString old = m_dir->filePath(QStringLiteral("old/dBaseBrevan.db"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("old")));
    QFile schema(QStringLiteral(BREVAN_SOURCE_DIR "/resources/schema.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    // The schema file from the source tree, two weighings and a counter of 2, with no ledger
    // table.
    QVERIFY(
        sqlite3(old, QString::fromUtf8(schema.readAll()) +
                         QStringLiteral("INSERT INTO tblTransactions VALUES ('0001', 'Pasir', 10, "
                                        "'2025-01-01 08:00:00', 'Ani'), ('0002', 'Batu', 20, "
                                        "'2025-01-01 09:00:00', 'Ani');"
                                        "INSERT INTO tblTicketNo (No) VALUES (2);")));
    QVERIFY(UseTestDatabase(old));
    // PrepareDatabase runs twice on the existing database. Neither run counts as created, and only
    // one Begin entry results.
    for (int start = 0; start < 2; ++start) {
        const Result<PreparedDatabase> prepared = PrepareDatabase(TestDatabase());
        QVERIFY2(prepared, qPrintable(prepared.error().message()));
        QVERIFY(!prepared->created);
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblLedger WHERE Kind = 'begin'")), 1);

    const QString folder = QFileInfo(old).path();
    // The key is loaded or created in the old database's folder, where verify looks for it.
    const Result<LedgerKeys> key = LoadOrCreateLedgerKey(folder + QStringLiteral("/ledger.key"));
    QVERIFY(key);
    Verified verified = verify(folder);
    QVERIFY2(verified.status == 0, qPrintable(verified.output));
    // The two weighings stored before the ledger are reported as a range up to 0002, not as
    // findings.
    QVERIFY2(verified.output.contains(QStringLiteral("Tiket sampai 0002 (2 transaksi): sebelum "
                                                     "buku besar")),
             qPrintable(verified.output));

    // Saves and a deletion of an old weighing after the ledger began.
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed)));
    QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0001"), QStringLiteral("Budi")));
    verified = verify(folder);
    QVERIFY2(verified.status == 0, qPrintable(verified.output));
    QVERIFY2(verified.output.contains(QStringLiteral("Tiket sampai 0002 (1 transaksi): sebelum "
                                                     "buku besar")),
             qPrintable(verified.output));

    // A weighing slipped in above them is named; one changed among them is
    // found through the Begin entry's digest.
    QVERIFY(sqlite3(old, QStringLiteral("INSERT INTO tblTransactions VALUES ('0009', 'Pasir', "
                                        "10, '2026-01-01 08:00:00', 'Ani')")));
    // 0009 is named as present in the table, and the pre-ledger digest still matches, because the
    // rows before the ledger are intact.
    verified = verify(folder);
    QCOMPARE(verified.status, 1);
    QVERIFY2(verified.output.contains(QStringLiteral("Tiket 0009: ada di tblTransactions")) &&
                 !verified.output.contains(QStringLiteral("sebelum buku besar dimulai tidak")),
             qPrintable(verified.output));
    // With 0009 gone and 0002's weight changed, the Begin entry's digest of the older rows no
    // longer matches.
    QVERIFY(sqlite3(old, QStringLiteral("DELETE FROM tblTransactions WHERE RecNo = '0009';"
                                        "UPDATE tblTransactions SET Weight = 25 "
                                        "WHERE RecNo = '0002'")));
    verified = verify(folder);
    QCOMPARE(verified.status, 1);
    QVERIFY2(verified.output.contains(QStringLiteral("sebelum buku besar dimulai tidak cocok")),
             qPrintable(verified.output));
}

void LedgerTest::emptiedLedgerIsFound() {
    saveThree();
    // Every ledger row is deleted, while the three weighings stay.
    QVERIFY(sqlite3(database(), QStringLiteral("DELETE FROM tblLedger")));
    Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1, qPrintable(verified.output));
    // The empty ledger is reported, and each weighing is named as present in the table. With no
    // Begin entry there is no pre-ledger range to report.
    QVERIFY2(verified.output.contains(QStringLiteral("Buku besar kosong")) &&
                 verified.output.contains(QStringLiteral("Tiket 0001: ada di tblTransactions")),
             qPrintable(verified.output));
    QVERIFY(!verified.output.contains(QStringLiteral("Tiket sampai")));

    // The head recorded entry #4 (Begin and three saves), which tells an emptied ledger from a new
    // one.
    QVERIFY2(verified.output.contains(QStringLiteral("Buku besar kosong")) &&
                 verified.output.contains(QStringLiteral("mencatat entri #4")),
             qPrintable(verified.output));

    // The station's head knows the ledger had entries: no save goes on from nothing.
    const Result<SavedWeighing> refused = SaveTransaction(
        TestDatabase(), weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed));
    // The save is refused, and the table still has its three rows.
    QVERIFY(!refused);
    QVERIFY2(refused.error().text.contains(QStringLiteral("Buku besar database ini kosong")),
             qPrintable(refused.error().message()));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 3);

    // Without the head (an older station) saves go on, and the chain they
    // start has no beginning either.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("ledger.head"))));
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed)));
    verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1, qPrintable(verified.output));
    QVERIFY2(verified.output.contains(QStringLiteral("awal buku besar tidak ada")) &&
                 verified.output.contains(QStringLiteral("Tiket 0003: ada di tblTransactions")) &&
                 !verified.output.contains(QStringLiteral("Tiket 0004: ada di")),
             qPrintable(verified.output));
}

void LedgerTest::verifyCannotCheckWithoutItsKey() {
    saveThree();
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("ledger.key"))));
    Verified verified = verify(m_dir->path());
    // With no key file, status is 2: nothing can be checked.
    QCOMPARE(verified.status, 2);
    QVERIFY(verified.output.contains(QStringLiteral("tidak dapat diperiksa")));
    // Another key: not the one the ledger recorded.
    QVERIFY(LoadOrCreateLedgerKey(m_dir->filePath(QStringLiteral("ledger.key"))));
    verified = verify(m_dir->path());
    QCOMPARE(verified.status, 1);
    // A folder that does not exist also gives status 2.
    verified = verify(m_dir->filePath(QStringLiteral("nowhere")));
    QCOMPARE(verified.status, 2);
}

void LedgerTest::olderKeyedHashLedgerTurnsToEd25519() {
    // A station of an older build: its key file holds the keyed hash's secret
    // alone, and its ledger was begun and signed with it.
    const QString folder = m_dir->filePath(QStringLiteral("older"));
    QVERIFY(QDir().mkpath(folder));
    const QString keyFile = folder + QStringLiteral("/ledger.key");
    {
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::WriteOnly));
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The key file holds only a fixed 32-byte secret in hex. That is the older form, with no
        // Ed25519 key.
        key.write(QByteArray(32, '\x5a').toHex() + '\n');
    }
    QVERIFY(UseTestDatabase(folder + QStringLiteral("/dBaseBrevan.db")));
    // The Begin entry of this ledger is signed with the old keyed hash, a 64-character Mac.
    QVERIFY(PrepareDatabase(TestDatabase()));
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Pasir"), 10, WeightSource::Typed)));

    // The save gave the key file an Ed25519 key beside the old secret, and
    // the ledger an entry that names it, signed the old way.
    const Result<LedgerKeys> keys = ReadLedgerKey(keyFile);
    // The save kept the old secret and added a seed and a public key to the key file.
    QVERIFY(keys && keys->hmac == QByteArray(32, '\x5a') && !keys->seed.isEmpty());
    {
        const Connection connection = OpenTestConnection();
        const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
        // Three entries: Begin signed the old way, a Scheme entry also signed the old way that
        // carries the public key in hex, and the save signed with Ed25519.
        QVERIFY(entries && entries->size() == 3);
        QCOMPARE((*entries)[0].Mac.size(), 64);
        QCOMPARE((*entries)[1].kind, LedgerEntry::Kind::Scheme);
        QCOMPARE((*entries)[1].Mac.size(), 64);
        QCOMPARE((*entries)[1].extra().value(QStringLiteral("publicKey")).toString(),
                 QString::fromLatin1(keys->publicKey.toHex()));
        QCOMPARE((*entries)[2].Mac.size(), Ed25519MacHexSize);
    }
    Verified verified = verify(folder);
    QVERIFY2(verified.status == 0, qPrintable(verified.output));

    // With the public key alone the old entries cannot be checked, and say so.
    const QString publicFile = m_dir->filePath(QStringLiteral("station.pub"));
    QFile out(publicFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(keys->publicKey.toHex() + '\n');
    out.close();
    const QStringList withPublicKey{QStringLiteral("--public-key"), publicFile};
    verified = verify(folder, withPublicKey);
    // With only the public key, verify still passes and reports the two entries signed with the
    // keyed hash that it cannot check.
    QVERIFY2(verified.status == 0 &&
                 verified.output.contains(QStringLiteral("2 entri bertanda HMAC")),
             qPrintable(verified.output));

    // A keyed-hash entry slipped in after the change is found, with the secret too.
    QVERIFY(sqlite3(folder + QStringLiteral("/dBaseBrevan.db"),
                    QStringLiteral("UPDATE tblLedger SET Mac = substr(Mac, 1, 64) WHERE Seq = 3")));
    verified = verify(folder);
    QVERIFY2(verified.status == 1 &&
                 verified.output.contains(QStringLiteral("ditandatangani dengan HMAC setelah")),
             qPrintable(verified.output));
}

void LedgerTest::restoreKeepsNumbersAndRecordsItself() {
    saveThree();
    const QString folder = m_dir->path();
    const QString backup = m_dir->filePath(QStringLiteral("Backup/cadangan.db"));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Backup")));
    // The backup is taken after the three saves, so it holds tickets 0001 to 0003.
    QVERIFY(sqlite3(database(), QStringLiteral("VACUUM INTO '") + backup + QLatin1Char('\'')));
    // Two more weighings after the backup; their tickets are in customers' hands.
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Kedelai"), 40, WeightSource::Typed)));
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Kedelai"), 50, WeightSource::Typed)));

    // Runs the restore command on the station folder, with output and errors merged, waiting up to
    // 60 s. The exit code and output are returned as a Verified.
    const auto restore = [&folder](const QString& file) {
        QProcess brevan;
        brevan.setProcessChannelMode(QProcess::MergedChannels);
        brevan.start(QStringLiteral(BREVAN_EXECUTABLE),
                     {QStringLiteral("--station"), folder, QStringLiteral("restore"), file});
        brevan.waitForFinished(60000);
        return Verified{brevan.exitCode(), QString::fromUtf8(brevan.readAll())};
    };
    {
        // Not while the window runs in that folder.
        QLockFile window(folder + QStringLiteral("/brevan.lock"));
        QVERIFY(window.tryLock(0));
        const Verified refused = restore(backup);
        QVERIFY2(refused.status == 2 && refused.output.contains(QStringLiteral("sedang berjalan")),
                 qPrintable(refused.output));
    }
    const Verified restored = restore(backup);
    QVERIFY2(restored.status == 0, qPrintable(restored.output));
    // The next number is 6, above the 5 tickets already issued, even though the backup ends at
    // 0003.
    QVERIFY2(restored.output.contains(QStringLiteral("Nomor tiket berikutnya 6")),
             qPrintable(restored.output));
    const QStringList aside = QDir(folder).entryList({QStringLiteral("dBaseBrevan.db.sebelum-*")});
    // Of the names matching the pattern, exactly one ends in a digit. That file is the database
    // set aside by the restore.
    QCOMPARE(aside.filter(QRegularExpression(QStringLiteral("\\d$"))).size(), 1);

    Verified verified = verify(folder);
    QVERIFY2(verified.status == 0, qPrintable(verified.output));
    // The next save takes a number never issued before, and all still holds.
    const Result<SavedWeighing> next =
        SaveTransaction(TestDatabase(), weighing(QStringLiteral("Beras"), 60, WeightSource::Typed));
    QVERIFY2(next, qPrintable(next.error().message()));
    // The first save after the restore takes 0006.
    QCOMPARE(next->recNo, QStringLiteral("0006"));
    const Connection connection = OpenTestConnection();
    const Result<LedgerHistory> history = SelectLedgerHistory(connection.database(), {});
    // The restore recorded itself as a Restore note whose Reason names the backup file.
    QVERIFY(history && history->notes.size() == 1);
    QCOMPARE(history->notes.front().kind, LedgerEntry::Kind::Restore);
    QVERIFY(history->notes.front().Reason.contains(QStringLiteral("cadangan.db")));
    verified = verify(folder);
    QVERIFY2(verified.status == 0, qPrintable(verified.output));

    // Another station's backup is refused, and the database stays.
    QTemporaryDir other;
    // A second station's database is prepared in another folder and offered as a backup. The
    // restore refuses it with status 2.
    QVERIFY(UseTestDatabase(other.filePath(QStringLiteral("dBaseBrevan.db"))));
    QVERIFY(PrepareDatabase(TestDatabase()));
    const Verified foreign = restore(other.filePath(QStringLiteral("dBaseBrevan.db")));
    QVERIFY2(foreign.status == 2 && foreign.output.contains(QStringLiteral("stasiun lain")),
             qPrintable(foreign.output));
    // The test points back at its own database. It holds 3 rows from the backup and 0006, so 4 in
    // all; 0004 and 0005 were dropped by the restore.
    QVERIFY(UseTestDatabase(database()));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 4);
}

void LedgerTest::settingsChangesGoOnRecord() {
    AppSettingsRecord before;
    before.Satuan = QStringLiteral("kg");
    before.DecDigit = 0;
    before.Operator = QStringLiteral("Sari");
    AppSettingsRecord after = before;
    after.Satuan = QStringLiteral("ton");
    after.DecDigit = 2;
    // Unchanged settings record no change and return 0.
    QCOMPARE(RecordSettingsChange(TestDatabase(), before, before, QStringLiteral("Sari"),
                                  SettingsChangeSource::Dialog)
                 .value(),
             0);
    // Two fields differ, Satuan and DecDigit, so 2 is returned. Both go into one Settings entry.
    const Result<int> saved = RecordSettingsChange(
        TestDatabase(), before, after, QStringLiteral("Sari"), SettingsChangeSource::Dialog);
    QVERIFY2(saved && *saved == 2, saved ? "" : qPrintable(saved.error().message()));
    // Setting.dat edited by hand: the next start finds what differs from the
    // snapshot of the last recorded save, once.
    AppSettingsRecord edited = after;
    edited.Operator = QStringLiteral("Budi");
    QCOMPARE(RecordSettingsHandEdit(TestDatabase(), edited, QStringLiteral("Budi")).value(), 1);
    QCOMPARE(RecordSettingsHandEdit(TestDatabase(), edited, QStringLiteral("Budi")).value(), 0);

    const Connection connection = OpenTestConnection();
    const Result<LedgerHistory> history = SelectLedgerHistory(connection.database(), {});
    QVERIFY(history && history->notes.size() == 2);
    QCOMPARE(history->notes[0].kind, LedgerEntry::Kind::Settings);
    // The Reason lists each changed field with its old and new value in quotes.
    QVERIFY2(history->notes[0].Reason.contains(QStringLiteral("Satuan: \"kg\" menjadi \"ton\"")) &&
                 history->notes[0].Reason.contains(QStringLiteral("DecDigit: \"0\" menjadi \"2\"")),
             qPrintable(history->notes[0].Reason));
    QVERIFY(history->notes[1].Reason.startsWith(QStringLiteral("Setting.dat diubah di luar")));
    // The hand-edit entry records as its Operator the name passed to RecordSettingsHandEdit.
    QCOMPARE(history->rows[1].Operator, QStringLiteral("Budi"));
    // Entries are counted, not fields: one entry for the two dialog fields and one for the hand
    // edit make 2.
    QCOMPARE(CountSettingsChanges(connection.database()).value(), 2);
    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 0 &&
                 verified.output.contains(QStringLiteral("Perubahan setting tercatat di buku "
                                                         "besar: 2.")),
             qPrintable(verified.output));
}

void LedgerTest::attacksAreFound_data() {
    // What is done to the station of three saves, then what verify must say.
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("statements"); // through the sqlite3 tool, after the attack's step
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("found");
    // The ledger table is dropped and rows are forged, then the station starts. The start must not
    // make a new ledger table; this is checked below.
    QTest::newRow("dropped ledger, rows forged, then a start")
        << "start"
        << "DROP TABLE tblLedger; UPDATE tblTransactions SET Weight = 1 "
           "WHERE RecNo = '0002'; DELETE FROM tblTransactions WHERE RecNo = '0001'"
        << 1 << "tblLedger) tidak ada, padahal kepala buku besar";
    // A consistent cut: the last weighing, its entry #4 and the counter are all set back. Only the
    // head still knows about #4.
    QTest::newRow("tail cut")
        << ""
        << "DELETE FROM tblTransactions WHERE RecNo = '0003'; DELETE FROM tblLedger "
           "WHERE Seq = 4; UPDATE tblTicketNo SET No = 2"
        << 1 << "berakhir di entri #3, padahal kepala buku besar";
    // An older copy of the database ends at #4, while the head knows #5.
    QTest::newRow("rollback from a backup") << "rollback"
                                            << "" << 1 << "berakhir di entri #4";
    // The ticket counter is changed on its own, so it disagrees with the ledger.
    QTest::newRow("counter raised") << ""
                                    << "UPDATE tblTicketNo SET No = 500" << 1
                                    << "Penghitung nomor tiket (tblTicketNo) 500, padahal";
    QTest::newRow("counter lowered") << ""
                                     << "UPDATE tblTicketNo SET No = 1" << 1
                                     << "Penghitung nomor tiket (tblTicketNo) 1, padahal";
    // With the counter at 500, the next save takes 0501. verify then reports 0004 to 0500 as
    // missing.
    QTest::newRow("counter raised, then a save")
        << "save"
        << "UPDATE tblTicketNo SET No = 500" << 1 << "Nomor tiket 0004 sampai 0500 tidak ada";
    // Ticket numbers that do not fit the run of four digits, such as 0003a or -1, are named among
    // the rows.
    QTest::newRow("row added among the rows from before")
        << ""
        << "INSERT INTO tblTransactions VALUES ('0003a', 'Pasir', 10, "
           "'2026-03-04 09:00:00', 'X')"
        << 1 << "Nomor tiket tak lazim di antaranya: 0003a";
    QTest::newRow("row with a negative number") << ""
                                                << "INSERT INTO tblTransactions VALUES ('-1', "
                                                   "'Pasir', 10, '2026-03-04 09:00:00', 'X')"
                                                << 1 << "tak lazim di antaranya: -1";
    // The paper of ticket 0002 read aloud: its code in small letters, O for 0.
    QTest::newRow("paper ticket's code checked") << "paper"
                                                 << "" << 0 << "Tiket 0002 cocok";
    QTest::newRow("paper ticket with another code") << "forged paper"
                                                    << "" << 1 << "Tiket 0002 TIDAK cocok";
    QTest::newRow("public-key check of a changed entry")
        << "public key"
        << "UPDATE tblLedger SET Weight = 1500 WHERE RecNo = '0002';"
           "UPDATE tblTransactions SET Weight = 1500 WHERE RecNo = '0002'"
        << 1 << "Entri buku besar #3 (save): isi atau urutannya tidak cocok dengan kuncinya";
    // With the key deleted, verify returns status 2.
    QTest::newRow("key deleted") << "key"
                                 << "" << 2 << "Kunci buku besar";
    QTest::newRow("another station's database") << "swap"
                                                << "" << 1 << "Database stasiun lain";
}

void LedgerTest::attacksAreFound() {
    QFETCH(QString, attack);
    QFETCH(QString, statements);
    QFETCH(int, status);
    QFETCH(QString, found);
    saveThree();
    const QString folder = m_dir->path();
    // StartTestStation does what a start of the window does on the folder and returns the problems
    // it found.
    const auto start = [&folder, this] { return StartTestStation(folder); };
    if (attack == QLatin1String("rollback")) {
        // An older copy put over the live database by hand.
        const QString copy = m_dir->filePath(QStringLiteral("copy.db"));
        // The copy is taken after three saves. A fourth save then makes entry #5, which the copy
        // does not have.
        QVERIFY(sqlite3(database(), QStringLiteral("VACUUM INTO '") + copy + QLatin1Char('\'')));
        QVERIFY(SaveTransaction(TestDatabase(),
                                weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed)));
        // The WAL and SHM files are removed first, so the live database's pages are not applied to
        // the copy when it is opened.
        QFile::remove(database() + QStringLiteral("-wal"));
        QFile::remove(database() + QStringLiteral("-shm"));
        QVERIFY(QFile::remove(database()));
        QVERIFY(QFile::rename(copy, database()));
    } else if (attack == QLatin1String("swap")) {
        // Another station's database, with its own ledger.
        QTemporaryDir other;
        const QString otherDb = other.filePath(QStringLiteral("dBaseBrevan.db"));
        // A second station is prepared in its own folder and makes one save, with its own key and
        // head.
        QVERIFY(UseTestDatabase(otherDb));
        QVERIFY(PrepareDatabase(TestDatabase()));
        QVERIFY(SaveTransaction(TestDatabase(),
                                weighing(QStringLiteral("Beras"), 70, WeightSource::Typed)));
        // Its database is copied over this one with VACUUM INTO, and the test points at this path
        // again.
        QVERIFY(QFile::remove(database()));
        QVERIFY(sqlite3(otherDb, QStringLiteral("VACUUM INTO '") + database() + QLatin1Char('\'')));
        QVERIFY(UseTestDatabase(database()));
        // Another station's key put in too: only the head tells.
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("ledger.key"))));
        QVERIFY(QFile::copy(other.filePath(QStringLiteral("ledger.key")),
                            m_dir->filePath(QStringLiteral("ledger.key"))));
    }
    QStringList more;
    if (attack == QLatin1String("public key")) {
        // What an outside auditor gets: the public key, and no secret.
        QProcess brevan;
        // The station's public key is exported with the ledger public-key command, as an auditor
        // would get it.
        brevan.start(QStringLiteral(BREVAN_EXECUTABLE),
                     {QStringLiteral("--station"), folder, QStringLiteral("ledger"),
                      QStringLiteral("public-key")});
        QVERIFY(brevan.waitForFinished(30000) && brevan.exitCode() == 0);
        QTemporaryDir auditor;
        const QString file = auditor.filePath(QStringLiteral("brevan.pub"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(brevan.readAllStandardOutput()) > 0);
        out.close();
        // The key file is moved away, so verify has only the public key file.
        QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("ledger.key")),
                              auditor.filePath(QStringLiteral("away.key"))));
        more = QStringList{QStringLiteral("--public-key"), file};
        // Untouched, the public-key check passes. After the statements it must give the row's
        // status and finding. The rest of the test is skipped.
        const Verified untouched = verify(folder, more);
        QVERIFY2(untouched.status == 0, qPrintable(untouched.output));
        QVERIFY(sqlite3(database(), statements));
        const Verified verified = verify(folder, more);
        QVERIFY2(verified.status == status, qPrintable(verified.output));
        QVERIFY2(verified.output.contains(found), qPrintable(verified.output));
        return;
    }
    if (!statements.isEmpty())
        QVERIFY(sqlite3(database(), statements));
    if (attack == QLatin1String("key")) {
        const QString key = m_dir->filePath(QStringLiteral("ledger.key"));
        // With the key deleted, the start reports that no new key was made, and the key file stays
        // absent.
        QVERIFY(QFile::remove(key));
        const Result<StartedStation> started = start();
        QVERIFY(started);
        QVERIFY2(started->problems.join(QLatin1Char('\n'))
                     .contains(QStringLiteral("Kunci baru tidak dibuat")),
                 qPrintable(started->problems.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(key));
    }
    if (attack == QLatin1String("save")) {
        QVERIFY(SaveTransaction(TestDatabase(),
                                weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed)));
    }
    // For each of these attacks, a start succeeds but lists problems, and a save on the result is
    // refused. For the dropped ledger, the table is still missing after the start.
    if (attack == QLatin1String("start") || attack == QLatin1String("rollback") ||
        attack == QLatin1String("swap") || attack == QLatin1String("key")) {
        // Any start leaves the evidence alone and refuses to save onto it.
        const Result<StartedStation> started = start();
        QVERIFY(started);
        QVERIFY(!started->problems.isEmpty());
        const Result<SavedWeighing> saved = SaveTransaction(
            TestDatabase(), weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed));
        QVERIFY(!saved);
        if (attack == QLatin1String("start"))
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                          "'tblLedger'")),
                     0);
    }
    QStringList paper;
    if (attack.endsWith(QLatin1String("paper"))) {
        const Connection connection = OpenTestConnection();
        // SaveEntryOf finds the save entry of ticket 0002. The short code printed on its ticket is
        // taken from that entry's Mac.
        const Result<std::optional<LedgerEntry>> entry =
            SaveEntryOf(connection.database(), QStringLiteral("0002"));
        QVERIFY(entry && *entry);
        QString code = LedgerShortCode((*entry)->Mac);
        // Two groups of four characters from digits and capital letters without I, L, O and U.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{4}$"))
                    .match(code)
                    .hasMatch());
        if (attack.startsWith(QLatin1String("forged")))
            code[0] = code[0] == QLatin1Char('7') ? QLatin1Char('8') : QLatin1Char('7');
        // The code is given in lower case with o in place of 0, and the check must accept that.
        paper = QStringList{QStringLiteral("--ticket"), QStringLiteral("0002"),
                            QStringLiteral("--code"),
                            code.toLower().replace(QLatin1Char('0'), QLatin1Char('o'))};
    }
    const Verified verified = verify(folder, paper);
    QVERIFY2(verified.status == status, qPrintable(verified.output));
    QVERIFY2(verified.output.contains(found), qPrintable(verified.output));
}

void LedgerTest::forgeriesWithoutTheKeyAreFound_data() {
    // Each was accepted before: the save signed on, verify (with the station's
    // key or its public key) and the paper code of ticket 0002 all passed.
    QTest::addColumn<QString>("attack");
    // The columns are: a word of the save's refusal, the status of verify with the key file, its
    // finding, and whether the public-key and paper-code checks also fail.
    QTest::addColumn<QString>("saveRefused"); // a word of the save's refusal
    QTest::addColumn<int>("status");          // of verify with the station's key file
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("publicKeyFinds"); // verify --public-key and the paper code fail too
    // Each Mac is replaced by the 64 characters that follow its hash.
    QTest::newRow("signatures cut to 64 digits")
        << "cut"
        << "tanda tangan Ed25519-nya tidak utuh" << 1
        << "Entri terakhir #4 tidak bertanda tangan Ed25519" << true;
    QTest::newRow("weight edited, hashes recomputed, old signatures kept")
        << "recomputed"
        << "tidak cocok dengan tanda tangannya" << 1
        << "Entri buku besar #3 (save): isi atau urutannya tidak cocok" << true;
    // The key file holds only a 16-byte keyed-hash secret and no Ed25519 key, so verify cannot
    // check and returns status 2.
    QTest::newRow("key file without an Ed25519 key")
        << "hmac key"
        << "tidak memuat kunci Ed25519" << 2 << "tidak berisi kunci Ed25519" << false;
    QTest::newRow("another station's key file")
        << "other key"
        << "bukan kunci buku besar database ini" << 1 << "bukan kunci yang dicatat buku besar ini"
        << false;
}

void LedgerTest::forgeriesWithoutTheKeyAreFound() {
    QFETCH(QString, attack);
    QFETCH(QString, saveRefused);
    QFETCH(int, status);
    QFETCH(QString, found);
    QFETCH(bool, publicKeyFinds);
    saveThree();
    const QString keyFile = m_dir->filePath(QStringLiteral("ledger.key"));
    const Result<LedgerKeys> key = ReadLedgerKey(keyFile);
    QVERIFY(key);
    QTemporaryDir auditor;
    const QString publicFile = auditor.filePath(QStringLiteral("brevan.pub"));
    // The public key and the paper code of 0002 are taken before any change, as an auditor and a
    // customer would hold them.
    QVERIFY(writeFile(publicFile, key->publicKey.toHex() + '\n'));
    QString code;
    {
        const Connection connection = OpenTestConnection();
        const Result<std::optional<LedgerEntry>> saved =
            SaveEntryOf(connection.database(), QStringLiteral("0002"));
        QVERIFY(saved && *saved);
        code = LedgerShortCode((*saved)->Mac);
    }
    const QStringList paper{QStringLiteral("--ticket"), QStringLiteral("0002"),
                            QStringLiteral("--code"), code};

    if (attack == QLatin1String("cut")) {
        // The first half of each signature kept: the printed code stays.
        QVERIFY(sqlite3(database(), QStringLiteral("UPDATE tblLedger SET Mac = substr(Mac, 65, "
                                                   "64)")));
    } else if (attack == QLatin1String("recomputed")) {
        QVERIFY(sqlite3(database(),
                        QStringLiteral("UPDATE tblLedger SET Weight = 1500 WHERE RecNo = '0002';"
                                       "UPDATE tblTransactions SET Weight = 1500 "
                                       "WHERE RecNo = '0002'")));
        // Entry #3's weight and its weighing are both edited, then the hashes from entry #3 on are
        // recomputed. The hash chain holds, but the signatures are stale.
        QVERIFY(recomputeHashes(3));
    }
    if (attack == QLatin1String("cut") || attack == QLatin1String("recomputed")) {
        // The forger cannot sign a head: an unsigned one, as an older build
        // wrote it, brought up to the forged end.
        const QString headFile = m_dir->filePath(QStringLiteral("ledger.head"));
        Result<std::optional<LedgerHead>> head = ReadLedgerHead(headFile);
        QVERIFY(head && *head);
        const Connection connection = OpenTestConnection();
        const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
        QVERIFY(entries && !entries->empty());
        LedgerHead forged = **head;
        // The forged head takes the identity from the first entry's Mac and ends at the last
        // entry's Mac. It is written with empty keys, so it has no signature.
        forged.id = LedgerIdentity(entries->front().Mac);
        forged.mac = entries->back().Mac;
        QVERIFY(WriteLedgerHead(headFile, forged, LedgerKeys{}));
    } else if (attack == QLatin1String("hmac key")) {
        QVERIFY(writeFile(keyFile, QByteArray(16, '\x33').toHex() + '\n'));
    } else if (attack == QLatin1String("other key")) {
        // A key made in another folder is put in place of this station's key.
        QTemporaryDir other;
        QVERIFY(LoadOrCreateLedgerKey(other.filePath(QStringLiteral("ledger.key"))));
        QFile::remove(keyFile);
        QVERIFY(QFile::copy(other.filePath(QStringLiteral("ledger.key")), keyFile));
    }
    // The key is read again from the file, as a new start does: each
    // database object below reads it anew.

    // An ordinary save refuses to sign onto what it cannot vouch for.
    const Result<SavedWeighing> saved = SaveTransaction(
        TestDatabase(), weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed));
    // The save is refused, with a message containing the row's word, and the table keeps its three
    // rows.
    QVERIFY(!saved);
    QVERIFY2(saved.error().message().contains(saveRefused), qPrintable(saved.error().message()));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 3);

    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == status && verified.output.contains(found),
             qPrintable(verified.output));
    // For the two forgeries of the ledger itself, both the public-key check and the paper code of
    // 0002 fail with status 1, and the paper check does not report a match.
    if (publicKeyFinds) {
        const Verified auditorCheck =
            verify(m_dir->path(), QStringList{QStringLiteral("--public-key"), publicFile});
        QVERIFY2(auditorCheck.status == 1, qPrintable(auditorCheck.output));
        const Verified paperCheck = verify(m_dir->path(), paper);
        QVERIFY2(paperCheck.status == 1 &&
                     !paperCheck.output.contains(QStringLiteral("Tiket 0002 cocok")),
                 qPrintable(paperCheck.output));
    }
}

void LedgerTest::momentsOutOfOrderAreFound_data() {
    QTest::addColumn<QDateTime>("clock"); // the station's clock at one save
    QTest::addColumn<QString>("found");
    // A clock three days back makes the odd save, entry #5, earlier than entry #4. A moment far in
    // the future makes it later than the time of the check.
    QTest::newRow("clock set three days back")
        << QDateTime::currentDateTime().addDays(-3) << "lebih awal dari entri sebelumnya #4";
    QTest::newRow("one save dated 2096")
        << QDateTime(QDate(2096, 5, 6), QTime(7, 8, 9)) << "sesudah jam pemeriksaan ini";
}

void LedgerTest::momentsOutOfOrderAreFound() {
    QFETCH(QDateTime, clock);
    QFETCH(QString, found);
    saveThree();
    // The event log is opened in the station folder, so the warning about the ledger's time going
    // back is written under Log.
    QVERIFY(EventLog::open(m_dir->path()));
    // The clock is set for this one save only and reset right after it, so only entry #5 has the
    // odd moment.
    Clock::set(clock);
    const Result<SavedWeighing> odd =
        SaveTransaction(TestDatabase(), weighing(QStringLiteral("Beras"), 40, WeightSource::Typed));
    Clock::reset();
    QVERIFY2(odd, qPrintable(odd.error().message()));
    // The next save by the right clock: after a save dated ahead, this one
    // lies before it.
    QVERIFY(SaveTransaction(TestDatabase(),
                            weighing(QStringLiteral("Beras"), 50, WeightSource::Typed)));
    EventLog::close();
    QString log;
    for (const QFileInfo& file :
         QDir(m_dir->filePath(QStringLiteral("Log"))).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        log += QString::fromUtf8(in.readAll());
    }
    // One of the two saves lies before the entry ahead of it, so the log warns that the ledger's
    // time went back.
    QVERIFY2(log.contains(QStringLiteral("Waktu buku besar mundur")), qPrintable(log));

    // A finding of its own kind, not one of a changed record.
    const Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1 && verified.output.contains(found) &&
                 verified.output.contains(QStringLiteral("soal waktu entri")) &&
                 !verified.output.contains(QStringLiteral("tidak cocok dengan kuncinya")),
             qPrintable(verified.output));
}

void LedgerTest::everySignatureIsCheckedOnRequest() {
    saveThree();
    const QStringList all{QStringLiteral("--all-signatures")};
    Verified verified = verify(m_dir->path(), all);
    // Checking every signature covers the 4 entries, and all pass.
    QVERIFY2(verified.status == 0 &&
                 verified.output.contains(QStringLiteral("Semua tanda tangan diperiksa: 4 entri")),
             qPrintable(verified.output));
    // A signature in the middle replaced by another entry's: the hashes
    // still hold, the quick way trusts the last signature, every one names it.
    QVERIFY(sqlite3(database(), QStringLiteral("UPDATE tblLedger SET Mac = substr(Mac, 1, 64) || "
                                               "(SELECT substr(Mac, 65) FROM tblLedger WHERE "
                                               "Seq = 3) WHERE Seq = 2")));
    verified = verify(m_dir->path(), all);
    QVERIFY2(verified.status == 1 && verified.output.contains(QStringLiteral("#2 (save)")),
             qPrintable(verified.output));
}

void LedgerTest::headAttacksAreFound_data() {
    // What an outsider does to the head files of a station of three saves,
    // with plain file operations; what verify then says, and whether a save
    // is refused.
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("refused");
    // Each row holds a change made with plain file operations, the text that verify and a refused
    // save must contain, and whether the save is refused.
    QTest::newRow("head and spare deleted") << "delete"
                                            << "tidak ada, padahal buku besar" << true;
    QTest::newRow("spare replaced by a symlink") << "spare link"
                                                 << "tautan simbolik" << true;
    QTest::newRow("head's counter lowered") << "edit"
                                            << "Tanda tangan berkas kepala" << true;
    QTest::newRow("head of an older build") << "unsigned"
                                            << "tidak bertanda tangan" << false;
}

void LedgerTest::headAttacksAreFound() {
    QFETCH(QString, attack);
    QFETCH(QString, found);
    QFETCH(bool, refused);
    saveThree();
    const QString head = m_dir->filePath(QStringLiteral("ledger.head"));
    // A spare copy of the head is kept beside it, under the head's name with ".spare" added.
    const QString spare = head + QStringLiteral(".spare");
    QFile file(head);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    // Overwrites the head with the given bytes. Returns true only if all of them were written.
    const auto rewrite = [&head](const QByteArray& with) {
        QFile out(head);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(with) == with.size();
    };
    if (attack == QLatin1String("delete")) {
        QVERIFY(QFile::remove(head));
        QVERIFY(QFile::remove(spare));
    } else if (attack == QLatin1String("spare link")) {
        // The head is then never written again: a cut of the saves after it
        // would pass against it.
        QVERIFY(QFile::remove(spare));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), spare));
    } else if (attack == QLatin1String("edit")) {
        // The head holds "counter=3". Lowering it to 1 breaks the head's signature.
        QVERIFY(text.contains("counter=3\n"));
        QVERIFY(rewrite(QByteArray(text).replace("counter=3\n", "counter=1\n")));
    } else if (attack == QLatin1String("unsigned")) {
        // Everything from "sig=" on is cut off, so the head has no signature, as an older build
        // wrote it.
        QVERIFY(rewrite(text.left(text.indexOf("sig="))));
    }
    Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1, qPrintable(verified.output));
    QVERIFY2(verified.output.contains(found), qPrintable(verified.output));

    const Result<SavedWeighing> saved = SaveTransaction(
        TestDatabase(), weighing(QStringLiteral("Kedelai"), 30, WeightSource::Typed));
    QCOMPARE(!saved, refused);
    if (refused) {
        // The refusal names the finding and points to the verify command. The table keeps its
        // three rows, and CheckLedgerState fails too.
        QVERIFY2(saved.error().text.contains(found), qPrintable(saved.error().message()));
        QVERIFY2(saved.error().text.contains(QLatin1String("brevan verify")),
                 qPrintable(saved.error().message()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")), 3);
        // The start tells it too.
        QVERIFY(!CheckLedgerState(OpenTestConnection().database()));
    } else {
        // Taken once: the save signs the head, and verify holds again.
        verified = verify(m_dir->path());
        QVERIFY2(verified.status == 0, qPrintable(verified.output));
    }
}

void LedgerTest::witnessFindsRollbackOfDatabaseAndHead() {
    QTemporaryDir share;
    {
        // Setting.dat names a shared folder as the ledger witness.
        QFile settings(m_dir->filePath(QStringLiteral("Setting.dat")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Database]\r\nLedgerWitness=" + QFile::encodeName(share.path()) + "\r\n");
    }
    // The third argument points the test's ledger files at the same witness folder.
    SetTestLedgerFiles(QString(), QString(), share.path());
    saveThree();
    // What a forger keeps aside: the database and its head as they are now.
    const QString copy = m_dir->filePath(QStringLiteral("copy.db"));
    const QString head = m_dir->filePath(QStringLiteral("ledger.head"));
    const QString oldHead = m_dir->filePath(QStringLiteral("old.head"));
    QVERIFY(sqlite3(database(), QStringLiteral("VACUUM INTO '") + copy + QLatin1Char('\'')));
    QVERIFY(QFile::copy(head, oldHead));
    // Two more saves bring the ledger to entry #6, and the witness records that.
    for (int i = 0; i < 2; ++i)
        QVERIFY(SaveTransaction(TestDatabase(),
                                weighing(QStringLiteral("Kedelai"), 30 + i, WeightSource::Typed)));
    Verified verified = verify(m_dir->path());
    QVERIFY2(verified.status == 0, qPrintable(verified.output));

    // Both put back together: database, head and counter agree with each other.
    for (const char* companion : {"-wal", "-shm"})
        QFile::remove(database() + QLatin1String(companion));
    QVERIFY(QFile::remove(database()));
    QVERIFY(QFile::rename(copy, database()));
    QVERIFY(QFile::remove(head));
    QVERIFY(QFile::rename(oldHead, head));
    verified = verify(m_dir->path());
    QVERIFY2(verified.status == 1, qPrintable(verified.output));
    QVERIFY2(
        verified.output.contains(QStringLiteral("mencatat entri #6, tetapi buku besar database "
                                                "ini tidak memuat entri itu")),
        qPrintable(verified.output));
}

// The test runs without a GUI application. The moc include is needed for the Q_OBJECT class
// defined in this .cpp.
QTEST_GUILESS_MAIN(LedgerTest)
#include "tst_ledger.moc"
