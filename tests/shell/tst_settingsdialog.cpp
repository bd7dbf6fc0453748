/*
 * Tests frmSetting against a Settings object whose Setting.dat lives in a temporary folder,
 * rewritten with the defaults before each test by init. Each test fills controls found by object
 * name and saves through cmdSave_Click, which returns false when it refuses. It then compares the
 * file's bytes, single keys read with ReadINI, the record Settings reloaded, and the boxes
 * recorded by MessageBox in test mode. A few tests start a TestWindow on a folder to check that
 * the main window follows what the dialog saved.
 */
#include "TestWindow.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "shell/frmSetting.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class SettingsDialogTest : public QObject {
    Q_OBJECT
private:
    // One folder for the whole test object. init removes and rewrites the settings file in it
    // before each test.
    QTemporaryDir m_dir;
    // Holds the record in use and the path it loads from. reload returns a list of problems, and
    // an empty list means the file loaded.
    Settings m_settings;

    const AppSettingsRecord& settings() const { return m_settings.record(); }
    // A missing file gives an empty array, so a before-and-after comparison also catches a file
    // that was created.
    QByteArray fileBytes() const {
        QFile file(m_settings.file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failing QVERIFY here returns from this helper only, not from the calling test.
    void writeFile(const QByteArray& bytes) const {
        QFile file(m_settings.file());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A wrong control name ends the run with its name instead of a null dereference later.
    template <typename T> static T* child(QWidget* dialog, const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

private slots:
    void init() {
        MessageBox::setTestMode(true);
        MessageBox::clearShown();
        // The record is reset before the file is set and rewritten, so no value from an earlier
        // test survives into this one.
        m_settings.setRecord(AppSettingsRecord());
        m_settings.setFile(m_dir.filePath(QStringLiteral("Setting.dat")));
        QFile::remove(m_settings.file());
        QVERIFY(WriteDefaultSettings(m_settings.file()));
        QVERIFY(m_settings.reload().isEmpty());
    }

    void opensWithTheDefaults() {
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        QVERIFY(child<QRadioButton>(&dialog, "optWeightsource1")->isChecked());
        QVERIFY(!child<QRadioButton>(&dialog, "optWeightsource0")->isChecked());
        // The defaults file sets CommPort=0, and the box shows the stored text as it is.
        QCOMPARE(child<QLineEdit>(&dialog, "txtCommPort")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>(&dialog, "txtSetting")->text(), QStringLiteral("9600,N,8,1"));
        QVERIFY(child<QCheckBox>(&dialog, "chkCommMode")->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "chkPrintAfterSave")->isChecked());
        QCOMPARE(child<QLineEdit>(&dialog, "txtOperator")->text(), QStringLiteral("Operator"));
        QVERIFY(child<QRadioButton>(&dialog, "optPrintTo0")->isChecked());
        QCOMPARE(child<QLineEdit>(&dialog, "txtDecDigit")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>(&dialog, "txtSatuan")->text(), QStringLiteral("kg"));
        // The two radio pairs do not clear each other.
        child<QRadioButton>(&dialog, "optPrintTo1")->click();
        QVERIFY(child<QRadioButton>(&dialog, "optWeightsource1")->isChecked());
    }

    void saveConverts_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // Numbers keep their leading digits: "05" becomes 5, "2abc" becomes 2, and an empty box or
        // letters become 0. "2.5" is stored as typed, while text boxes lose leading and trailing
        // blanks.
        QTest::newRow("port 05") << "txtCommPort"
                                 << "05"
                                 << "CommPort"
                                 << "5";
        QTest::newRow("empty port") << "txtCommPort"
                                    << ""
                                    << "CommPort"
                                    << "0";
        QTest::newRow("decimals 2abc") << "txtDecDigit"
                                       << "2abc"
                                       << "DecDigit"
                                       << "2";
        QTest::newRow("decimals letters") << "txtDecDigit"
                                          << "abc"
                                          << "DecDigit"
                                          << "0";
        QTest::newRow("decimals 2.5") << "txtDecDigit"
                                      << "2.5"
                                      << "DecDigit"
                                      << "2.5";
        QTest::newRow("decimals -0") << "txtDecDigit"
                                     << "-0"
                                     << "DecDigit"
                                     << "0";
        QTest::newRow("operator blanks") << "txtOperator"
                                         << "  Budi  "
                                         << "Operator"
                                         << "Budi";
        QTest::newRow("empty operator") << "txtOperator"
                                        << ""
                                        << "Operator"
                                        << "";
        QTest::newRow("unit blanks") << "txtSatuan"
                                     << " ton "
                                     << "Satuan"
                                     << "ton";
        QTest::newRow("line blanks") << "txtSetting"
                                     << " 4800,E,7,1 "
                                     << "Setting"
                                     << "4800,E,7,1";
    }
    void saveConverts() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        // The box column names the control; Latin-1 is enough for an object name.
        auto* edit = child<QLineEdit>(&dialog, box.toLatin1().constData());
        edit->setText(typed);
        QVERIFY(dialog.cmdSave_Click());
        // ReadINI reads the key straight from the file, not from the reloaded record.
        QCOMPARE(ReadINI(QStringLiteral("Setting"), key, m_settings.file()), stored);
        // The box keeps the text as typed; the dialog stays open and says nothing.
        QCOMPARE(edit->text(), typed);
        QVERIFY(dialog.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void saveWritesTheExactFileAndReloads() {
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        child<QRadioButton>(&dialog, "optWeightsource0")->click();
        child<QLineEdit>(&dialog, "txtCommPort")->setText(QStringLiteral("3"));
        child<QCheckBox>(&dialog, "chkCommMode")->setChecked(false);
        child<QRadioButton>(&dialog, "optPrintTo1")->click();
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral(" Budi "));
        child<QLineEdit>(&dialog, "txtDecDigit")->setText(QStringLiteral("02"));
        // A real mouse click checks the button is wired to the save, unlike the direct
        // cmdSave_Click calls elsewhere.
        QTest::mouseClick(child<QWidget>(&dialog, "cmdSave"), Qt::LeftButton);
        // Keys come in the defaults file's order with CRLF line ends. " Budi " is trimmed, "02"
        // becomes 2, and the unchecked box writes CommMode=0.
        const QByteArray expected = "[Setting]\r\n"
                                    "DecDigit=2\r\n"
                                    "Satuan=kg\r\n"
                                    "PrintTo=1\r\n"
                                    "WeighSource=0\r\n"
                                    "Setting=9600,N,8,1\r\n"
                                    "PrintTicketWhenSaved=1\r\n"
                                    "Operator=Budi\r\n"
                                    "CommPort=3\r\n"
                                    "CommMode=0\r\n";
        QCOMPARE(fileBytes(), expected);
        // The record is reloaded from the saved file, so it holds the converted values.
        QCOMPARE(settings().WeighSource, WeighSourceCode::Keyboard);
        QCOMPARE(int(settings().CommPort), 3);
        QCOMPARE(settings().CommMode, false);
        QCOMPARE(int(settings().PrintTo), 1);
        QCOMPARE(settings().Operator, QStringLiteral("Budi"));
        QCOMPARE(int(settings().DecDigit), 2);
        // A second save rewrites the same keys to the same bytes.
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), expected);
    }

    // WeighSource 7 and PrintTo 9 match no radio button, so all four are unchecked. A save keeps
    // those values until a button is picked, and then only that key changes.
    void valueWithoutRadioIsKeptUnlessPicked() {
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("WeighSource"),
                         QStringLiteral("7"), m_settings.file()));
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("PrintTo"), QStringLiteral("9"),
                         m_settings.file()));
        QVERIFY(m_settings.reload().isEmpty());
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        for (const char* name :
             {"optWeightsource0", "optWeightsource1", "optPrintTo0", "optPrintTo1"})
            QVERIFY2(!child<QRadioButton>(&dialog, name)->isChecked(), name);
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(int(settings().WeighSource), 7);
        QCOMPARE(int(settings().PrintTo), 9);
        child<QRadioButton>(&dialog, "optPrintTo1")->click();
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(int(settings().WeighSource), 7);
        QCOMPARE(int(settings().PrintTo), 1);
    }

    // CommPort is three digits though the box takes only two when typed (see
    // portBoxTakesDigitsAndBackspace), so the stored value must still show and save unchanged.
    void longStoredValuesShowWhole() {
        // Written by hand: longer than the boxes let the operator type.
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("CommPort"),
                         QStringLiteral("255"), m_settings.file()));
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("Operator"),
                         QStringLiteral("Administrator"), m_settings.file()));
        QVERIFY(m_settings.reload().isEmpty());
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "txtCommPort")->text(), QStringLiteral("255"));
        QCOMPARE(child<QLineEdit>(&dialog, "txtOperator")->text(), QStringLiteral("Administrator"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(int(settings().CommPort), 255);
        QCOMPARE(settings().Operator, QStringLiteral("Administrator"));
    }

    void refusesWhatCannotBeLoaded_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        // Each row's value is refused on save with one box naming the field's label. Decimals must
        // lie in a range that 300, -1 and 255.5 fall outside.
        QTest::newRow("decimals 300") << "txtDecDigit"
                                      << "300"
                                      << "Jumlah Desimal";
        QTest::newRow("decimals -1") << "txtDecDigit"
                                     << "-1"
                                     << "Jumlah Desimal";
        QTest::newRow("decimals 255.5") << "txtDecDigit"
                                        << "255.5"
                                        << "Jumlah Desimal";
        QTest::newRow("port pasted -1") << "txtCommPort"
                                        << "-1"
                                        << "Comm Port";
        QTest::newRow("operator with [") << "txtOperator"
                                         << "A[1]"
                                         << "Operator";
        QTest::newRow("unit with a line break") << "txtSatuan"
                                                << "k\ng"
                                                << "Satuan";
        // A 300-character line setting.
        QTest::newRow("line settings too long")
            << "txtSetting" << QString(300, QLatin1Char('9')) << "Setting";
    }
    void refusesWhatCannotBeLoaded() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        const QByteArray before = fileBytes();
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        // The operator is changed as well, so the unchanged file and record prove the refused save
        // wrote nothing at all.
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
        child<QLineEdit>(&dialog, box.toLatin1().constData())->setText(typed);
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), before);
        QCOMPARE(settings().Operator, QStringLiteral("Operator"));
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().first().text.contains(named),
                 qPrintable(MessageBox::shown().first().text));
        // Refused input uses the exclamation icon, and a failed write (below) uses the critical
        // one.
        QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Exclamation);
    }

    void writeFailureIsReported() {
        // The settings file's folder is a plain file, so nothing can be written there.
        const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path's parent is a regular file, so the save cannot create Setting.dat.
        m_settings.setFile(blocker + QStringLiteral("/Setting.dat"));
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.icon, MessageBox::Icon::Critical);
        QVERIFY(box.text.contains(QStringLiteral("tidak dapat disimpan")));
        // After the failed write the dialog stays open, so the operator can try again.
        QVERIFY(dialog.isVisible());
    }

    void portBoxTakesDigitsAndBackspace_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The port box takes digits only, at most two, and Backspace works. "12\b3" types 1 and 2,
        // deletes the 2, then adds 3, giving "13".
        QTest::newRow("digits") << "12"
                                << "12";
        QTest::newRow("letters, blank and signs") << "a -+.b"
                                                  << "";
        QTest::newRow("mixed") << "1x2"
                               << "12";
        QTest::newRow("third digit") << "123"
                                     << "12";
        QTest::newRow("backspace") << "12\b3"
                                   << "13";
    }
    void portBoxTakesDigitsAndBackspace() {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        auto* port = child<QLineEdit>(&dialog, "txtCommPort");
        port->clear();
        port->setFocus();
        // '\b' stands for Backspace. Every other character is sent as the key of its Latin-1 code.
        for (const QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(port, Qt::Key_Backspace);
            else
                QTest::keyClick(port, c.toLatin1());
        }
        QCOMPARE(port->text(), shown);
        // Other boxes have no filter.
        auto* unit = child<QLineEdit>(&dialog, "txtSatuan");
        unit->clear();
        QTest::keyClicks(unit, QStringLiteral("a-1"));
        QCOMPARE(unit->text(), QStringLiteral("a-1"));
    }

    void closingRaisesClosedOnceAndKeepsTheFile_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Tutup") << true;
        QTest::newRow("close box") << false;
    }
    void closingRaisesClosedOnceAndKeepsTheFile() {
        QFETCH(bool, byButton);
        const QByteArray before = fileBytes();
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        // The spy counts Closed emissions, which must be exactly one whichever way the dialog
        // closes.
        QSignalSpy closed(&dialog, &frmSetting::Closed);
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
        if (byButton)
            QTest::mouseClick(child<QWidget>(&dialog, "cmdClose"), Qt::LeftButton);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(closed.count(), 1);
        // Closing without a save leaves the file and the record as they were, Operator included.
        QCOMPARE(fileBytes(), before);
        QCOMPARE(settings().Operator, QStringLiteral("Operator"));
    }

    // The defaults, the loader and the dialog all follow the key table: each
    // key is written by the defaults, a value in the file reaches the record's
    // field and the dialog's control, and "Simpan" writes it back; every
    // input of the dialog belongs to a key.
    void everyKeyOfTheTableReachesDefaultsLoaderAndDialog() {
        QStringList controls;
        // Walks every entry of SettingKeys. Keys without a default text are optional and only
        // checked for loading.
        for (const SettingKey& key : SettingKeys) {
            const QString name = QString::fromLatin1(key.name);
            if (!key.defaultText) {
                // An optional key: never written by the defaults, loaded when there.
                QCOMPARE(ReadINI(SettingSection, name, m_settings.file()), QStringLiteral("Error"));
                QVERIFY(WriteINI(SettingSection, name, QStringLiteral("x1"), m_settings.file()));
                QVERIFY(m_settings.reload().isEmpty());
                QCOMPARE(settingText(settings(), key), QStringLiteral("x1"));
                continue;
            }
            QCOMPARE(ReadINI(SettingSection, name, m_settings.file()),
                     QString::fromUtf8(key.defaultText));
            // Check boxes and radio pairs hold 0 or 1, and the sample is the opposite of the
            // default so the change shows. For example, CommMode's default "1" gives the sample
            // "0". Text keys get "Xy 1" and numbers get 7.
            const bool flag =
                key.control == SettingControl::CheckBox || key.control == SettingControl::RadioPair;
            const QString sample = isTextSetting(key) ? QStringLiteral("Xy 1")
                                   : flag ? (QLatin1String(key.defaultText) == QLatin1String("1")
                                                 ? QStringLiteral("0")
                                                 : QStringLiteral("1"))
                                          : QStringLiteral("7");
            QVERIFY(WriteINI(SettingSection, name, sample, m_settings.file()));
            QVERIFY(m_settings.reload().isEmpty());
            QCOMPARE(settingText(settings(), key), sample);

            const QString control = QString::fromLatin1(key.controlName);
            controls << control;
            frmSetting dialog(&m_settings, nullptr, TestDatabase());
            dialog.show();
            // The control opened after reload must show the sample: checked for "1", the same text
            // in a box, or the radio id equal to the value.
            switch (key.control) {
            case SettingControl::CheckBox:
                QCOMPARE(dialog.findChild<QCheckBox*>(control)->isChecked(), sample == "1");
                break;
            case SettingControl::NumberBox:
            case SettingControl::TextBox:
                QCOMPARE(dialog.findChild<QLineEdit*>(control)->text(), sample);
                break;
            case SettingControl::RadioPair:
                QCOMPARE(dialog.findChild<QButtonGroup*>(control)->checkedId(), sample.toInt());
                break;
            // A key with a default must have a control; a None control fails the test here.
            case SettingControl::None:
                QFAIL(qPrintable(name + QStringLiteral(" has a default but no control")));
            }
            // Written as the operator sets it: the file back at its default,
            // the dialog opened again, the sample put into the control.
            QVERIFY(WriteINI(SettingSection, name, QString::fromUtf8(key.defaultText),
                             m_settings.file()));
            // Reopening after the file went back to its default loads the default into the
            // control. Putting the sample in is then a change by the operator, which a save writes
            // rather than keeping the file's value.
            dialog.close();
            dialog.show();
            switch (key.control) {
            case SettingControl::CheckBox:
                dialog.findChild<QCheckBox*>(control)->setChecked(sample == "1");
                break;
            case SettingControl::NumberBox:
            case SettingControl::TextBox:
                dialog.findChild<QLineEdit*>(control)->setText(sample);
                break;
            case SettingControl::RadioPair:
                dialog.findChild<QButtonGroup*>(control)->button(sample.toInt())->click();
                break;
            case SettingControl::None:
                break;
            }
            QVERIFY(dialog.cmdSave_Click());
            QCOMPARE(ReadINI(SettingSection, name, m_settings.file()), sample);
        }
        // Every line edit, check box and button group of the dialog must be the control of some
        // key with a default; one that no key names fails with its object name.
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        for (const QObject* input : dialog.findChildren<QLineEdit*>())
            QVERIFY2(controls.contains(input->objectName()), qPrintable(input->objectName()));
        for (const QObject* input : dialog.findChildren<QCheckBox*>())
            QVERIFY2(controls.contains(input->objectName()), qPrintable(input->objectName()));
        for (const QObject* input : dialog.findChildren<QButtonGroup*>())
            QVERIFY2(controls.contains(input->objectName()), qPrintable(input->objectName()));
    }

    // A Setting.dat made by hand (LF line ends, a header with a blank or a
    // comment, a byte-order mark): a save lands in the section the program
    // reads, and the next start uses it; extra keys and sections stay.
    void savedOperatorIsInForceAfterRestart_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF only") << QByteArray("[Setting]") << QByteArray("\n");
        QTest::newRow("header with a blank") << QByteArray("[Setting] ") << QByteArray("\r\n");
        QTest::newRow("header with a comment") << QByteArray("[Setting] ;main") << QByteArray("\n");
        // The byte-order mark and the lower-case "[setting]" must still be taken as the section
        // the program reads.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF[setting]") << QByteArray("\r\n");
    }
    void savedOperatorIsInForceAfterRestart() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, lineEnd);
        QTemporaryDir folder;
        m_settings.setFile(folder.filePath(QStringLiteral("Setting.dat")));
        // Besides the usual keys, the file has a CommDevice key and a [Database] section, neither
        // of which the dialog writes.
        QByteArray file = header + lineEnd;
        for (const char* line :
             {"DecDigit=0", "Satuan=kg", "PrintTo=0", "WeighSource=0", "Setting=9600,N,8,1",
              "PrintTicketWhenSaved=0", "Operator=Ani", "CommPort=0", "CommMode=1",
              "CommDevice=/dev/ttyUSB0", "", "[Database]", "Name=timbang"})
            file += QByteArray(line) + lineEnd;
        writeFile(file);
        QVERIFY(m_settings.reload().isEmpty());
        QCOMPARE(settings().Operator, QStringLiteral("Ani"));
        {
            frmSetting dialog(&m_settings, nullptr, TestDatabase());
            dialog.show();
            child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
            QVERIFY(dialog.cmdSave_Click());
            QVERIFY(MessageBox::shown().isEmpty());
            QCOMPARE(settings().Operator, QStringLiteral("Budi"));
        }
        const QByteArray after = fileBytes();
        // Only the Operator line changes. Header, line ends, mark, extra key and extra section are
        // written back as they were.
        QCOMPARE(after, QByteArray(file).replace("Operator=Ani", "Operator=Budi"));

        TestWindow restarted(folder.path());
        QCOMPARE(restarted.settings()->record().Operator, QStringLiteral("Budi"));
        QCOMPARE(restarted.settings()->record().CommDevice, QStringLiteral("/dev/ttyUSB0"));
        // "etting]" matches both "[Setting]" and "[setting]". A count of 1 shows the save added no
        // second section.
        QCOMPARE(after.count("etting]"), 1);
        QCOMPARE(ReadINI(QStringLiteral("Database"), QStringLiteral("Name"), m_settings.file()),
                 QStringLiteral("timbang"));
    }

    // A Setting.dat in the Windows code page reads, shows and saves in it; a
    // character it cannot hold is refused with a message.
    void windows1252FileRoundTrip() {
        // The bytes for "°" and "é" are single bytes that are not valid UTF-8, so the file is read
        // in the Windows code page.
        writeFile("[Setting]\r\nDecDigit=0\r\nSatuan=\xB0"
                  "C\r\nPrintTo=0\r\nWeighSource=1\r\n"
                  "Setting=9600,N,8,1\r\nPrintTicketWhenSaved=1\r\nOperator=Jos\xE9\r\n"
                  "CommPort=0\r\nCommMode=1\r\n");
        const QByteArray before = fileBytes();
        QVERIFY(m_settings.reload().isEmpty());
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "txtOperator")->text(), QString::fromUtf8("José"));
        QCOMPARE(child<QLineEdit>(&dialog, "txtSatuan")->text(), QString::fromUtf8("°C"));
        QVERIFY(dialog.cmdSave_Click());
        // Saving without changes writes the file back byte for byte.
        QCOMPARE(fileBytes(), before);

        child<QLineEdit>(&dialog, "txtOperator")->setText(QString::fromUtf8("Zoë"));
        QVERIFY(dialog.cmdSave_Click());
        // "ë" is written as one byte in the same code page, and nothing else in the file moves.
        QCOMPARE(fileBytes(), QByteArray(before).replace("Jos\xE9", "Zo\xEB"));
        QCOMPARE(settings().Operator, QString::fromUtf8("Zoë"));

        const QByteArray saved = fileBytes();
        // "³" exists in Windows-1252 but "Ā" does not, so the save is refused. The message names
        // the field, the code page and the character.
        child<QLineEdit>(&dialog, "txtSatuan")->setText(QString::fromUtf8("m³ Ā"));
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), saved);
        QCOMPARE(MessageBox::shown().size(), 1);
        const QString text = MessageBox::shown().first().text;
        QVERIFY2(text.contains(QStringLiteral("Satuan")) &&
                     text.contains(QStringLiteral("Windows-1252")) && text.contains(QChar(0x0100)),
                 qPrintable(text));
    }

    void utf8FileRoundTrip() {
        // The two-byte UTF-8 "é" makes the file read as UTF-8, so the save may then write
        // characters outside Windows-1252.
        writeFile(QByteArray(fileBytes()).replace("Operator=Operator", "Operator=Jos\xC3\xA9"));
        const QByteArray before = fileBytes();
        QVERIFY(m_settings.reload().isEmpty());
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "txtOperator")->text(), QString::fromUtf8("José"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), before);
        child<QLineEdit>(&dialog, "txtSatuan")->setText(QString::fromUtf8("m³ Ā"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(ReadINI(SettingSection, QStringLiteral("Satuan"), m_settings.file()),
                 QString::fromUtf8("m³ Ā"));
        // The new value is written as UTF-8 bytes and keeps the file's CRLF line end.
        QVERIFY(fileBytes().contains("Satuan=m\xC2\xB3 \xC4\x80\r\n"));
    }

    // A value that does not read back as typed is reported with the file's
    // name, never shown as saved: in a Windows-1252 file whose only other
    // non-ASCII bytes are replaced, "Ã©" becomes the UTF-8 bytes of "é".
    void valueThatDidNotLandIsReported() {
        writeFile(QByteArray(fileBytes()).replace("Operator=Operator", "Operator=Jos\xE9"));
        QVERIFY(m_settings.reload().isEmpty());
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        child<QLineEdit>(&dialog, "txtOperator")->setText(QString::fromUtf8("Ã©"));
        // The save fails because the value read back is not what was typed. The record is still
        // reloaded from what the file now holds.
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.icon, MessageBox::Icon::Critical);
        // The message names the key and the file's path with native separators.
        QVERIFY2(box.text.contains(QStringLiteral("Operator")) &&
                     box.text.contains(QDir::toNativeSeparators(m_settings.file())),
                 qPrintable(box.text));
        // The settings in use are what the file holds.
        QCOMPARE(settings().Operator, QString::fromUtf8("é"));
    }

    // Text that arrives without a typed key (a paste, a drop, an input
    // method) is taken only when it is digits.
    void portBoxRefusesPastedAndDroppedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Text that arrives in one piece is refused whole if any character is not a digit ("2x"
        // shows nothing). A longer run of digits is cut to two: "123" becomes "12".
        QTest::newRow("digits") << "17"
                                << "17";
        QTest::newRow("letter") << "a"
                                << "";
        QTest::newRow("digit and letter") << "2x"
                                          << "";
        QTest::newRow("sign") << "-"
                              << "";
        QTest::newRow("third digit") << "123"
                                     << "12";
    }
    void portBoxRefusesPastedAndDroppedText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        auto* port = child<QLineEdit>(&dialog, "txtCommPort");
        port->setFocus();

        port->clear();
        QGuiApplication::clipboard()->setText(text);
        // Shift+Insert pastes the clipboard into the focused box.
        QTest::keyClick(port, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(port->text(), shown);

        port->clear();
        // An input method commit is a second route for text that comes without a key press.
        QInputMethodEvent method(QString(), {});
        method.setCommitString(text);
        QCoreApplication::sendEvent(port, &method);
        QCOMPARE(port->text(), shown);

        // Nothing is dropped into the box.
        port->clear();
        QMimeData data;
        data.setText(text);
        // A drop at the box's centre must leave it empty even when the text is all digits.
        QDropEvent drop(QPointF(port->width() / 2, port->height() / 2), Qt::CopyAction, &data,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &drop);
        QCOMPARE(port->text(), QString());
    }

    // Setting.dat edited by hand while the dialog is open: a key the operator
    // leaves as shown keeps the file's value; a key the operator changed is
    // written. The box of a key kept from the file shows it after the save.
    void saveKeepsHandEdits_data() {
        QTest::addColumn<QString>("typed");  // into the port box; null: left alone
        QTest::addColumn<QString>("byHand"); // CommPort written into the file; null: none
        QTest::addColumn<QString>("stored");
        // A hand edit alone keeps the file's 9, and a dialog change alone writes 3. With both, the
        // dialog wins. Typing back the shown "0" counts as no change, so the file's 9 stays.
        QTest::newRow("edited by hand") << QString() << "9"
                                        << "9";
        QTest::newRow("changed in the dialog") << "3" << QString() << "3";
        QTest::newRow("both: the dialog's change") << "3"
                                                   << "9"
                                                   << "3";
        QTest::newRow("typed back as shown") << "0"
                                             << "9"
                                             << "9";
    }
    void saveKeepsHandEdits() {
        QFETCH(QString, typed);
        QFETCH(QString, byHand);
        QFETCH(QString, stored);
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        // The hand edit comes after show(), which has already loaded the file into the dialog.
        if (!byHand.isNull())
            QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("CommPort"), byHand,
                             m_settings.file()));
        if (!typed.isNull())
            child<QLineEdit>(&dialog, "txtCommPort")->setText(typed);
        // The operator change gives the save something to write in every row.
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(ReadINI(QStringLiteral("Setting"), QStringLiteral("CommPort"), m_settings.file()),
                 stored);
        QCOMPARE(ReadINI(QStringLiteral("Setting"), QStringLiteral("Operator"), m_settings.file()),
                 QStringLiteral("Budi"));
        QCOMPARE(QString::number(settings().CommPort), stored);
        QCOMPARE(child<QLineEdit>(&dialog, "txtCommPort")->text(), stored);
        // A second save measures against the file as the first one left it.
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("Satuan"), QStringLiteral("ton"),
                         m_settings.file()));
        // Satuan was edited by hand and left alone in the dialog, so the save keeps "ton".
        // CommPort, now the value on file, stays as stored.
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(settings().Satuan, QStringLiteral("ton"));
        QCOMPARE(QString::number(settings().CommPort), stored);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // A hand edit made while the dialog was closed shows when it opens.
    void opensWithTheFileAsItIsNow() {
        // show() loads the file, and the edit made after close() must appear on the next show().
        frmSetting dialog(&m_settings, nullptr, TestDatabase());
        dialog.show();
        dialog.close();
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("Satuan"), QStringLiteral("ton"),
                         m_settings.file()));
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "txtSatuan")->text(), QStringLiteral("ton"));
        QCOMPARE(settings().Satuan, QStringLiteral("ton"));
    }

    // The main window opens centred on the screen.
    void mainWindowOpensCentred() {
        QTemporaryDir folder;
        TestWindow window(folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->availableGeometry();
        // Centred up to the platform's window frame, placed before it was known.
        const QPoint off = window.frameGeometry().center() - screen.center();
        // The frame size is the outer size minus the client size. For a frame 2 wide and 30 high,
        // the centre may be off by at most 2 across and 16 down.
        const QSize frame = window.frameGeometry().size() - window.size();
        QVERIFY2(qAbs(off.x()) <= frame.width() / 2 + 1 && qAbs(off.y()) <= frame.height() / 2 + 1,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }

    // A save tells the main window at once: the unit beside the weight follows.
    void saveUpdatesTheMainWindow() {
        QTemporaryDir folder;
        TestWindow window(folder.path());
        // The dialog gets the window's own settings and database with the window as parent, so a
        // save reaches the window.
        frmSetting dialog(window.settings(), &window, window.stationDatabase());
        dialog.show();
        child<QLineEdit>(&dialog, "txtSatuan")->setText(QStringLiteral("ton"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblUnit"))->text(),
                 QStringLiteral("ton"));
        // The weight, 0 in a new station, is shown with the new unit.
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblWeight"))->text(),
                 QStringLiteral("0 ton"));
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
