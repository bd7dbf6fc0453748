// Bad files in the program folder: a database file that is not a database,
// one with a table missing, one that can only be read; a Setting.dat of binary
// garbage, with very long lines, or without its "Setting" section. The main
// window must start, tell the operator what is wrong and what to do, keep
// running, and overwrite nothing that is already stored.

#include "TestStation.h"
#include "TestWindow.h"
#include "db/DataSource.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString DatabaseName = QStringLiteral("dBaseBrevan.db");
const QString SettingsName = QStringLiteral("Setting.dat");

// The weighing already stored in every database of these tests.
const QString StoredRecNo = QStringLiteral("0007");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A complete settings file: keyboard weighing, no ticket print.
bool writeSettings(const QString& folder) {
    return WriteINIKeys(SettingSection,
                        {{"CommMode", "1"},
                         {"CommPort", "0"},
                         {"Operator", "Ani"},
                         {"PrintTicketWhenSaved", "0"},
                         {"Setting", "9600,N,8,1"},
                         {"WeighSource", "0"},
                         {"PrintTo", "0"},
                         {"Satuan", "kg"},
                         {"DecDigit", "0"}},
                        QDir(folder).filePath(SettingsName))
        .ok();
}

// A good database with one weighing (ticket 7) stored, then run the given
// statements on it.
bool makeDatabase(const QString& folder, const QStringList& statements) {
    const QString path = QDir(folder).filePath(DatabaseName);
    if (!CreateDatabaseFile(path) || !UseTestDatabase(path))
        return false;
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    const QStringList all =
        QStringList{
            QStringLiteral("INSERT INTO tblTicketNo (No, DT) VALUES (7, NULL)"),
            QStringLiteral("INSERT INTO tblProducts (Code, Name) VALUES ('Beras', 'Beras')"),
            QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                           "Operator) VALUES ('0007', 'Beras', 12.5, "
                           "'2024-05-01 08:00:00', 'Ani')"),
            QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")} +
        statements;
    for (const QString& statement : all) {
        if (!query.exec(statement))
            return false;
    }
    return true;
}

// Marks a SQLite file as one that the engine may read but never write (the
// file format's write version 3, read version 1), which binds every user,
// root too: tests run as root, to whom file permissions mean nothing.
bool makeReadOnly(const QString& folder) {
    QFile file(QDir(folder).filePath(DatabaseName));
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18))
        return false;
    return file.write("\x03\x01", 2) == 2;
}

// The stored weighing, read past the program on a read-only connection.
QString storedWeighing(const QString& folder) {
    const QString name = QStringLiteral("badfiles-check");
    QString row;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(DatabaseName));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                          "tblTransactions ORDER BY RecNo")))
                while (query.next())
                    row += QStringLiteral("%1|%2|%3|%4|%5;")
                               .arg(query.value(0).toString(), query.value(1).toString(),
                                    query.value(2).toString(), query.value(3).toString(),
                                    query.value(4).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return row;
}

QString allShown() {
    QStringList texts;
    for (const MessageBox::Shown& box : MessageBox::shown())
        texts << box.text;
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class BadFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { MessageBox::clearShown(); }
    void badDatabase_data();
    void badDatabase();
    void badSettings_data();
    void badSettings();
};

void BadFilesTest::initTestCase() {
    MessageBox::setTestMode(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void BadFilesTest::badDatabase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("atStart");   // part of the start-up message
    QTest::addColumn<QString>("atSave");    // part of the message of a save
    QTest::addColumn<bool>("rowsReadable"); // the stored weighing can still be read

    QTest::newRow("not a database") << "garbage"
                                    << "bukan database Brevan"
                                    << "bukan database Brevan" << false;
    QTest::newRow("empty file") << "empty"
                                << "tidak ada atau tidak lengkap"
                                << "tidak memiliki tabel" << false;
    QTest::newRow("table missing") << "no-products"
                                   << "Tabel tblProducts tidak ada"
                                   << "tidak memiliki tabel" << true;
    QTest::newRow("column missing") << "no-counter-column"
                                    << "Tabel tblTicketNo tidak ada"
                                    << "tidak memiliki tabel" << true;
    QTest::newRow("read-only") << "read-only"
                               << "hanya dapat dibaca, jadi transaksi tidak dapat disimpan"
                               << "tidak dapat ditulis" << true;
}

void BadFilesTest::badDatabase() {
    QFETCH(QString, kind);
    QFETCH(QString, atStart);
    QFETCH(QString, atSave);
    QFETCH(bool, rowsReadable);

    QTemporaryDir dir;
    QVERIFY(writeSettings(dir.path()));
    const QString path = dir.filePath(DatabaseName);
    if (kind == QLatin1String("garbage")) {
        QByteArray noise(20000, '\0');
        QRandomGenerator random(7);
        for (char& c : noise)
            c = char(random.bounded(256));
        QVERIFY(writeFile(path, "Laporan timbangan Mei\r\n" + noise));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(writeFile(path, QByteArray()));
    } else if (kind == QLatin1String("no-products")) {
        QVERIFY(makeDatabase(dir.path(), {QStringLiteral("DROP TABLE tblProducts")}));
    } else if (kind == QLatin1String("no-counter-column")) {
        QVERIFY(makeDatabase(dir.path(), {QStringLiteral("DROP TABLE tblTicketNo"),
                                          QStringLiteral("CREATE TABLE tblTicketNo (No BIGINT)")}));
    } else {
        QVERIFY(makeDatabase(dir.path(), {}));
        QVERIFY(makeReadOnly(dir.path()));
    }
    const QByteArray before = readFile(path);
    const QString rowsBefore = storedWeighing(dir.path());
    QCOMPARE(!rowsBefore.isEmpty(), rowsReadable);

    TestWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!MessageBox::shown().isEmpty());
    QVERIFY2(allShown().contains(atStart), qPrintable(allShown()));
    QVERIFY2(allShown().contains(QDir::toNativeSeparators(path)), qPrintable(allShown()));

    // The window keeps working: a save is refused with a reason, and the entry
    // stays for another try.
    MessageBox::clearShown();
    auto* products = window.findChild<QComboBox*>(QStringLiteral("cmbProducts"));
    auto* weight = window.findChild<QLineEdit*>(QStringLiteral("txtWeight"));
    products->setEditText(QStringLiteral("Jagung"));
    weight->setText(QStringLiteral("20.5"));
    window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(allShown().contains(QStringLiteral("Transaksi tidak disimpan")),
             qPrintable(allShown()));
    QVERIFY2(allShown().contains(atSave), qPrintable(allShown()));
    QCOMPARE(products->currentText(), QStringLiteral("Jagung"));
    QCOMPARE(weight->text(), QStringLiteral("20.5"));

    // Nothing stored was overwritten.
    if (kind == QLatin1String("garbage"))
        QCOMPARE(readFile(path), before);
    QCOMPARE(storedWeighing(dir.path()), rowsBefore);
}

void BadFilesTest::badSettings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("messages"); // parts of the start-up message

    QByteArray garbage(4000, '\0');
    QRandomGenerator random(11);
    for (char& c : garbage)
        c = char(random.bounded(256));
    const QStringList noSection{"tidak berisi bagian [Setting]", "Pindahkan atau hapus berkas itu"};
    QTest::newRow("binary garbage") << garbage << noSection;
    QTest::newRow("no Setting section")
        << QByteArray("[Database]\r\nDriver=QSQLITE\r\n[Lain]\r\nCommPort=3\r\n") << noSection;
    const QByteArray longLine(2 * 1024 * 1024, 'x');
    QTest::newRow("very long lines")
        << QByteArray("[Setting]\r\n" + longLine + "\r\nOperator=" + longLine + "\r\nSatuan=kg\r\n")
        << QStringList{"Pengaturan CommMode, CommPort, PrintTicketWhenSaved, Setting, "
                       "WeighSource, PrintTo, DecDigit tidak ada",
                       "Nilai Operator di Setting.dat"};
    // A folder where the file should be: it can be neither read nor replaced.
    QTest::newRow("a folder in its place") << QByteArray() << QStringList{"tidak dapat dibaca"};
}

void BadFilesTest::badSettings() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, messages);

    QTemporaryDir dir;
    const QString settings = dir.filePath(SettingsName);
    if (content.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir(SettingsName));
    else
        QVERIFY(writeFile(settings, content));

    TestWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!MessageBox::shown().isEmpty());
    for (const QString& message : messages)
        QVERIFY2(allShown().contains(message), qPrintable(allShown()));
    QVERIFY2(allShown().contains(QDir::toNativeSeparators(settings)), qPrintable(allShown()));
    QVERIFY(window.settings()->record().Operator.size() <= 254);
    // The window runs on: the entry panel is there and clears on "Batal".
    auto* products = window.findChild<QComboBox*>(QStringLiteral("cmbProducts"));
    products->setEditText(QStringLiteral("Jagung"));
    window.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    QCOMPARE(products->currentText(), QString());
    // The file is left exactly as it was.
    QCOMPARE(readFile(settings), content);
}

QTEST_MAIN(BadFilesTest)
#include "tst_badfiles.moc"
