#pragma once

#include "db/StationDatabase.h"
#include "settings/SettingsEditor.h"
#include "widgets/ChildWindow.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class Settings;
struct AppSettingsRecord;
struct SettingKey;

// The settings dialog: shows the settings in use, writes them into
// Setting.dat and has the settings reload from the file. A hand edit of the
// file is honoured: the dialog shows the file as it is when it opens, and its
// save leaves alone every key that the operator did not change but that was
// edited in the file while the dialog was open.
class frmSetting : public ChildWindow {
    Q_OBJECT
public:
    // database: the station's.
    explicit frmSetting(Settings* settings, QWidget* parent, const StationDatabase& database);

    // Shows the settings in use in the controls, and takes them as what the
    // operator starts from.
    void FillSettings();
    // Writes the settings and reloads them. Returns false when a value was
    // refused, the file could not be written or a value did not read back as
    // written (the operator has been told why).
    bool cmdSave_Click();
    void cmdClose_Click();

    // Key filter of the port box: true drops the key.
    static bool txtCommPort_KeyPress(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Controls, named as their objectName.
    QGroupBox* frameSetting = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* frameWeighSource = nullptr;
    QRadioButton* optWeightsource[2] = {nullptr, nullptr};
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtCommPort = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtSetting = nullptr;
    QCheckBox* chkCommMode = nullptr;
    QCheckBox* chkPrintAfterSave = nullptr;
    QLabel* Label5 = nullptr;
    QWidget* GroupBox2 = nullptr;
    QRadioButton* optPrintTo[2] = {nullptr, nullptr};
    QLabel* Label4 = nullptr;
    QLineEdit* txtOperator = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtDecDigit = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* txtSatuan = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

    // The number of settings changes the ledger holds, shown on cmdSave.
    void showRecordedChanges();
    void CreateControls();
    // Shows one key's value of the record in its control.
    void FillKey(const SettingKey& key, const AppSettingsRecord& record);
    // The value the key's control holds now, as the file would store it; a
    // radio pair with neither button picked gives the stored value.
    QString ControlValue(const SettingKey& key, qint64 stored) const;
    // Takes the controls and the file as they are now as what later changes
    // are measured against.
    void TakeBaseline();

    Settings* m_settings = nullptr;
    QButtonGroup* m_weighSourceGroup = nullptr;
    QButtonGroup* m_printToGroup = nullptr;
    StationDatabase m_database;
    // The save itself: merge with hand edits, checks, write, read-back, record.
    SettingsEditor m_editor;
};
