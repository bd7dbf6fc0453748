// "brevan verify" reads every stored value as the program wrote and signed
// it: entries of plain and of any other texts chained in one ledger, rows
// stored before the ledger with empty, null, non-ASCII or odd values, and a
// weighing changed to such values behind the program's back.

#include "BrevanVerify.h"
#include "Sqlite3Tool.h"
#include "TestStation.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"
#include "weighing/Operations.h"
#include "weighing/SaveTransaction.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Name of the database file each test creates inside its own temporary folder; database() joins
// the two into one path.
const QString DatabaseName = QStringLiteral("dBaseBrevan.db");

// Saves one typed weighing in kg with the fixed moment 2026-03-04 10:11:12, which is why the
// expected reports below quote "2026-03-04 10:11:12". The shown weight is QString::number of the
// weight, so 1000.25 is shown as "1000.25". Each test selects and prepares the test database
// before calling this.
Result<SavedWeighing> save(const QString& product, const QString& operatorName, double weight) {
    SaveRequest request;
    request.productText = product;
    request.weight = weight;
    request.weightShown = QString::number(weight);
    request.unit = QStringLiteral("kg");
    request.source = WeightSource::Typed;
    request.moment = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12));
    request.operatorName = operatorName;
    return SaveTransaction(TestDatabase(), request);
}

} // namespace

class VerifyValuesTest : public QObject {
    Q_OBJECT
private:
    // A new temporary folder for every test function and data row, made in init; replacing the old
    // one removes it, so each row starts without a database.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString database() const { return m_dir->filePath(DatabaseName); }

private slots:
    // Set once before any test function runs and never reset between them.
    void initTestCase() { MessageBox::setTestMode(true); }

    // Runs before each test function and before each data row, so rows never share a database; a
    // folder that could not be made stops the row here.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each row gives the product and operator for the middle of three saves; the first and last
    // saves stay plain, so the odd entry sits between plain ones in the chain. The row's texts
    // also go into the removal reason and the printed-ticket entry.
    void entriesOfAnyTextChainTogether_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("operatorName");
        QTest::newRow("plain") << "Jagung"
                               << "Sari";
        QTest::newRow("quote and backslash") << "Jagung \"A\" \\ 2"
                                             << "Sa'ri";
        QTest::newRow("accents and an emoji") << QStringLiteral("Kedelai é 🌽") << "José";
        QTest::newRow("tab and line end") << "Pasir\tkasar"
                                          << "Sari\nBudi";
        QTest::newRow("empty operator") << "Batu"
                                        << "";
    }

    // Entries hashed from their plain stored bytes and entries of any other
    // text follow each other in one chain; a change to either is still found.
    void entriesOfAnyTextChainTogether() {
        QFETCH(QString, product);
        QFETCH(QString, operatorName);
        QVERIFY(UseTestDatabase(database()));
        QVERIFY(PrepareDatabase(TestDatabase()));
        // The three saves become tickets 0001, 0002 and 0003; only the second carries the row's
        // texts.
        QVERIFY(save(QStringLiteral("Jagung"), QStringLiteral("Sari"), 1000.25));
        const Result<SavedWeighing> odd = save(product, operatorName, 2000.5);
        QVERIFY2(odd, qPrintable(odd.error().message()));
        QVERIFY(save(QStringLiteral("Beras"), QStringLiteral("Sari"), 3000));
        // Removing 0003 and printing 0002 add further ledger entries whose texts come from the
        // row, so odd values reach those kinds of entry too.
        QVERIFY(RemoveWeighing(TestDatabase(), QStringLiteral("0003"), QStringLiteral("Budi"),
                               product + QStringLiteral(" salah")));
        QVERIFY(RecordPrintedTicket(TestDatabase(), QStringLiteral("0002"), operatorName));

        // Untouched, verify exits with status 0 and reports that everything matches.
        Verified verified = verify(m_dir->path());
        QVERIFY2(verified.status == 0 && verified.output.contains(QStringLiteral("Semua cocok")),
                 qPrintable(verified.output));

        // Only the table's weight for 0002 changes, from 2000.5 to 2000; the report names both
        // values and the status becomes 1.
        QVERIFY(sqlite3(database(), QStringLiteral("UPDATE tblTransactions SET Weight = 2000 "
                                                   "WHERE RecNo = '0002'")));
        verified = verify(m_dir->path());
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral(
                         "Tiket 0002: isinya berbeda dengan buku besar: berat 2000 di tabel, "
                         "2000.5 di buku besar.")),
                 qPrintable(verified.output));

        // The entry changed with its weighing: its hash no longer holds.
        QVERIFY(sqlite3(database(), QStringLiteral("UPDATE tblLedger SET Weight = 2000 "
                                                   "WHERE RecNo = '0002' AND Kind = 'save'")));
        // Table and ledger agree again on 2000, yet the changed save entry, which verify numbers
        // #3, no longer matches its hash, so the change is still found.
        verified = verify(m_dir->path());
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral("Entri buku besar #3 (save): isi "
                                                             "atau urutannya tidak cocok")),
                 qPrintable(verified.output));
    }

    // Each change alters exactly one of the older rows, turning a null into an empty text, an
    // empty text into a null, one text into another, or a null weight into 0, so the digest must
    // tell all of these apart.
    void rowsFromBeforeTheLedger_data() {
        QTest::addColumn<QString>("change"); // through the sqlite3 tool; empty: none
        QTest::newRow("as they were") << "";
        QTest::newRow("null product made empty")
            << "UPDATE tblTransactions SET ProdCode = '' WHERE RecNo = '0001'";
        QTest::newRow("empty operator made null")
            << "UPDATE tblTransactions SET Operator = NULL WHERE RecNo = '0001'";
        QTest::newRow("weight that is no number changed")
            << "UPDATE tblTransactions SET Weight = 'abd' WHERE RecNo = '0002'";
        QTest::newRow("accent changed") << "UPDATE tblTransactions SET ProdCode = 'Beras e' "
                                           "WHERE RecNo = '0002'";
        QTest::newRow("moment that is no date changed")
            << "UPDATE tblTransactions SET DT = 'kemarin sore' WHERE RecNo = '0003'";
        QTest::newRow("stored bytes changed")
            << "UPDATE tblTransactions SET ProdCode = X'4B6572696B696B' WHERE RecNo = '0004'";
        QTest::newRow("null weight made zero")
            << "UPDATE tblTransactions SET Weight = 0 WHERE RecNo = '0005'";
    }

    // An older database's rows, odd values included, are read as the
    // ledger's beginning read them into its digest: untouched they hold, and
    // any change among them is found.
    void rowsFromBeforeTheLedger() {
        QFETCH(QString, change);
        // The older database is built outside the program with the sqlite3 tool: the schema, five
        // rows with a null product and empty operator, a text weight, a moment that is no date, a
        // product stored as a blob, and a null weight and moment, and a ticket counter of 5 to
        // match them.
        QFile schema(QStringLiteral(BREVAN_SOURCE_DIR "/resources/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY(sqlite3(
            database(),
            QString::fromUtf8(schema.readAll()) +
                QStringLiteral("INSERT INTO tblTransactions VALUES "
                               "('0001', NULL, 10, '2025-01-01 08:00:00', ''), "
                               "('0002', 'Beras é', 'abc', '2025-01-01 09:00:00', 'Ani'), "
                               "('0003', 'Batu', 20.125, 'kemarin', 'Ani'), "
                               "('0004', X'4B6572696B696C', 30, '2025-01-01 10:00:00', 'Ani'), "
                               "('0005', 'Pasir', NULL, NULL, 'Ani');"
                               "INSERT INTO tblTicketNo (No) VALUES (5)")));
        // Only now is the program pointed at the file and the database prepared, so the ledger
        // begins over five rows already there.
        QVERIFY(UseTestDatabase(database()));
        QVERIFY(PrepareDatabase(TestDatabase()));
        // Untouched, verify passes and names tickets up to 0005, five transactions, as lying
        // before the ledger.
        const Verified untouched = verify(m_dir->path());
        QVERIFY2(untouched.status == 0 &&
                     untouched.output.contains(QStringLiteral("Tiket sampai 0005 (5 transaksi): "
                                                              "sebelum buku besar")),
                 qPrintable(untouched.output));
        // The "as they were" row stops after the untouched check.
        if (change.isEmpty())
            return;
        // Any single change among the older rows makes the digest of the rows before the ledger
        // fail, with status 1.
        QVERIFY(sqlite3(database(), change));
        const Verified verified = verify(m_dir->path());
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral("sebelum buku besar dimulai tidak "
                                                             "cocok dengan sidiknya")),
                 qPrintable(verified.output));
    }

    // found is the part of the report after the ticket's prefix: the table's value, then the
    // ledger's. A null is shown as (kosong), texts are quoted and numbers are not.
    void weighingChangedToOddValues_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("found");
        QTest::newRow("weight that is no number") << "UPDATE tblTransactions SET Weight = 'abc'"
                                                  << "berat abc di tabel, 1000.25 di buku besar";
        QTest::newRow("weight removed") << "UPDATE tblTransactions SET Weight = NULL"
                                        << "berat (kosong) di tabel, 1000.25 di buku besar";
        QTest::newRow("moment that is no date")
            << "UPDATE tblTransactions SET DT = 'kemarin'"
            << "waktu \"kemarin\" di tabel, \"2026-03-04 10:11:12\" di buku besar";
        QTest::newRow("moment a second later")
            << "UPDATE tblTransactions SET DT = '2026-03-04 10:11:13'"
            << "waktu \"2026-03-04 10:11:13\" di tabel, \"2026-03-04 10:11:12\" di buku besar";
        // For a removed moment only the table's side of the message is checked.
        QTest::newRow("moment removed") << "UPDATE tblTransactions SET DT = NULL"
                                        << "waktu (kosong) di tabel";
        QTest::newRow("product removed") << "UPDATE tblTransactions SET ProdCode = NULL"
                                         << "barang (kosong) di tabel, \"Jagung\" di buku besar";
        QTest::newRow("operator emptied") << "UPDATE tblTransactions SET Operator = ''"
                                          << "operator \"\" di tabel, \"Sari\" di buku besar";
        QTest::newRow("operator as stored bytes of another name")
            << "UPDATE tblTransactions SET Operator = X'416E69'"
            << "operator \"Ani\" di tabel, \"Sari\" di buku besar";
    }

    // A weighing changed behind the program's back to a value no save makes
    // is named with what the table and the ledger hold.
    void weighingChangedToOddValues() {
        QFETCH(QString, change);
        QFETCH(QString, found);
        QVERIFY(UseTestDatabase(database()));
        QVERIFY(PrepareDatabase(TestDatabase()));
        // A single save makes ticket 0001, and each change has no WHERE, so it hits only that row.
        QVERIFY(save(QStringLiteral("Jagung"), QStringLiteral("Sari"), 1000.25));
        QVERIFY(sqlite3(database(), change));
        const Verified verified = verify(m_dir->path());
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral("Tiket 0001: isinya berbeda dengan "
                                                             "buku besar: ") +
                                              found),
                 qPrintable(verified.output));
    }

    // Ticket numbers of the same value but another text are other tickets:
    // rows slipped in as "001" and "1" beside the saved 0001 are named, and
    // 0001 still holds.
    void ticketsOfTheSameValue() {
        QVERIFY(UseTestDatabase(database()));
        QVERIFY(PrepareDatabase(TestDatabase()));
        QVERIFY(save(QStringLiteral("Jagung"), QStringLiteral("Sari"), 1000.25));
        // Both added rows carry exactly the fields of the saved 0001; ticket numbers are told
        // apart by their text, so each is reported as missing from the ledger.
        QVERIFY(sqlite3(database(), QStringLiteral("INSERT INTO tblTransactions VALUES "
                                                   "('001', 'Jagung', 1000.25, "
                                                   "'2026-03-04 10:11:12', 'Sari'), "
                                                   "('1', 'Jagung', 1000.25, "
                                                   "'2026-03-04 10:11:12', 'Sari')")));
        const Verified verified = verify(m_dir->path());
        // 0001 itself must get no line at all, since its row and its entry still agree.
        QVERIFY2(verified.status == 1 &&
                     verified.output.contains(QStringLiteral("Tiket 001: ada di tblTransactions "
                                                             "tetapi tidak ada di buku besar.")) &&
                     verified.output.contains(QStringLiteral("Tiket 1: ada di tblTransactions "
                                                             "tetapi tidak ada di buku besar.")) &&
                     !verified.output.contains(QStringLiteral("Tiket 0001:")),
                 qPrintable(verified.output));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(VerifyValuesTest)
#include "tst_verifyvalues.moc"
