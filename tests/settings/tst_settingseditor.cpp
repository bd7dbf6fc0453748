/*
 * Drives SettingsEditor's save without a dialog: m_controls plays the controls, showSettings fills
 * it from the record in use and sets it as the editor's baseline, and save hands the editor each
 * key's text from it. An optional callback, given the records before and after, records a save and
 * returns a Result<int>, and the tests use it to watch what is recorded. init rewrites the default
 * file and reloads before every test, so each test starts from the same file and record. The
 * checks read the SaveOutcome fields saved, written, notices and keptFromFile, and the file's
 * bytes.
 */
#include "settings/AppSettings.h"
#include "settings/SettingsEditor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The settings save without a dialog: the values come from a map standing in
// for the controls.
class SettingsEditorTest : public QObject {
    Q_OBJECT
private:
    // One folder and one Settings object serve every test, so init must reset the file, its path
    // and the record each time.
    QTemporaryDir m_dir;
    Settings m_settings;
    QHash<QString, QString> m_controls;

    // Returns an empty array when the file cannot be opened.
    QByteArray fileBytes() const {
        QFile file(m_settings.file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Plays a hand edit of the file made after the dialog filled its controls. Truncate keeps a
    // shorter replacement from leaving old bytes at the end.
    void replaceInFile(const QByteArray& from, const QByteArray& to) const {
        QByteArray bytes = fileBytes();
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
        QFile file(m_settings.file());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The controls as the dialog fills them from the settings in use.
    void showSettings(SettingsEditor& editor) {
        // Clearing first drops control values left from an earlier test. Only keys with a control
        // are filled, from the record's current text.
        m_controls.clear();
        for (const SettingKey& key : SettingKeys) {
            if (key.control != SettingControl::None)
                m_controls.insert(QString::fromLatin1(key.name),
                                  settingText(m_settings.record(), key));
        }
        // The editor compares the controls with this baseline to tell which keys the operator
        // changed.
        editor.setBaseline(m_controls);
    }
    SettingsEditor::SaveOutcome save(SettingsEditor& editor) {
        // A key missing from the map yields an empty QString.
        return editor.save([this](const SettingKey& key) {
            return m_controls.value(QString::fromLatin1(key.name));
        });
    }

private slots:
    void init() {
        // unwritableFileFails points the settings at another path, so both the record and the file
        // path are reset here.
        m_settings.setRecord(AppSettingsRecord());
        m_settings.setFile(m_dir.filePath(QStringLiteral("Setting.dat")));
        // Removing the file first makes WriteDefaultSettings start from nothing, whatever the last
        // test left.
        QFile::remove(m_settings.file());
        QVERIFY(WriteDefaultSettings(m_settings.file()));
        QVERIFY(m_settings.reload().isEmpty());
    }

    // A change is written, in use and put on record with the record before
    // and after; an unchanged key whose line was edited by hand meanwhile
    // keeps the file's value.
    void savesMergesAndRecords() {
        // The callback keeps each (before, after) pair and returns the count as its Result.
        QList<QPair<AppSettingsRecord, AppSettingsRecord>> recorded;
        SettingsEditor editor(&m_settings, [&recorded](const AppSettingsRecord& before,
                                                       const AppSettingsRecord& after) {
            recorded.append({before, after});
            return Result<int>(int(recorded.size()));
        });
        showSettings(editor);
        // Done after showSettings, so the baseline still holds kg while the file now holds ton.
        replaceInFile("Satuan=kg", "Satuan=ton");
        m_controls[QStringLiteral("Operator")] = QStringLiteral("Budi");

        const SettingsEditor::SaveOutcome outcome = save(editor);
        QVERIFY(outcome.saved);
        QVERIFY(outcome.written);
        QVERIFY(outcome.notices.isEmpty());
        // Satuan was not changed in the controls, so the file's hand-edited value wins and is
        // listed as kept from the file.
        QCOMPARE(outcome.keptFromFile.size(), 1);
        QCOMPARE(QString::fromLatin1(outcome.keptFromFile.first()->name), QStringLiteral("Satuan"));
        QCOMPARE(m_settings.record().Operator, QStringLiteral("Budi"));
        QCOMPARE(m_settings.record().Satuan, QStringLiteral("ton"));
        QVERIFY(fileBytes().contains("Satuan=ton"));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().first.Operator, QStringLiteral("Operator"));
        // The recorded "before" already holds ton, so it is the file's state at save time, not the
        // record that was in memory.
        QCOMPARE(recorded.first().first.Satuan, QStringLiteral("ton"));
        QCOMPARE(recorded.first().second.Operator, QStringLiteral("Budi"));
    }

    // A value that could not be read back as typed is refused before the
    // file is touched, and nothing goes on record.
    void refusesWithoutWriting_data() {
        // named is the name of the field that the refusal notice must mention, which can differ
        // from the key, such as "Comm Port" for CommPort.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("port out of range") << "CommPort"
                                           << "256"
                                           << "Comm Port";
        QTest::newRow("section bracket") << "Operator"
                                         << "a[b"
                                         << "Operator";
        QTest::newRow("line break") << "Satuan"
                                    << "k\ng"
                                    << "Satuan";
        QTest::newRow("quoted") << "Setting"
                                << "\"9600\""
                                << "Setting (BR,P,DB,SE)";
        // 255 characters is one more than the 254 the reader returns, so it could not be read back
        // whole.
        QTest::newRow("too long") << "Operator" << QString(255, QLatin1Char('x')) << "Operator";
    }
    void refusesWithoutWriting() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, named);
        // Stays false only if the callback is never reached.
        bool called = false;
        SettingsEditor editor(&m_settings,
                              [&called](const AppSettingsRecord&, const AppSettingsRecord&) {
                                  called = true;
                                  return Result<int>(1);
                              });
        showSettings(editor);
        m_controls[key] = value;
        const QByteArray before = fileBytes();

        const SettingsEditor::SaveOutcome outcome = save(editor);
        QVERIFY(!outcome.saved);
        QVERIFY(!outcome.written);
        QCOMPARE(outcome.notices.size(), 1);
        QVERIFY2(outcome.notices.first().text.contains(named),
                 qPrintable(outcome.notices.first().text));
        // The file's bytes are unchanged, so the refusal came before any write.
        QCOMPARE(fileBytes(), before);
        QVERIFY(!called);
    }

    // The record failing does not undo the save: the settings stay saved and
    // the operator is told.
    void recordFailureIsToldNotFatal() {
        SettingsEditor editor(&m_settings, [](const AppSettingsRecord&, const AppSettingsRecord&) {
            // A failing Result from the callback.
            return Result<int>(Failure(QStringLiteral("buku besar terkunci")));
        });
        showSettings(editor);
        m_controls[QStringLiteral("DecDigit")] = QStringLiteral("2");

        const SettingsEditor::SaveOutcome outcome = save(editor);
        // The save and the new record still stand, and the failure text comes back as a single
        // Warning notice.
        QVERIFY(outcome.saved);
        QCOMPARE(m_settings.record().DecDigit, quint8(2));
        QCOMPARE(outcome.notices.size(), 1);
        QCOMPARE(outcome.notices.first().severity, SettingsEditor::Severity::Warning);
        QVERIFY(outcome.notices.first().text.contains(QStringLiteral("buku besar terkunci")));
    }

    // A file that cannot be written is a critical failure, and the settings
    // in use stay what the file holds.
    void unwritableFileFails() {
        // No callback is given here.
        SettingsEditor editor(&m_settings);
        showSettings(editor);
        m_controls[QStringLiteral("Operator")] = QStringLiteral("Budi");
        // The file's place taken by a folder: nothing can replace it.
        const QString file = m_dir.filePath(QStringLiteral("gone/Setting.dat"));
        // mkpath makes a folder named Setting.dat, so no file can be written under that name.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("gone/Setting.dat")));
        // The path is switched after showSettings, so the controls still come from the old file.
        m_settings.setFile(file);

        const SettingsEditor::SaveOutcome outcome = save(editor);
        QVERIFY(!outcome.saved);
        QVERIFY(!outcome.written);
        QCOMPARE(outcome.notices.size(), 1);
        QCOMPARE(outcome.notices.first().severity, SettingsEditor::Severity::Critical);
        // The record in use keeps its earlier value.
        QVERIFY(m_settings.record().Operator != QStringLiteral("Budi"));
    }

    // numberText keeps the leading integer: a leading zero is dropped, trailing text is cut, and
    // empty text, text without a number, or "-0" all become "0".
    void numberText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("leading zero") << "05"
                                      << "5";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("text") << "abc"
                              << "0";
        QTest::newRow("minus zero") << "-0"
                                    << "0";
        QTest::newRow("trailing text") << "12kg"
                                       << "12";
    }
    void numberText() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(SettingsEditor::numberText(typed), stored);
    }
};

QTEST_GUILESS_MAIN(SettingsEditorTest)
#include "tst_settingseditor.moc"
