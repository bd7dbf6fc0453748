/*
 * Tests the INI reader and writer, the default settings file and how LoadSettings turns its text
 * into typed fields, change detection in Settings, Windows-1252 and UTF-8 handling, and that the
 * documentation tables agree with SettingKeys. Each test works in its own QTemporaryDir. Raw bytes
 * go in through writeAll and come back through readAll, so line ends, byte-order marks and code
 * pages are checked exactly. Data-driven checks pair a `_data` slot that adds rows with a slot
 * that fetches one row and checks it. Tests of permission bits wrap their file calls in
 * OrdinaryUser so that they still mean something when run as root.
 */
#include "core/ProgramPaths.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {
// A file that cannot be opened reads as an empty array, so checks on a missing file compare
// against no bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// QVERIFY only returns from this helper, so after a failed open the calling test goes on, with the
// failure already recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Every (section, key) that has a key line in the text, by a plain reading of
// its lines.
QList<QPair<QString, QString>> keyLines(const QByteArray& text) {
    QList<QPair<QString, QString>> keys;
    QString section;
    // Each line is trimmed first, which also drops a trailing CR, so CRLF and LF files split the
    // same way.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // Only a line that begins with '[' starts a section, so a '[' inside a value does not. A
        // line that begins with a byte-order mark is not a header, and the keys that follow it get
        // an empty section name.
        if (line.startsWith('[')) {
            section = QString::fromLatin1(line.mid(1, line.indexOf(']') - 1)).trimmed();
        } else if (line.contains('=')) {
            // Any line holding '=' counts as a key line, even before the first header, and the key
            // is the trimmed text before the first '='.
            keys.append({section, QString::fromLatin1(line.left(line.indexOf('='))).trimmed()});
        }
    }
    return keys;
}

// Runs the file operations of its scope with the permissions of an ordinary
// user when the tests run as root (for whom no permission bit counts).
class OrdinaryUser {
public:
    // Only the file-system uid and gid change, so the effective uid stays 0 and only permission
    // checks on files are affected. The group is switched first and restored last.
    OrdinaryUser() : m_root(geteuid() == 0) {
        if (m_root) {
            setfsgid(Nobody);
            setfsuid(Nobody);
        }
    }
    ~OrdinaryUser() {
        if (m_root) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    // The uid and gid used while the object lives, also used for chown in
    // readOnlyFolderWritesInPlace.
    static constexpr uid_t Nobody = 65534;
    bool root() const { return m_root; }

private:
    bool m_root;
};

// The exact bytes WriteDefaultSettings must produce: one [Setting] section, CRLF line ends, and
// keys in this order. Other tests use it as a ready-made settings file.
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
    void reloadIfChanged();
    void readIni_data();
    void readIni();
    void readerTellsMissingFromValue_data();
    void readerTellsMissingFromValue();
    void readerTellsUnreadableFromMissing();
    void loadConversions_data();
    void loadConversions();
    void writeReplacesAtomicallyAndClearsReadOnly();
    void readOnlyFolderWritesInPlace();
    void writeIntoMissingFolderFails();
    void windows1252RoundTrip();
    void encodingRefusesWhatItCannotHold();
    void documentedTableFollowsTheKeyTables();
    void rootFolderJoin();
};

// Each row gives the file's bytes before (a null array means no file), the key and value written
// into section "Setting", and the exact bytes expected after.
void SettingsTest::writeIni_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // With no file, the writer creates the section header and the key line, both with CRLF.
    QTest::newRow("new file") << QByteArray() << QByteArray("CommMode") << QByteArray("1")
                              << QByteArray("[Setting]\r\nCommMode=1\r\n");
    // A new key is inserted right after its section's header, not appended at the end of the
    // section.
    QTest::newRow("new key goes first in its section")
        << QByteArray("[Setting]\r\nCommMode=1\r\n") << QByteArray("CommPort") << QByteArray("0")
        << QByteArray("[Setting]\r\nCommPort=0\r\nCommMode=1\r\n");
    // Section and key match without regard to case. The header keeps the file's spelling, while
    // the rewritten key line takes the caller's spelling.
    QTest::newRow("existing key keeps its place, caller's case")
        << QByteArray("[setting]\r\ncommport=3\r\nOperator=Ani\r\n") << QByteArray("CommPort")
        << QByteArray("12") << QByteArray("[setting]\r\nCommPort=12\r\nOperator=Ani\r\n");
    // A key counts only inside the matching section, so the CommPort of [Other] stays untouched.
    QTest::newRow("key only in another section is added to ours")
        << QByteArray("[Other]\r\nCommPort=7\r\n[Setting]\r\nOperator=Ani\r\n")
        << QByteArray("CommPort") << QByteArray("1")
        << QByteArray("[Other]\r\nCommPort=7\r\n[Setting]\r\nCommPort=1\r\nOperator=Ani\r\n");
    // A missing section is appended at the end of the file, separated by exactly one blank line.
    QTest::newRow("missing section appended after one blank line")
        << QByteArray("[Other]\r\nA=1\r\n") << QByteArray("CommPort") << QByteArray("1")
        << QByteArray("[Other]\r\nA=1\r\n\r\n[Setting]\r\nCommPort=1\r\n");
    // Any write also normalises the whole file: leading and trailing blank lines go, and each run
    // of blank lines between lines becomes one.
    QTest::newRow("blank-line runs shrink, ends trimmed")
        << QByteArray("\r\n\r\n[Setting]\r\nA=1\r\n\r\n\r\n\r\n\r\nB=2\r\n\r\n\r\n")
        << QByteArray("A") << QByteArray("5") << QByteArray("[Setting]\r\nA=5\r\n\r\nB=2\r\n");
    // Text after ']' on a header line is kept, and the header still matches.
    QTest::newRow("header with a comment")
        << QByteArray("[Setting] ;main\r\nA=1\r\n") << QByteArray("A") << QByteArray("2")
        << QByteArray("[Setting] ;main\r\nA=2\r\n");
    // Both headers match "Setting" once blanks and case are ignored, but only the first one
    // receives the new key.
    QTest::newRow("header with blanks")
        << QByteArray("[Setting] \r\nA=1\r\n  [ sETTING ]\t\r\nA=3\r\n") << QByteArray("B")
        << QByteArray("2") << QByteArray("[Setting] \r\nB=2\r\nA=1\r\n  [ sETTING ]\t\r\nA=3\r\n");
    QTest::newRow("only the first section of the name")
        << QByteArray("[Setting]\r\nA=1\r\n[Setting]\r\nA=9\r\n") << QByteArray("A")
        << QByteArray("2") << QByteArray("[Setting]\r\nA=2\r\n[Setting]\r\nA=9\r\n");
    // The '[' inside the value of A does not end the section, so B is found and replaced.
    QTest::newRow("a value holding [ stays in its section")
        << QByteArray("[Setting]\r\nA=x[y\r\nB=1\r\n") << QByteArray("B") << QByteArray("2")
        << QByteArray("[Setting]\r\nA=x[y\r\nB=2\r\n");
    // Blanks around the key in the file are ignored for matching, and the rewritten line has none.
    QTest::newRow("blanks around the key")
        << QByteArray("[Setting]\r\n  operator = Ani\r\nB=1\r\n") << QByteArray("Operator")
        << QByteArray("Budi") << QByteArray("[Setting]\r\nOperator=Budi\r\nB=1\r\n");
    // An LF-only file keeps LF line ends, and its blank line before [Database] is kept.
    QTest::newRow("LF only") << QByteArray("[Setting]\nA=1\nB=2\n\n[Database]\nName=x\n")
                             << QByteArray("A") << QByteArray("5")
                             << QByteArray("[Setting]\nA=5\nB=2\n\n[Database]\nName=x\n");
    // A new key line takes the file's LF line end.
    QTest::newRow("LF only, new key") << QByteArray("[Setting]\nA=1\n") << QByteArray("B")
                                      << QByteArray("2") << QByteArray("[Setting]\nB=2\nA=1\n");
    // The file's trailing blank line serves as the one blank line before the new section.
    QTest::newRow("LF only, new section")
        << QByteArray("[Other]\nA=1\n\n") << QByteArray("B") << QByteArray("2")
        << QByteArray("[Other]\nA=1\n\n[Setting]\nB=2\n");
    // The replaced line keeps its own LF while the lines around it keep CRLF, and the "\n\r\n"
    // pair is left exactly as it was.
    QTest::newRow("key on an LF line before others")
        << QByteArray("[Setting]\r\nOperator=Ani\nCommDevice=/dev/ttyUSB0\n\r\n"
                      "[Database]\r\nName=x\r\n")
        << QByteArray("Operator") << QByteArray("Budi")
        << QByteArray("[Setting]\r\nOperator=Budi\nCommDevice=/dev/ttyUSB0\n\r\n"
                      "[Database]\r\nName=x\r\n");
    // The new key takes the line end of the header it follows (LF here), even though the next line
    // ends in CRLF.
    QTest::newRow("mixed line ends, new key after an LF header")
        << QByteArray("[Setting]\nA=1\r\nB=2\n[Database]\r\nName=x\r\n") << QByteArray("C")
        << QByteArray("3") << QByteArray("[Setting]\nC=3\nA=1\r\nB=2\n[Database]\r\nName=x\r\n");
    // A leading byte-order mark is kept, and the header right after it is still recognised.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Setting]\r\nA=1\r\n") << QByteArray("A") << QByteArray("2")
        << QByteArray("\xEF\xBB\xBF[Setting]\r\nA=2\r\n");
    QTest::newRow("byte-order mark, new key")
        << QByteArray("\xEF\xBB\xBF[Setting]\r\nA=1\r\n") << QByteArray("B") << QByteArray("2")
        << QByteArray("\xEF\xBB\xBF[Setting]\r\nB=2\r\nA=1\r\n");
    // Bytes that are valid UTF-8 mark the file as UTF-8, so the new value is written as UTF-8
    // bytes.
    QTest::newRow("UTF-8 stays UTF-8")
        << QByteArray("[Setting]\r\nOperator=Jos\xC3\xA9\r\n") << QByteArray("Satuan")
        << QByteArray("\xC2\xB0"
                      "C")
        << QByteArray("[Setting]\r\nSatuan=\xC2\xB0"
                      "C\r\nOperator=Jos\xC3\xA9\r\n");
    // The byte 0xE9 alone is not valid UTF-8, so the file is taken as Windows-1252. The new value
    // is encoded in that code page: the euro sign becomes 0x80 and the degree sign 0xB0, as
    // windows1252RoundTrip checks.
    QTest::newRow("Windows-1252 stays Windows-1252")
        << QByteArray("[Setting]\r\nOperator=Jos\xE9\r\nSatuan=\xB0"
                      "C\r\n")
        << QByteArray("Satuan")
        << QByteArray("\xE2\x82\xAC/\xC2\xB0"
                      "F") // "€/°F"
        << QByteArray("[Setting]\r\nOperator=Jos\xE9\r\nSatuan=\x80/\xB0"
                      "F\r\n");
    // A header on an unterminated last line gets a CRLF before the new key line.
    QTest::newRow("header on the last line without line end")
        << QByteArray("[Other]\r\nA=1\r\n[Setting]") << QByteArray("B") << QByteArray("2")
        << QByteArray("[Other]\r\nA=1\r\n[Setting]\r\nB=2\r\n");
    // An unterminated last line that is replaced ends in CRLF afterwards.
    QTest::newRow("last line without line end")
        << QByteArray("[Setting]\r\nA=1\r\nB=old") << QByteArray("B") << QByteArray("new")
        << QByteArray("[Setting]\r\nA=1\r\nB=new\r\n");
    // A value with a blank is stored as it is, without quotes, and only the text before the CR is
    // replaced.
    QTest::newRow("value replaced up to the CR only")
        << QByteArray("[Setting]\r\nA=1\r\n") << QByteArray("A") << QByteArray("a b")
        << QByteArray("[Setting]\r\nA=a b\r\n");
}

// Three checks per row: the exact bytes, that the reader returns the new value, and that every
// other key of the old file reads the same from the new bytes.
void SettingsTest::writeIni() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    // Only a null array skips the file. An empty, non-null one would write an empty file first.
    if (!before.isNull())
        writeAll(file, before);
    QVERIFY(WriteINI("Setting", QString::fromUtf8(key), QString::fromUtf8(value), file));
    QCOMPARE(readAll(file), after);
    // The reader finds the new value, and every other key as it was.
    QCOMPARE(ReadINI("Setting", QString::fromUtf8(key), file), QString::fromUtf8(value));
    // The key just written is skipped, compared without regard to case as the writer matches it.
    for (const auto& [section, other] : keyLines(before)) {
        if (section.compare("Setting", Qt::CaseInsensitive) == 0 &&
            other.compare(QString::fromUtf8(key), Qt::CaseInsensitive) == 0)
            continue;
        // Both sides go through the same in-memory reader, applied to the bytes before and after,
        // so a key that was unreadable before must stay so.
        QCOMPARE(IniText(ReadINIText(after, section, other)),
                 IniText(ReadINIText(before, section, other)));
    }
}

// Checks that the default text loads without problems into typed fields: "1" for CommMode gives
// true, WeighSource 1 gives Indicator, and PrintTo 0 gives Printer. CommDevice and FrameFormat
// stay empty because the default file has no lines for them.
void SettingsTest::defaultsAndLoad() {
    QTemporaryDir dir;
    AppSettingsRecord settings;
    settings.SettingsFile = dir.filePath("Setting.dat");
    QVERIFY(WriteDefaultSettings(settings.SettingsFile));
    QCOMPARE(readAll(settings.SettingsFile), DefaultFile);
    QVERIFY(LoadSettings(&settings).isEmpty());
    QCOMPARE(settings.CommMode, true);
    QCOMPARE(settings.CommPort, quint8(0));
    QCOMPARE(settings.Operator, QString("Operator"));
    QCOMPARE(settings.PrintTicketWhenSaved, quint8(1));
    QCOMPARE(settings.Setting, QString("9600,N,8,1"));
    QCOMPARE(settings.WeighSource, WeighSourceCode::Indicator);
    QCOMPARE(settings.PrintTo, PrintToCode::Printer);
    QCOMPARE(settings.DecDigit, quint8(0));
    QCOMPARE(settings.Satuan, QString("kg"));
    QVERIFY(settings.CommDevice.isEmpty());
    QVERIFY(settings.FrameFormat.isEmpty());
    // Without a Company key, CompanyName falls back to a fixed name.
    QCOMPARE(CompanyName(settings), QString("Lumora"));
    // The optional keys load when a station has them.
    QVERIFY(WriteINIKeys(
        "Setting",
        {{"CommDevice", "/dev/ttyUSB0"}, {"FrameFormat", "A12E"}, {"Company", "PT Sumber Rejeki"}},
        settings.SettingsFile));
    // Loading into the same record again picks up the three keys written in one WriteINIKeys call.
    QVERIFY(LoadSettings(&settings).isEmpty());
    QCOMPARE(settings.CommDevice, QString("/dev/ttyUSB0"));
    QCOMPARE(settings.FrameFormat, QString("A12E"));
    QCOMPARE(CompanyName(settings), QString("PT Sumber Rejeki"));
}

// Walks one Settings object through the states that matter to reloadIfChanged: never read, read
// and unchanged, edited on disk, and deleted.
void SettingsTest::reloadIfChanged() {
    QTemporaryDir dir;
    Settings settings;
    settings.setFile(dir.filePath("Setting.dat"));
    QVERIFY(WriteDefaultSettings(settings.file()));
    // Before the first read there is nothing to keep up with.
    QVERIFY(!settings.reloadIfChanged());
    // The first reload reads the file, and reloadIfChanged compares the file against this read
    // from then on.
    settings.reload();
    // The spy is created after reload, so only the signals from update and the later reload are
    // counted.
    QSignalSpy changed(&settings, &Settings::changed);
    // Values set in memory stay while the file is as it was read.
    settings.update([](AppSettingsRecord& s) { s.Operator = "Budi"; });
    QVERIFY(!settings.reloadIfChanged());
    QCOMPARE(settings.record().Operator, QString("Budi"));
    // An edit of the file is read, with the problems it brings.
    QVERIFY(WriteINIKeys("Setting", {{"CommPort", "300"}, {"CommDevice", "/dev/ttyUSB1"}},
                         settings.file()));
    QStringList problems;
    // Count 2: one signal from update and one from this reload. A second signal here would make
    // the later count of 2 fail.
    QVERIFY(settings.reloadIfChanged(&problems));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(settings.record().CommDevice, QString("/dev/ttyUSB1"));
    // The reload replaces the whole record, so the in-memory Operator is lost to the file's value.
    QCOMPARE(settings.record().Operator, QString("Operator"));
    // CommPort=300 is out of range (loadConversions shows it loading as 0) and is the only problem
    // reported. The new CommDevice loads fine.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains("CommPort"), qPrintable(problems.first()));
    // With no further edit, a second call finds nothing new and returns false.
    QVERIFY(!settings.reloadIfChanged());
    // A file that is gone leaves the settings in use as they are.
    QVERIFY(QFile::remove(settings.file()));
    // A deleted file returns false, keeps the record and emits no signal.
    QVERIFY(!settings.reloadIfChanged());
    QCOMPARE(settings.record().CommDevice, QString("/dev/ttyUSB1"));
    QCOMPARE(changed.count(), 2);
}

// ReadINI returns the literal text "Error" for a missing key or section, and for a missing file
// too (checked in readIni).
void SettingsTest::readIni_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("names without regard to case")
        << QByteArray("[SETTING]\r\nsatuan=ton\r\n") << "Setting"
        << "Satuan"
        << "ton";
    QTest::newRow("missing key") << QByteArray("[Setting]\r\nA=1\r\n") << "Setting"
                                 << "B"
                                 << "Error";
    QTest::newRow("missing section") << QByteArray("[Other]\r\nA=1\r\n") << "Setting"
                                     << "A"
                                     << "Error";
    QTest::newRow("key of another section")
        << QByteArray("[Other]\r\nA=1\r\n[Setting]\r\n") << "Setting"
        << "A"
        << "Error";
    // Blanks are trimmed around section name, key and value, also in an LF-only file.
    QTest::newRow("blanks around names and value")
        << QByteArray("[ Setting ]\n  Operator =  Budi  \n") << "Setting"
        << "Operator"
        << "Budi";
    // An empty value is returned as an empty string, not as "Error".
    QTest::newRow("empty value") << QByteArray("[Setting]\r\nA=\r\n") << "Setting"
                                 << "A"
                                 << "";
    // A 300-character value comes back cut to its first 254 characters.
    QTest::newRow("cut to 254") << (QByteArray("[Setting]\r\nA=") + QByteArray(300, 'x'))
                                << "Setting"
                                << "A" << QString(254, 'x');
    // The length 10 is given so that the embedded NUL byte stays in the data. Malformed lines
    // simply find no key.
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
    // A file that does not exist reads as "Error" for every row.
    QCOMPARE(ReadINI(section, key, dir.filePath("missing.dat")), QString("Error"));
}

// found tells ReadINIValue success from Missing, value is what it returns, and cut is set only
// when the stored text was longer than what is returned.
void SettingsTest::readerTellsMissingFromValue_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("cut");
    // A value that reads "Error" is a value, not a missing key.
    QTest::newRow("the text Error") << "Setting"
                                    << "A" << true << "Error" << false;
    QTest::newRow("empty value") << "Setting"
                                 << "B" << true << "" << false;
    // C holds 255 characters: 254 come back with cut set. D, at exactly 254, is not cut.
    QTest::newRow("longer than 254") << "Setting"
                                     << "C" << true << QString(254, 'x') << true;
    QTest::newRow("exactly 254") << "Setting"
                                 << "D" << true << QString(254, 'y') << false;
    QTest::newRow("missing key") << "Setting"
                                 << "E" << false << "Error" << false;
    QTest::newRow("key of another section") << "Setting"
                                            << "F" << false << "Error" << false;
    QTest::newRow("missing section") << "Database"
                                     << "A" << false << "Error" << false;
}

void SettingsTest::readerTellsMissingFromValue() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    // One fixture serves every row: A holds the literal text "Error", B is empty, C and D sit on
    // either side of the length limit, and F is only in [Other].
    writeAll(file, "[Setting]\r\nA=Error\r\nB=\r\nC=" + QByteArray(255, 'x') +
                       "\r\nD=" + QByteArray(254, 'y') + "\r\n[Other]\r\nF=1\r\n");
    // On success the Result gives the value and the cut flag through ->. On failure error().kind
    // is Missing, both for an absent key and for an absent section.
    const Result<IniValue> read = ReadINIValue(section, key, file);
    QCOMPARE(read.ok(), found);
    if (found) {
        QCOMPARE(read->value, value);
        QCOMPARE(read->cut, cut);
    } else {
        QCOMPARE(read.error().kind, Error::Kind::Missing);
    }
    // ReadINI keeps its text: the value, or "Error" for anything missing.
    QCOMPARE(ReadINI(section, key, file), value);
}

// An absent file is Missing, while a file that exists but cannot be opened is Failed with a
// reason. ReadINI shows "Error" for both.
void SettingsTest::readerTellsUnreadableFromMissing() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    const Result<IniValue> missing = ReadINIValue("Setting", "A", file);
    QVERIFY(!missing);
    QCOMPARE(missing.error().kind, Error::Kind::Missing);

    // The folder is open to all; the file is there, but nobody may read it.
    writeAll(file, "[Setting]\r\nA=1\r\n");
    // Others get read and search rights on the folder, so the Nobody fs uid can reach the file,
    // and only the file's own zero mode stops the read.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    // As root the zero mode would be ignored and the read would succeed. The object is declared
    // after dir, so it is destroyed first and the temporary folder is removed with root rights
    // again.
    const OrdinaryUser user;
    const Result<IniValue> unreadable = ReadINIValue("Setting", "A", file);
    QVERIFY(!unreadable);
    QCOMPARE(unreadable.error().kind, Error::Kind::Failed);
    QVERIFY(!unreadable.error().text.isEmpty());
    QCOMPARE(ReadINI("Setting", "A", file), QString("Error"));
}

// Each row writes raw text for one key into the default file and checks the loaded field as an
// int, and whether exactly one problem naming the key is reported. Fractions round half to even
// (2.5 gives 2, 3.5 gives 4). Trailing text after a leading number is ignored, and text with no
// number loads as 0 without a problem. A value out of the field's range is reported and loads as
// the key's value in DefaultFile (CommPort 0, DecDigit 0, PrintTicketWhenSaved 1, WeighSource 1).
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
    QTest::newRow("port out of range") << "CommPort"
                                       << "300" << 0 << true;
    QTest::newRow("negative decimals") << "DecDigit"
                                       << "-1" << 0 << true;
    QTest::newRow("print flag out of range") << "PrintTicketWhenSaved"
                                             << "256" << 1 << true;
    // WeighSource accepts a negative number, while 3000000000 is beyond its range.
    QTest::newRow("weigh source negative fits") << "WeighSource"
                                                << "-7" << -7 << false;
    QTest::newRow("weigh source too large") << "WeighSource"
                                            << "3000000000" << 1 << true;
    QTest::newRow("comm mode zero") << "CommMode"
                                    << "0" << 0 << false;
    // 0.2 would round to 0, yet CommMode loads as true, so any non-zero number counts as on.
    QTest::newRow("comm mode fraction") << "CommMode"
                                        << "0.2" << 1 << false;
}

void SettingsTest::loadConversions() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, loaded);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    AppSettingsRecord settings;
    settings.SettingsFile = dir.filePath("Setting.dat");
    QVERIFY(WriteDefaultSettings(settings.SettingsFile));
    // Overwrites one key of the default file, leaving the others at their defaults.
    QVERIFY(WriteINI("Setting", key, text, settings.SettingsFile));
    const QStringList problems = LoadSettings(&settings);
    QCOMPARE(problems.size(), problem ? 1 : 0);
    if (problem)
        QVERIFY(problems.first().contains(key));
    // Casting every field to int, with enums converted and CommMode as 0 or 1, lets one int column
    // check fields of different types.
    const QHash<QString, int> fields{
        {"CommPort", settings.CommPort},
        {"DecDigit", settings.DecDigit},
        {"PrintTo", int(settings.PrintTo)},
        {"PrintTicketWhenSaved", settings.PrintTicketWhenSaved},
        {"WeighSource", int(settings.WeighSource)},
        {"CommMode", settings.CommMode ? 1 : 0},
    };
    QCOMPARE(fields.value(key), loaded);
}

void SettingsTest::writeReplacesAtomicallyAndClearsReadOnly() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    writeAll(file, DefaultFile);
    // The file is left readable only by its owner before the write. The return value of
    // setPermissions is not checked.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    QVERIFY(WriteINI("Setting", "Operator", "Budi", file));
    QVERIFY(readAll(file).contains("Operator=Budi\r\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Setting.dat"});
}

// The folder has no write bit, so no new file can be made beside the settings file, while the file
// itself stays writable by its owner. The write must then succeed on the file in place.
void SettingsTest::readOnlyFolderWritesInPlace() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    writeAll(file, DefaultFile);
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    // As root, the file is given to Nobody so that it stays writable under OrdinaryUser.
    if (geteuid() == 0)
        QVERIFY(chown(QFile::encodeName(file).constData(), OrdinaryUser::Nobody, -1) == 0);
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));
    // Gives the owner write access to the folder again on every way out of the test, so that
    // QTemporaryDir can remove it.
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner); });
    {
        // The folder takes no temporary file, the file itself is writable.
        const OrdinaryUser user;
        const Result<> written = WriteINI("Setting", "Operator", "Budi", file);
        QVERIFY2(written, qPrintable(written.error().text));
        // Confirms that the folder really refuses new files for the fs user in use. Otherwise the
        // test would not reach the in-place path.
        QVERIFY2(!QFile(dir.filePath("probe")).open(QIODevice::WriteOnly),
                 "the folder should be read-only");
    }
    // Only the Operator line differs from the default bytes, and no other file appeared in the
    // folder.
    QCOMPARE(readAll(file), QByteArray(DefaultFile).replace("Operator=Operator", "Operator=Budi"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Setting.dat"});
    if (geteuid() == 0) {
        // Neither the folder nor the file (one of another user, so it cannot
        // be made writable): the reason is told.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        // The file is handed back to root, so under OrdinaryUser it is neither owned nor writable.
        QVERIFY(chown(QFile::encodeName(file).constData(), 0, -1) == 0);
        const OrdinaryUser user;
        const Result<> written = WriteINI("Setting", "Operator", "Ani", file);
        QVERIFY(!written);
        QVERIFY(!written.error().text.isEmpty());
    }
    // The failed write left the value from the successful write in place.
    QVERIFY(readAll(file).contains("Operator=Budi\r\n"));
}

// The writer does not create missing folders. It fails with a reason instead.
void SettingsTest::writeIntoMissingFolderFails() {
    QTemporaryDir dir;
    const Result<> written =
        WriteINI("Setting", "A", "1", dir.filePath("no/such/folder/Setting.dat"));
    QVERIFY(!written);
    QVERIFY(!written.error().text.isEmpty());
}

void SettingsTest::windows1252RoundTrip() {
    // Every byte decodes to a character that encodes to the same byte again.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = DecodeText(all, TextEncoding::Windows1252);
    // Sample mappings: 0x80 decodes to U+20AC, 0x9F to U+0178, and 0xE9 to the same code point.
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE9), QChar(0xE9));
    QByteArray back;
    // The round trip needs all 256 bytes to come back, including those the code page leaves
    // without an assigned character.
    QVERIFY(EncodeText(text, TextEncoding::Windows1252, &back));
    QCOMPARE(back, all);
    // The full byte range is not valid UTF-8, so it is detected as Windows-1252. Valid UTF-8, a
    // UTF-8 byte-order mark and empty input all detect as UTF-8.
    QCOMPARE(DetectTextEncoding(all), TextEncoding::Windows1252);
    QCOMPARE(DetectTextEncoding("Jos\xC3\xA9"), TextEncoding::Utf8);
    QCOMPARE(DetectTextEncoding("\xEF\xBB\xBF[Setting]"), TextEncoding::Utf8);
    QCOMPARE(DetectTextEncoding(QByteArray()), TextEncoding::Utf8);

    // A file from an older station reads in its code page.
    const QByteArray file = "[Setting]\r\nOperator=Jos\xE9\r\nSatuan=\xB0"
                            "C\r\n";
    // ReadINIText detects the code page from the bytes it is given before decoding the value.
    QCOMPARE(IniText(ReadINIText(file, "Setting", "Operator")), QString::fromUtf8("José"));
    QCOMPARE(IniText(ReadINIText(file, "Setting", "Satuan")), QString::fromUtf8("°C"));
}

void SettingsTest::encodingRefusesWhatItCannotHold() {
    QByteArray bytes;
    QChar refused;
    // ë exists in Windows-1252 but U+0100 does not, and the refused output receives that first
    // character that cannot be encoded.
    QVERIFY(!EncodeText(QString::fromUtf8("Zoë Ā"), TextEncoding::Windows1252, &bytes, &refused));
    QCOMPARE(refused, QChar(0x0100));
    QVERIFY(EncodeText(QString::fromUtf8("Zoë Ā"), TextEncoding::Utf8, &bytes));

    // The writer refuses it too, and leaves the file alone.
    QTemporaryDir dir;
    const QString file = dir.filePath("Setting.dat");
    const QByteArray before = "[Setting]\r\nOperator=Jos\xE9\r\n";
    writeAll(file, before);
    // The lone 0xE9 byte makes the file Windows-1252.
    QCOMPARE(IniFileEncoding(file), TextEncoding::Windows1252);
    // The writer keeps the file's code page, so a character it cannot hold makes the write fail as
    // Invalid, with a message naming the encoding, and the bytes stay unchanged.
    const Result<> written = WriteINI("Setting", "Operator", QString::fromUtf8("Ā"), file);
    QVERIFY(!written);
    QCOMPARE(written.error().kind, Error::Kind::Invalid);
    QVERIFY2(written.error().text.contains("Windows-1252"), qPrintable(written.error().text));
    QCOMPARE(readAll(file), before);
}

namespace {

// The text of a file of the source tree.
QString sourceText(const char* relative) {
    // BREVAN_SOURCE_DIR must be a string literal, as it is joined to "/" at compile time. Text
    // mode turns CRLF into \n, which the heading pattern in documentedKeys relies on. A file that
    // cannot be opened gives an empty string, and documentedKeys then finds nothing.
    QFile file(QStringLiteral(BREVAN_SOURCE_DIR "/") + QLatin1String(relative));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "Key=Default" of each row "| `Key` | Default | ..." of the section headed
// by the heading given, up to the next heading of its level or above.
QStringList documentedKeys(const QString& text, const QString& heading) {
    const qsizetype start = text.indexOf(heading);
    if (start < 0)
        return {};
    // level is the heading's leading marks plus its space: "## Settings..." gives "## ", of size
    // 3, so the pattern is "\n#{1,2} " and the section ends at the next heading of level 1 or 2.
    const QString level = heading.left(heading.indexOf(QLatin1Char(' ')) + 1);
    const QRegularExpression nextHeading(QStringLiteral("\\n#{1,%1} ").arg(level.size() - 1));
    qsizetype end = text.indexOf(nextHeading, start + 1);
    // With no later heading, the section runs to the end of the text.
    const QString section = text.mid(start, end < 0 ? -1 : end - start);
    // The key must be word characters in backticks. The default is whatever lies up to the next
    // '|', trimmed, backticks included, so a '|' inside a default would cut it short.
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| ([^|]*) \\|"),
                                        QRegularExpression::MultilineOption);
    QStringList documented;
    for (auto match = row.globalMatch(section); match.hasNext();) {
        const auto m = match.next();
        documented << m.captured(1) + QLatin1Char('=') + m.captured(2).trimmed();
    }
    return documented;
}

} // namespace

void SettingsTest::documentedTableFollowsTheKeyTables() {
    // The administration guide's table of every key starts with the keys of
    // the key table, in its order, with their defaults ("(none)" for an
    // optional key).
    const QStringList guide = documentedKeys(sourceText("docs/administration.md"),
                                             QStringLiteral("## Settings (`Setting.dat`)"));
    QStringList keys;
    // Builds "Name=`default`" for keys with a default text and "Name=(none)" for keys without one,
    // matching the cell text documentedKeys keeps.
    for (const SettingKey& key : SettingKeys)
        keys << QString::fromLatin1(key.name) + QLatin1Char('=') +
                    (key.defaultText
                         ? QLatin1Char('`') + QString::fromUtf8(key.defaultText) + QLatin1Char('`')
                         : QStringLiteral("(none)"));
    // Only the leading rows are compared, so the guide may list more keys after them. If the guide
    // is shorter, the shorter list makes the comparison fail.
    QCOMPARE(guide.mid(0, keys.size()), keys);

    // The weighing rules read optional keys of their own: each is in the
    // guide's table, and the README's table of them agrees with the guide.
    static const QRegularExpression ruleKey(QStringLiteral("RuleKey \\w+\\{\"(\\w+)\""));
    const QString session = sourceText("src/weighing/WeighingSession.cpp");
    const QStringList readme =
        documentedKeys(sourceText("README.md"), QStringLiteral("## When a weight is stable"));
    int ruleKeys = 0;
    for (auto match = ruleKey.globalMatch(session); match.hasNext(); ++ruleKeys) {
        const QString name = match.next().captured(1) + QLatin1Char('=');
        // The '=' after the name anchors the match, so a key named Foo does not also match a row
        // FooBar. Names are word characters only, so they need no escaping in the pattern.
        const QStringList inGuide = guide.filter(QRegularExpression(QLatin1Char('^') + name));
        QVERIFY2(inGuide.size() == 1,
                 qPrintable(name + QStringLiteral(" not in the guide's table")));
        // The README row must equal the guide's row, default included.
        QVERIFY2(readme.contains(inGuide.first()),
                 qPrintable(inGuide.first() + QStringLiteral(" not in the README's table")));
    }
    // At least one rule key must be found, so a pattern that stopped matching fails instead of
    // passing without checks.
    QVERIFY(ruleKeys > 0);
    // With distinct rule keys, an equal count together with the contains checks means the README
    // table has no extra rows.
    QCOMPARE(readme.size(), ruleKeys);
}

void SettingsTest::rootFolderJoin() {
    // No doubled separator, whether the folder is the root "/" or ends in a slash.
    QCOMPARE(joinPath("/", "Setting.dat"), QString("/Setting.dat"));
    QCOMPARE(joinPath("/opt/brevan", "Setting.dat"), QString("/opt/brevan/Setting.dat"));
    QCOMPARE(joinPath("/opt/brevan/", "dBaseBrevan.db"), QString("/opt/brevan/dBaseBrevan.db"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
