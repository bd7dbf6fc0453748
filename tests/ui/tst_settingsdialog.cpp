/*
 * Drives the settings dialog as a user would and checks what it writes to the settings file and
 * what it leaves in the global AppSettings. Before each test, init writes a fresh default file in
 * a temporary folder and turns on MessageBox's test mode, so message boxes can be read back
 * through shown(). The tests cover the controls' starting state and how typed text is converted or
 * refused on save. They also check the exact bytes written, stored values that no radio button
 * matches, a failing write, the port box's key filter and the two ways of closing.
 */
#include "AppSettings.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "frmSetting.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class SettingsDialogTest : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole run; init deletes and rewrites the file in it before each test.
    QTemporaryDir m_dir;

    // Returns empty bytes when the file cannot be opened, so a missing file compares equal to an
    // empty one.
    QByteArray fileBytes() const {
        QFile file(AppSettings.SettingsFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Finds a control by object name and stops the whole run with qFatal if it is missing, instead
    // of letting the test go on with a null pointer.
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
        // Resets the global record so that nothing from an earlier test, such as a different
        // SettingsFile, carries over.
        AppSettings = AppSettingsRecord();
        AppSettings.SettingsFile = m_dir.filePath(QStringLiteral("Setting.dat"));
        // With the file removed, WriteDefaultSettings starts from no file, and LoadSettings must
        // then report nothing, so every test opens the dialog on the defaults.
        QFile::remove(AppSettings.SettingsFile);
        QVERIFY(WriteDefaultSettings());
        QVERIFY(LoadSettings().isEmpty());
    }

    void opensWithTheDefaults() {
        frmSetting dialog;
        dialog.show();
        // The defaults as the dialog shows them: weight source on the second radio, port 0, line
        // settings 9600,N,8,1, both boxes checked, printing to the first choice, no decimals and
        // kg as the unit.
        QVERIFY(child<QRadioButton>(&dialog, "optWeightsource1")->isChecked());
        QVERIFY(!child<QRadioButton>(&dialog, "optWeightsource0")->isChecked());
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
        // Number boxes store a number taken from the text, as the rows show: "2abc" gives 2,
        // letters alone or nothing give 0, "05" gives 5 and "-0" gives 0, while 2.5 is stored as
        // typed. Text boxes lose surrounding blanks and may be empty.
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
        frmSetting dialog;
        dialog.show();
        auto* edit = child<QLineEdit>(&dialog, box.toLatin1().constData());
        edit->setText(typed);
        // Calling the slot directly returns whether the save succeeded, and ReadINI then reads the
        // stored text itself rather than the parsed AppSettings.
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(ReadINI(QStringLiteral("Setting"), key, AppSettings.SettingsFile), stored);
        // The box keeps the text as typed; the dialog stays open and says nothing.
        QCOMPARE(edit->text(), typed);
        QVERIFY(dialog.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    void saveWritesTheExactFileAndReloads() {
        frmSetting dialog;
        dialog.show();
        child<QRadioButton>(&dialog, "optWeightsource0")->click();
        child<QLineEdit>(&dialog, "txtCommPort")->setText(QStringLiteral("3"));
        child<QCheckBox>(&dialog, "chkCommMode")->setChecked(false);
        child<QRadioButton>(&dialog, "optPrintTo1")->click();
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral(" Budi "));
        child<QLineEdit>(&dialog, "txtDecDigit")->setText(QStringLiteral("02"));
        // Clicks the button itself, so saving is also reached through the button's connection.
        QTest::mouseClick(child<QWidget>(&dialog, "cmdSave"), Qt::LeftButton);
        // The whole file is rewritten in this key order with CRLF line ends. "02" is stored as 2
        // and " Budi " as Budi, while the unit and line settings keep their defaults.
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
        // After the save, the global record holds the new values, so saving also reloads.
        QCOMPARE(AppSettings.WeighSource, 0);
        QCOMPARE(int(AppSettings.CommPort), 3);
        QCOMPARE(AppSettings.CommMode, false);
        QCOMPARE(int(AppSettings.PrintTo), 1);
        QCOMPARE(AppSettings.Operator, QStringLiteral("Budi"));
        QCOMPARE(int(AppSettings.DecDigit), 2);
        // A second save rewrites the same keys to the same bytes.
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), expected);
    }

    void valueWithoutRadioIsKeptUnlessPicked() {
        // Neither 7 nor 9 matches a radio button in either pair.
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("WeighSource"),
                         QStringLiteral("7"), AppSettings.SettingsFile));
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("PrintTo"), QStringLiteral("9"),
                         AppSettings.SettingsFile));
        QVERIFY(LoadSettings().isEmpty());
        frmSetting dialog;
        dialog.show();
        // With no matching value, every radio in both pairs starts unchecked.
        for (const char* name :
             {"optWeightsource0", "optWeightsource1", "optPrintTo0", "optPrintTo1"})
            QVERIFY2(!child<QRadioButton>(&dialog, name)->isChecked(), name);
        // A pair with no radio checked leaves its stored value alone on save.
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(AppSettings.WeighSource, 7);
        QCOMPARE(int(AppSettings.PrintTo), 9);
        // Picking a radio replaces only the value of its own pair, so WeighSource stays 7.
        child<QRadioButton>(&dialog, "optPrintTo1")->click();
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(AppSettings.WeighSource, 7);
        QCOMPARE(int(AppSettings.PrintTo), 1);
    }

    void longStoredValuesShowWhole() {
        // Written by hand: longer than the boxes let the operator type.
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("CommPort"),
                         QStringLiteral("255"), AppSettings.SettingsFile));
        QVERIFY(WriteINI(QStringLiteral("Setting"), QStringLiteral("Operator"),
                         QStringLiteral("Administrator"), AppSettings.SettingsFile));
        QVERIFY(LoadSettings().isEmpty());
        frmSetting dialog;
        dialog.show();
        // Values longer than the box allows for typing are shown whole and saved back unchanged.
        QCOMPARE(child<QLineEdit>(&dialog, "txtCommPort")->text(), QStringLiteral("255"));
        QCOMPARE(child<QLineEdit>(&dialog, "txtOperator")->text(), QStringLiteral("Administrator"));
        QVERIFY(dialog.cmdSave_Click());
        QCOMPARE(int(AppSettings.CommPort), 255);
        QCOMPARE(AppSettings.Operator, QStringLiteral("Administrator"));
    }

    void refusesWhatCannotBeLoaded_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        // Each case is a value the file could not load back: decimals of 300, -1 or 255.5 (2.5 is
        // accepted), a negative port, a bracket or a line break in text, or 300 characters of line
        // settings. The third column is the label that the warning must name.
        QTest::newRow("decimals 300") << "txtDecDigit"
                                      << "300"
                                      << "Jumlah Desimal";
        QTest::newRow("decimals -1") << "txtDecDigit"
                                     << "-1"
                                     << "Jumlah Desimal";
        QTest::newRow("decimals 255.5") << "txtDecDigit"
                                        << "255.5"
                                        << "Jumlah Desimal";
        // The value is set as pasted text, because the port box's key filter would drop the minus
        // sign.
        QTest::newRow("port pasted -1") << "txtCommPort"
                                        << "-1"
                                        << "Comm Port";
        QTest::newRow("operator with [") << "txtOperator"
                                         << "A[1]"
                                         << "Operator";
        QTest::newRow("unit with a line break") << "txtSatuan"
                                                << "k\ng"
                                                << "Satuan";
        QTest::newRow("line settings too long")
            << "txtSetting" << QString(300, QLatin1Char('9')) << "Setting";
    }
    void refusesWhatCannotBeLoaded() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        const QByteArray before = fileBytes();
        frmSetting dialog;
        dialog.show();
        // A valid change in another box shows that a refused save applies none of the edits: the
        // file and AppSettings.Operator stay as they were.
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
        child<QLineEdit>(&dialog, box.toLatin1().constData())->setText(typed);
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(fileBytes(), before);
        QCOMPARE(AppSettings.Operator, QStringLiteral("Operator"));
        // Exactly one warning, with the exclamation icon, naming the field at fault.
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().first().text.contains(named),
                 qPrintable(MessageBox::shown().first().text));
        QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Exclamation);
    }

    void writeFailureIsReported() {
        // The settings file's folder is a plain file, so nothing can be written there.
        const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        AppSettings.SettingsFile = blocker + QStringLiteral("/Setting.dat");
        frmSetting dialog;
        dialog.show();
        // A failed write returns false and shows one critical box with the expected phrase. The
        // dialog stays open for another try.
        QVERIFY(!dialog.cmdSave_Click());
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().first();
        QCOMPARE(box.icon, MessageBox::Icon::Critical);
        QVERIFY(box.text.contains(QStringLiteral("tidak dapat disimpan")));
        QVERIFY(dialog.isVisible());
    }

    void portBoxTakesDigitsAndBackspace_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The port box takes only digits, at most two, and backspace removes the last one: "12",
        // then backspace, then "3" leaves "13".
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
        frmSetting dialog;
        dialog.show();
        auto* port = child<QLineEdit>(&dialog, "txtCommPort");
        // Clearing first removes the default 0, so the typed keys alone make up the text.
        port->clear();
        port->setFocus();
        // The keys are plain ASCII, so toLatin1 gives the key for each character.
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
        // Closing through the cmdClose button and through a plain close() must behave the same.
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Tutup") << true;
        QTest::newRow("close box") << false;
    }
    void closingRaisesClosedOnceAndKeepsTheFile() {
        QFETCH(bool, byButton);
        const QByteArray before = fileBytes();
        frmSetting dialog;
        dialog.show();
        // Either way the dialog hides, emits Closed exactly once and saves nothing of the edited
        // operator.
        QSignalSpy closed(&dialog, &frmSetting::Closed);
        child<QLineEdit>(&dialog, "txtOperator")->setText(QStringLiteral("Budi"));
        if (byButton)
            QTest::mouseClick(child<QWidget>(&dialog, "cmdClose"), Qt::LeftButton);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(fileBytes(), before);
        QCOMPARE(AppSettings.Operator, QStringLiteral("Operator"));
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
