/*
 * Checks the INI helpers and the settings record against a temporary folder. WriteINI must produce
 * exact bytes, and ReadINI must find values without regard to case and answer "Error" when it
 * cannot. LoadSettings must turn text into the fields of the global AppSettings and report each
 * value it could not use. Tests that load settings first reset AppSettings and point its
 * SettingsFile into the temporary folder, because that record is shared by every test in the
 * program. Each conversion row starts from the file WriteDefaultSettings writes and changes one
 * key in it.
 */
#include "AppSettings.h"
#include "IniFile.h"
#include "ProgramPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Gives an empty array when the file cannot be opened, so a file that was never written compares
// equal to empty content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// QVERIFY inside this void helper only returns from the helper; a failed open is still recorded
// against the running test, which then goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// The exact bytes WriteDefaultSettings must produce: one [Setting] section, CR LF line ends and
// the keys in this order.
const QByteArray DefaultFile = "[Setting]\r\nDecDigit=0\r\nSatuan=kg\r\nPrintTo=0\r\n"
                               "WeighSource=1\r\nSetting=9600,N,8,1\r\nPrintTicketWhenSaved=1\r\n"
                               "Operator=Operator\r\nCommPort=0\r\nCommMode=1\r\n";
} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void writeIni_data();
    void writeIni();
    void defaultsAndLoad();
    void readIni_data();
    void readIni();
    void loadConversions_data();
    void loadConversions();
    void writeReplacesAtomicallyAndClearsReadOnly();
    void writeIntoMissingFolderFails();
    void rootFolderJoin();
};

void SettingsTest::writeIni_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // A null before means no file is written at all (see writeIni), which differs from an existing
    // empty file; WriteINI then creates the file with the section and key.
    QTest::newRow("new file") << QByteArray() << QByteArray("CommMode") << QByteArray("1")
                              << QByteArray("[Setting]\r\nCommMode=1\r\n");
    // A key not yet in the section is inserted directly after the section header, ahead of the
    // keys already there.
    QTest::newRow("new key goes first in its section")
        << QByteArray("[Setting]\r\nCommMode=1\r\n") << QByteArray("CommPort") << QByteArray("0")
        << QByteArray("[Setting]\r\nCommPort=0\r\nCommMode=1\r\n");
    // Section and key are matched without regard to case; the header keeps its spelling while the
    // key line is rewritten with the caller's spelling.
    QTest::newRow("existing key keeps its place, caller's case")
        << QByteArray("[setting]\r\ncommport=3\r\nOperator=Ani\r\n") << QByteArray("CommPort")
        << QByteArray("12") << QByteArray("[setting]\r\nCommPort=12\r\nOperator=Ani\r\n");
    // Keys are looked up only inside the target section, so CommPort=7 under [Other] stays
    // untouched and a new line goes under [Setting].
    QTest::newRow("key only in another section is added to ours")
        << QByteArray("[Other]\r\nCommPort=7\r\n[Setting]\r\nOperator=Ani\r\n")
        << QByteArray("CommPort") << QByteArray("1")
        << QByteArray("[Other]\r\nCommPort=7\r\n[Setting]\r\nCommPort=1\r\nOperator=Ani\r\n");
    // A section that does not exist is added at the end, separated from the last line by exactly
    // one blank line.
    QTest::newRow("missing section appended after one blank line")
        << QByteArray("[Other]\r\nA=1\r\n") << QByteArray("CommPort") << QByteArray("1")
        << QByteArray("[Other]\r\nA=1\r\n\r\n[Setting]\r\nCommPort=1\r\n");
    // The whole file is reformatted on each write: blank lines before the first section and at the
    // end are dropped, and the run of four blank lines between A and B becomes one.
    QTest::newRow("blank-line runs shrink, ends trimmed")
        << QByteArray("\r\n\r\n[Setting]\r\nA=1\r\n\r\n\r\n\r\n\r\nB=2\r\n\r\n\r\n")
        << QByteArray("A") << QByteArray("5") << QByteArray("[Setting]\r\nA=5\r\n\r\nB=2\r\n");
    // Only a line that is exactly a bracketed name counts as the header; with a comment after it
    // the section is not found, so a second [Setting] is appended and the old A=1 stays.
    QTest::newRow("header with a comment is not found")
        << QByteArray("[Setting] ;main\r\nA=1\r\n") << QByteArray("A") << QByteArray("2")
        << QByteArray("[Setting] ;main\r\nA=1\r\n\r\n[Setting]\r\nA=2\r\n");
    // A line holding '[' is taken as a new header, so the section ends at A=x[y; B=1 beyond it is
    // not seen and B=2 goes to the top of the section.
    QTest::newRow("a value holding [ ends the section")
        << QByteArray("[Setting]\r\nA=x[y\r\nB=1\r\n") << QByteArray("B") << QByteArray("2")
        << QByteArray("[Setting]\r\nB=2\r\nA=x[y\r\nB=1\r\n");
    // A last line without a line end is still found and replaced, and the rewritten file gets its
    // CR LF.
    QTest::newRow("last line without line end")
        << QByteArray("[Setting]\r\nA=1\r\nB=old") << QByteArray("B") << QByteArray("new")
        << QByteArray("[Setting]\r\nA=1\r\nB=new\r\n");
    // The value is written verbatim, blank included, and replaces everything between '=' and the
    // CR.
    QTest::newRow("value replaced up to the CR only")
        << QByteArray("[Setting]\r\nA=1\r\n") << QByteArray("A") << QByteArray("a b")
        << QByteArray("[Setting]\r\nA=a b\r\n");
}

void SettingsTest::writeIni() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    if (!before.isNull())
        writeAll(file, before);
    QVERIFY(WriteINI("Setting", QString::fromUtf8(key), QString::fromUtf8(value), file));
    QCOMPARE(readAll(file), after);
}

void SettingsTest::defaultsAndLoad() {
    QTemporaryDir dir;
    // AppSettings is global; resetting it keeps values loaded by earlier tests from satisfying
    // these checks.
    AppSettings = AppSettingsRecord();
    AppSettings.SettingsFile = dir.filePath("Setting.dat");
    QVERIFY(WriteDefaultSettings());
    QCOMPARE(readAll(AppSettings.SettingsFile), DefaultFile);
    // An empty list means LoadSettings found no value it had to reject.
    QVERIFY(LoadSettings().isEmpty());
    QCOMPARE(AppSettings.CommMode, true);
    QCOMPARE(AppSettings.CommPort, quint8(0));
    QCOMPARE(AppSettings.Operator, QString("Operator"));
    QCOMPARE(AppSettings.PrintTicketWhenSaved, quint8(1));
    QCOMPARE(AppSettings.Setting, QString("9600,N,8,1"));
    QCOMPARE(AppSettings.WeighSource, 1);
    QCOMPARE(AppSettings.PrintTo, quint8(0));
    QCOMPARE(AppSettings.DecDigit, quint8(0));
    QCOMPARE(AppSettings.Satuan, QString("kg"));
    // The default file has no CommDevice key, so the field stays as the reset record left it.
    QVERIFY(AppSettings.CommDevice.isEmpty());
}

void SettingsTest::readIni_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The file spells section and key in one case and the request in another; both must still
    // match.
    QTest::newRow("names without regard to case")
        << QByteArray("[SETTING]\r\nsatuan=ton\r\n") << "Setting"
        << "Satuan"
        << "ton";
    // A lookup that finds nothing, here and in the next two rows, returns the literal text
    // "Error", while an existing empty value comes back empty.
    QTest::newRow("missing key") << QByteArray("[Setting]\r\nA=1\r\n") << "Setting"
                                 << "B"
                                 << "Error";
    QTest::newRow("missing section") << QByteArray("[Other]\r\nA=1\r\n") << "Setting"
                                     << "A"
                                     << "Error";
    // A=1 belongs to [Other]; the empty [Setting] after it must not borrow it.
    QTest::newRow("key of another section")
        << QByteArray("[Other]\r\nA=1\r\n[Setting]\r\n") << "Setting"
        << "A"
        << "Error";
    // Blanks inside the brackets and around key and value are trimmed, and a lone LF is accepted
    // as a line end.
    QTest::newRow("blanks around names and value")
        << QByteArray("[ Setting ]\n  Operator =  Budi  \n") << "Setting"
        << "Operator"
        << "Budi";
    QTest::newRow("empty value") << QByteArray("[Setting]\r\nA=\r\n") << "Setting"
                                 << "A"
                                 << "";
    // A value of 300 characters with no line end after it comes back cut to its first 254.
    QTest::newRow("cut to 254") << (QByteArray("[Setting]\r\nA=") + QByteArray(300, 'x'))
                                << "Setting"
                                << "A" << QString(254, 'x');
    // The length 10 is given because the bytes contain a NUL that would otherwise end the literal;
    // such content must be read without finding any key.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff[\x01=\r\n=\n[", 10) << "Setting"
                                    << "A"
                                    << "Error";
}

void SettingsTest::readIni() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    writeAll(dir.filePath("s.dat"), file);
    QCOMPARE(ReadINI(section, key, dir.filePath("s.dat")), value);
    // A missing file answers the same "Error" as a missing key.
    QCOMPARE(ReadINI(section, key, dir.filePath("missing.dat")), QString("Error"));
}

// Each row writes one key into the default file and checks the field LoadSettings gives and
// whether exactly one problem naming the key is reported. Numbers round half to even, so 2.5 gives
// 2 and 3.5 gives 4; only the leading number of the text is used, and text without one loads 0
// with no problem.
void SettingsTest::loadConversions_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("problem");
    QTest::newRow("half to even down") << "CommPort"
                                       << "2.5" << 2 << false;
    QTest::newRow("half to even up") << "CommPort"
                                     << "3.5" << 4 << false;
    QTest::newRow("digit then letters") << "DecDigit"
                                        << "1 abc" << 1 << false;
    QTest::newRow("no leading number") << "PrintTo"
                                       << "abc" << 0 << false;
    QTest::newRow("leading blanks and sign") << "DecDigit"
                                             << "  +3" << 3 << false;
    // A number outside the field's range is reported and the field keeps its value from the
    // default file: CommPort 0, DecDigit 0, PrintTicketWhenSaved 1, WeighSource 1.
    QTest::newRow("port out of range") << "CommPort"
                                       << "300" << 0 << true;
    QTest::newRow("negative decimals") << "DecDigit"
                                       << "-1" << 0 << true;
    QTest::newRow("print flag out of range") << "PrintTicketWhenSaved"
                                             << "256" << 1 << true;
    // WeighSource accepts negatives; only a value beyond the int range is refused.
    QTest::newRow("weigh source negative fits") << "WeighSource"
                                                << "-7" << -7 << false;
    QTest::newRow("weigh source too large") << "WeighSource"
                                            << "3000000000" << 1 << true;
    QTest::newRow("comm mode zero") << "CommMode"
                                    << "0" << 0 << false;
    // 0.2 loads CommMode as true although it would round to 0, so the flag is not taken from the
    // rounded number.
    QTest::newRow("comm mode fraction") << "CommMode"
                                        << "0.2" << 1 << false;
}

void SettingsTest::loadConversions() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, loaded);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    AppSettings = AppSettingsRecord();
    AppSettings.SettingsFile = dir.filePath("Setting.dat");
    QVERIFY(WriteDefaultSettings());
    // Replaces only this key in the default file, so every other field loads its default.
    QVERIFY(WriteINI("Setting", key, text, AppSettings.SettingsFile));
    const QStringList problems = LoadSettings();
    QCOMPARE(problems.size(), problem ? 1 : 0);
    if (problem)
        QVERIFY(problems.first().contains(key));
    // Every field is widened to int so the one loaded column can check any of them; CommMode
    // becomes 0 or 1.
    const QHash<QString, int> fields{
        {"CommPort", AppSettings.CommPort},
        {"DecDigit", AppSettings.DecDigit},
        {"PrintTo", AppSettings.PrintTo},
        {"PrintTicketWhenSaved", AppSettings.PrintTicketWhenSaved},
        {"WeighSource", AppSettings.WeighSource},
        {"CommMode", AppSettings.CommMode ? 1 : 0},
    };
    QCOMPARE(fields.value(key), loaded);
}

// The file is left readable only by its owner, yet WriteINI must still replace its content, and
// afterwards the folder holds Setting.dat alone, so any temporary file used for the write is gone.
void SettingsTest::writeReplacesAtomicallyAndClearsReadOnly() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    writeAll(file, DefaultFile);
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    QVERIFY(WriteINI("Setting", "Operator", "Budi", file));
    QVERIFY(readAll(file).contains("Operator=Budi\r\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Setting.dat"});
}

// A path under folders that do not exist makes WriteINI return false and fill the optional error
// text.
void SettingsTest::writeIntoMissingFolderFails() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(!WriteINI("Setting", "A", "1", dir.filePath("no/such/folder/Setting.dat"), &error));
    QVERIFY(!error.isEmpty());
}

// joinPath puts exactly one separator between folder and name, whether the folder is the root,
// lacks a trailing slash or has one.
void SettingsTest::rootFolderJoin() {
    QCOMPARE(joinPath("/", "Setting.dat"), QString("/Setting.dat"));
    QCOMPARE(joinPath("/opt/brevan", "Setting.dat"), QString("/opt/brevan/Setting.dat"));
    QCOMPARE(joinPath("/opt/brevan/", "dBaseBrevan.db"), QString("/opt/brevan/dBaseBrevan.db"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
