/*
 * Tests the weighing export to CSV and XLSX against one SQLite station that initTestCase creates
 * and fills once from History. Most tests export 1 to 2 March through ExportWeighings. Some pass
 * rows straight to WriteXlsxFile or CsvBytes. Each test then reads the output back with ParseCsv
 * or ReadXlsx and compares it cell by cell with History, taken in the order that Listed gives. The
 * failure tests check the start and a key phrase of the error message. They also check that the
 * target file is absent or unchanged, and that no leftover part sits beside it.
 */
#include "FileTargets.h"
#include "ReadBack.h"
#include "TestStation.h"
#include "db/DataSource.h"
#include "records/WeighingExport.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One row as it is inserted into tblTransactions. The weight is a null QVariant, a double or a
// string, so the three ways the export writes a weight can be checked.
struct Stored {
    const char* recNo;
    const char* prodCode; // UTF-8
    QVariant weight;
    const char* dt;
    const char* op;
};

// Around the range 1 to 2 March 2026: quotes, separators, a line break and
// characters beyond Latin-1 in the texts, two rows of one moment, a row
// without a weight, one whose stored weight is no number, and the edges of
// the range.
const Stored History[] = {
    {"0006", "Jagung", 12.0, "2026-02-28 23:59:59", "Budi"},
    {"0003", "Beras \"Rojolele\", 5 kg", 1234.5, "2026-03-01 00:00:00", "Budi"},
    {"0002", "Gula\nPasir", 3000.0, "2026-03-01 08:00:00", "Siti; Ani"},
    {"0001", "Kopi Gayo \xe2\x98\x95 caf\xc3\xa9", 0.25, "2026-03-01 08:00:00", "\xc3\x89lise"},
    {"0007", "Kedelai", QVariant(), "2026-03-02 09:00:00", "Budi"},
    {"0004", "Jagung", 10.0, "2026-03-03 00:00:00", "Budi"},
    {"0005", "Jagung", 11.0, "2026-03-03 00:00:01", "Budi"},
    {"0008", "Kacang", QStringLiteral("n/a"), "2026-03-02 10:00:00", "Budi"},
};
// The rows of 1 to 2 March in the list's order.
const int Listed[] = {1, 3, 2, 4, 7, 5};
// Must equal the length of Listed. The CSV holds this many records plus a header, and the XLSX
// sheet holds a header, these rows and a total row.
constexpr int ListedCount = 6;
// The expected data shows which rows this range takes in. The row at 00:00:00 on 1 March is
// listed, and so is 0004 at 00:00:00 on 3 March. Row 0006 at 23:59:59 on 28 February is left out,
// and so is 0005 at 00:00:01 on 3 March.
const QDate First(2026, 3, 1);
const QDate Last(2026, 3, 2);

// History keeps UTF-8 byte strings, so every comparison with Qt text goes through this helper.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// All tests share m_station and its database, which initTestCase fills. Their files go to fixed
// names under the station, so a later test may overwrite a file an earlier one left.
class ExportTest : public QObject {
    Q_OBJECT
private:
    TestStation m_station;

    // Returns an empty array when the file cannot be opened, so a missing file fails the
    // comparison that follows.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Runs once before every test. A failure here stops the whole case, because each test reads
    // this data.
    void initTestCase() {
        const Result<> created = m_station.createDatabase();
        QVERIFY2(created, qPrintable(created.error().message()));
        Connection connection = OpenTestConnection();
        QSqlQuery insert(connection.database());
        // The statement is prepared once and run once per row. The bind values must be added in
        // the order of the column list.
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, "
                                              "Weight, DT, Operator) VALUES (?, ?, ?, ?, ?)")));
        // A null weight is bound as SQL NULL, and "n/a" is stored as text in the Weight column.
        for (const Stored& row : History) {
            for (const QVariant& value :
                 {QVariant(text(row.recNo)), QVariant(text(row.prodCode)), row.weight,
                  QVariant(text(row.dt)), QVariant(text(row.op))})
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }

    // The expected field separator follows the locale's decimal sign: ',' with a decimal point and
    // ';' with a decimal comma.
    void csvReadsBackAsTheListedRows_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("weights"); // of the listed rows
        // The weights in Listed order. 3000 has no decimals, the null weight gives an empty field,
        // and the text weight passes through as it is.
        const QStringList point{"1234.5", "0.25", "3000", "", "n/a", "10"};
        const QStringList comma{"1234,5", "0,25", "3000", "", "n/a", "10"};
        QTest::newRow("decimal point") << QLocale::c() << QChar(',') << point;
        QTest::newRow("Indonesian decimal comma")
            << QLocale(QLocale::Indonesian, QLocale::Indonesia) << QChar(';') << comma;
        QTest::newRow("German decimal comma")
            << QLocale(QLocale::German, QLocale::Germany) << QChar(';') << comma;
    }
    void csvReadsBackAsTheListedRows() {
        QFETCH(QLocale, locale);
        QFETCH(QChar, separator);
        QFETCH(QStringList, weights);
        // Checks the separator choice on its own before the file is parsed with the same
        // separator.
        QCOMPARE(CsvSeparatorsFor(locale).field, separator);
        const QString path = m_station.filePath(QStringLiteral("list.csv"));
        const Result<ExportedRows> result =
            ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("kg"), locale);
        QVERIFY2(result.ok(), qPrintable(result.error().message()));
        QCOMPARE(result->rows, ListedCount);

        const QByteArray bytes = read(path);
        // The file must start with the UTF-8 byte order mark, which mid(3) strips before parsing.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The last record ends with CRLF as well, not just the lines between records.
        QVERIFY(bytes.endsWith("\r\n"));
        // The quoted fields must come back whole: the embedded quotes, the separator inside a text
        // and the line break in "Gula\nPasir". That makes exactly 7 records.
        const QList<QStringList> records = ParseCsv(QString::fromUtf8(bytes.mid(3)), separator);
        QCOMPARE(records.size(), ListedCount + 1);
        // The unit passed to the export appears inside the weight column's title.
        QCOMPARE(records.first(),
                 (QStringList{"No. Tiket", "Barang", "Tanggal", "Berat (kg)", "Operator"}));
        for (int i = 0; i < ListedCount; ++i) {
            const Stored& row = History[Listed[i]];
            QCOMPARE(records.at(i + 1), (QStringList{text(row.recNo), text(row.prodCode),
                                                     text(row.dt), weights.at(i), text(row.op)}));
        }
    }

    // Passes no locale, and "ton" as the unit, which shows up only in the header title.
    void xlsxReadsBackWithNumbersDatesAndTotal() {
        const QString path = m_station.filePath(QStringLiteral("list.xlsx"));
        const Result<ExportedRows> result =
            ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("ton"));
        QVERIFY2(result.ok(), qPrintable(result.error().message()));
        QString error;
        // Each sheet row is a JSON array of cells. Each cell is an array holding its type, then
        // its value, and for a formula its cached result. On failure the error text explains why.
        const QJsonDocument sheet = ReadXlsx(path, &error);
        QVERIFY2(sheet.isArray(), qPrintable(error));
        const QJsonArray rows = sheet.array();
        QCOMPARE(rows.size(), ListedCount + 2); // header, weighings, total

        const QJsonArray header = rows.at(0).toArray();
        const QStringList titles{"No. Tiket", "Barang", "Tanggal", "Berat (ton)", "Operator"};
        for (int column = 0; column < 5; ++column)
            QCOMPARE(header.at(column).toArray(), (QJsonArray{"text", titles.at(column)}));

        // Only numeric weights count. The null and the "n/a" cells are left out: 1234.5 + 0.25 +
        // 3000 + 10 = 4244.75.
        double total = 0;
        for (int i = 0; i < ListedCount; ++i) {
            const Stored& row = History[Listed[i]];
            const QJsonArray cells = rows.at(i + 1).toArray();
            QCOMPARE(cells.at(0).toArray(), (QJsonArray{"text", text(row.recNo)}));
            QCOMPARE(cells.at(1).toArray(), (QJsonArray{"text", text(row.prodCode)}));
            QCOMPARE(cells.at(2).toArray(), (QJsonArray{"date", text(row.dt)}));
            if (row.weight.isNull()) {
                QCOMPARE(cells.at(3).toArray(), QJsonArray{"empty"});
            } else if (row.weight.typeId() == QMetaType::QString) {
                QCOMPARE(cells.at(3).toArray(), (QJsonArray{"text", row.weight.toString()}));
            } else {
                QCOMPARE(cells.at(3).toArray(), (QJsonArray{"number", row.weight.toDouble()}));
                total += row.weight.toDouble();
            }
            QCOMPARE(cells.at(4).toArray(), (QJsonArray{"text", text(row.op)}));
        }
        const QJsonArray last = rows.at(ListedCount + 1).toArray();
        QCOMPARE(last.at(0).toArray(), (QJsonArray{"text", "Jumlah"}));
        // The header is row 1, so the six weighings fill D2 to D7. The formula cell carries both
        // its text and a value equal to the summed numbers.
        QCOMPARE(last.at(3).toArray(), (QJsonArray{"formula", "=SUM(D2:D7)", total}));
    }

    // A product too long for a spreadsheet cell is cut to the cell's limit
    // with a mark at its end; the export of the range is written all the
    // same, its other rows whole. A character outside the first 65,536 is
    // never split by the cut.
    void xlsxCutsATextTooLongForACell_data() {
        const QString wheat = QString::fromUtf8("\xf0\x9f\x8c\xbe"); // two UTF-16 units
        const QString mark = QString(QChar(0x2026));
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("cell");
        // The limit is 32767 UTF-16 units. A text of exactly that length stays whole, and a longer
        // one becomes 32766 units plus the one-unit mark.
        QTest::newRow("at the limit")
            << QString(32767, QLatin1Char('a')) << QString(32767, QLatin1Char('a'));
        QTest::newRow("one over") << QString(32768, QLatin1Char('b'))
                                  << QString(32766, QLatin1Char('b')) + mark;
        QTest::newRow("far over") << QString(200000, QLatin1Char('c'))
                                  << QString(32766, QLatin1Char('c')) + mark;
        // 20000 pairs make 40000 units. 16383 pairs make 32766 units, and the mark brings the cell
        // to the full 32767.
        QTest::newRow("pairs, cut between two")
            << wheat.repeated(20000) << wheat.repeated(16383) + mark;
        // "x" plus 16382 pairs is 32765 units. One more pair would go past 32766, so the cut falls
        // after 32765 units and the cell is 32766 units with the mark.
        QTest::newRow("pairs, cut inside one")
            << QStringLiteral("x") + wheat.repeated(20000)
            << QStringLiteral("x") + wheat.repeated(16382) + mark;
    }
    // Builds two rows in memory and writes them with WriteXlsxFile, so the database plays no part.
    void xlsxCutsATextTooLongForACell() {
        QFETCH(QString, product);
        QFETCH(QString, cell);
        const QDateTime moment(QDate(2026, 3, 1), QTime(8, 0));
        const std::vector<WeighingRow> rows{WeighingRow::make(QStringLiteral("0001"), product, 12.5,
                                                              moment, QStringLiteral("Budi")),
                                            WeighingRow::make(QStringLiteral("0002"),
                                                              QStringLiteral("Gula"), 7.5, moment,
                                                              QStringLiteral("Siti"))};
        const QString path = m_station.filePath(QStringLiteral("long.xlsx"));
        const Result<> written = WriteXlsxFile(path, rows, QStringLiteral("kg"));
        QVERIFY2(written, qPrintable(written.error().message()));
        QString error;
        const QJsonArray sheet = ReadXlsx(path, &error).array();
        // Four sheet rows: the header, the two weighings and the total.
        QVERIFY2(sheet.size() == 4, qPrintable(error));
        const QString read = sheet.at(1).toArray().at(1).toArray().at(1).toString();
        // The sizes are checked first so a mismatch gives a short message. QVERIFY then compares
        // the full texts without printing them.
        QCOMPARE(read.size(), cell.size());
        QVERIFY(read == cell);
        QCOMPARE(sheet.at(2).toArray().at(1).toArray(), (QJsonArray{"text", "Gula"}));
        // 12.5 + 7.5 = 20, so the row with the cut text still counts in the total.
        QCOMPARE(sheet.at(3).toArray().at(3).toArray(), (QJsonArray{"formula", "=SUM(D2:D3)", 20}));
    }

    void emptyRangeWritesHeaderAndZeroTotal() {
        const QString path = m_station.filePath(QStringLiteral("empty.xlsx"));
        // A range that ends before it starts holds nothing, not even the
        // midnight row of its first day.
        const Result<ExportedRows> result = ExportWeighings(
            TestDatabase(), QDate(2026, 3, 3), QDate(2026, 3, 2), path, QStringLiteral("kg"));
        QVERIFY2(result.ok(), qPrintable(result.error().message()));
        QCOMPARE(result->rows, 0);
        QString error;
        const QJsonArray rows = ReadXlsx(path, &error).array();
        QCOMPARE(rows.size(), 2);
        // With no weighing rows, the total is the constant formula "=0" rather than a SUM over an
        // empty range.
        QCOMPARE(rows.at(1).toArray().at(3).toArray(), (QJsonArray{"formula", "=0", 0}));
    }

    // The reasons are fragments of the Indonesian error messages the export returns.
    void failureLeavesNoFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The "missing" folder is never created, so the target cannot be written.
        QTest::newRow("csv in a missing folder") << "missing/list.csv"
                                                 << "tidak dapat ditulis";
        QTest::newRow("xlsx in a missing folder") << "missing/list.xlsx"
                                                  << "tidak dapat ditulis";
        QTest::newRow("unknown suffix") << "list.txt"
                                        << "akhiran .csv atau .xlsx";
    }
    void failureLeavesNoFile() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = m_station.filePath(name);
        const Result<ExportedRows> result =
            ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("kg"));
        QVERIFY(!result.ok());
        const QString message = result.error().message();
        QVERIFY2(message.startsWith(QStringLiteral("Ekspor gagal; berkas")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // After each refusal or write failure, no file may exist under the chosen name.
        QVERIFY(!QFile::exists(path));
    }

    // Texts a spreadsheet would run as formulas get a leading apostrophe;
    // numbers, and texts that merely hold such a sign later on, stay as they are.
    void csvTextsNeverBecomeFormulas_data() {
        // Fields that start with =, +, -, @, a tab or a carriage return gain a leading apostrophe.
        // Number weights never do, even when negative.
        QTest::addColumn<QString>("recNo");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QVariant>("weight"); // a double, or a text stored as weight
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QStringList>("fields"); // ticket, product, weight, operator
        QTest::newRow("equals sign")
            << "0001"
            << "=HYPERLINK(\"http://x\",\"klik\")" << QVariant(5.0) << "Budi"
            << QStringList{"0001", "'=HYPERLINK(\"http://x\",\"klik\")", "5", "Budi"};
        QTest::newRow("plus and at") << "0002"
                                     << "+62 812" << QVariant(1.5) << "@SUM(A1)"
                                     << QStringList{"0002", "'+62 812", "1.5", "'@SUM(A1)"};
        // The ticket "-1" is text, so it is escaped. The weight -5.0 is a number and is written
        // plainly.
        QTest::newRow("minus text, minus number")
            << "-1"
            << "-2+3" << QVariant(-5.0) << "Budi" << QStringList{"'-1", "'-2+3", "-5", "Budi"};
        QTest::newRow("tab and carriage return") << "0003"
                                                 << "\t=1+1" << QVariant(2.0) << "\r=1+1"
                                                 << QStringList{"0003", "'\t=1+1", "2", "'\r=1+1"};
        // A weight stored as text goes through the same escaping as the other texts.
        QTest::newRow("stored weight that is text")
            << "0004"
            << "Jagung" << QVariant(QStringLiteral("=1+1")) << "Budi"
            << QStringList{"0004", "Jagung", "'=1+1", "Budi"};
        QTest::newRow("sign inside a text") << "0005"
                                            << "Beras = 5 kg" << QVariant(0.0) << "A-B"
                                            << QStringList{"0005", "Beras = 5 kg", "0", "A-B"};
    }
    // Starts from a row with a null weight, then sets WeightIs along with Weight or OddWeight by
    // hand to match the kind under test.
    void csvTextsNeverBecomeFormulas() {
        QFETCH(QString, recNo);
        QFETCH(QString, product);
        QFETCH(QVariant, weight);
        QFETCH(QString, operatorName);
        QFETCH(QStringList, fields);
        WeighingRow row = WeighingRow::make(
            recNo, product, QVariant(), QDateTime(QDate(2026, 3, 1), QTime(8, 0)), operatorName);
        if (weight.typeId() == QMetaType::Double) {
            row.WeightIs = WeighingRow::WeightKind::Number;
            row.Weight = weight.toDouble();
        } else {
            row.WeightIs = WeighingRow::WeightKind::Text;
            row.OddWeight = weight.toString();
        }
        // The C locale gives ',' as the separator and '.' as the decimal sign. mid(3) skips the
        // byte order mark.
        const QByteArray bytes = CsvBytes({row}, QStringLiteral("kg"), QLocale::c());
        const QList<QStringList> records =
            ParseCsv(QString::fromUtf8(bytes.mid(3)), QLatin1Char(','));
        QCOMPARE(records.size(), 2);
        const QStringList got = records.at(1);
        // value() returns an empty string past the end, so a short record fails the comparison
        // instead of stopping the test. Field 2, the date, is checked apart.
        QCOMPARE((QStringList{got.value(0), got.value(1), got.value(3), got.value(4)}), fields);
        // The date is written unescaped, in the same form as the stored text.
        QCOMPARE(got.value(2), QStringLiteral("2026-03-01 08:00:00"));
    }

    // A device, a FIFO or a symbolic link under the chosen name is refused
    // before anything is written: it stays what it was, and no part is left.
    void targetThatIsNoFileIsRefused_data() {
        // Six rows: each kind of target under a CSV name and under an XLSX name.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        for (const char* kind : {"device", "link", "fifo"}) {
            for (const char* name : {"odd.csv", "odd.xlsx"})
                QTest::addRow("%s %s", kind, name) << kind << name;
        }
    }
    void targetThatIsNoFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // Each case gets a fresh folder, so LeftOverParts sees only what this export may have
        // left.
        QTemporaryDir outer;
        const QString folder = outer.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = MakeOddTarget(kind, folder, name);
        // MakeOddTarget returns an empty path when it cannot build the target. Only a device may
        // be skipped for that reason; for the other kinds the QVERIFY below fails.
        if (path.isEmpty() && kind == QLatin1String("device"))
            QSKIP("making a device file needs root");
        QVERIFY(!path.isEmpty());
        const Result<ExportedRows> result =
            ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("kg"));
        QVERIFY(!result.ok());
        const QString message = result.error().message();
        QVERIFY2(message.startsWith(QStringLiteral("Ekspor gagal")) &&
                     message.contains(QStringLiteral("bukan berkas biasa")),
                 qPrintable(message));
        // The export must leave the device, link or FIFO as it found it.
        QVERIFY(OddTargetUntouched(kind, path));
        QCOMPARE(LeftOverParts(folder), QStringList());
    }

    // On a full disk the export fails, says so, and leaves the file that was
    // there as it was, with no part beside it.
    void fullDiskLeavesTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "full.csv";
        QTest::newRow("xlsx") << "full.xlsx";
    }
    void fullDiskLeavesTheOldFile() {
        QFETCH(QString, name);
        QTemporaryDir outer;
        const QString folder = outer.filePath(QStringLiteral("small"));
        // Sets up a small file system at folder. The test is skipped when that is not possible.
        SmallFileSystem disk(folder);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason));
        const QString path = QDir(folder).filePath(name);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write("old"), 3);
        }
        // Filling comes after the old file is written, so only the export's new copy lacks room.
        QVERIFY(disk.fill());
        const Result<ExportedRows> result =
            ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("kg"));
        QVERIFY(!result.ok());
        QVERIFY2(result.error().message().startsWith(QStringLiteral("Ekspor gagal")),
                 qPrintable(result.error().message()));
        // The three old bytes must survive the failed export unchanged.
        QCOMPARE(read(path), QByteArray("old"));
        QCOMPARE(LeftOverParts(folder), QStringList());
    }

    // The old file is 200000 bytes of 'x'. The export writes fewer bytes than that, yet the result
    // must read back as a whole workbook of eight rows, with no old bytes left after the new
    // content.
    void existingFileIsReplacedWhole() {
        const QString path = m_station.filePath(QStringLiteral("again.xlsx"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
        old.close();
        QVERIFY(ExportWeighings(TestDatabase(), First, Last, path, QStringLiteral("kg")).ok());
        QString error;
        QCOMPARE(ReadXlsx(path, &error).array().size(), ListedCount + 2);
    }
};

// Runs every private slot under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
