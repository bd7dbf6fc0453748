#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <iterator>
#include <limits>
#include <variant>

// Where the weight comes from (WeighSource).
enum class WeighSourceCode : qint32 {
    Keyboard = 0,  // typed; the settings dialog's "Keyboard"
    Indicator = 1, // taken from the indicator; the settings dialog's "Indikator"
    // Only in a file edited by hand: always typed, the weight box is a tab
    // stop, and taking the weight never waits for a stable reading.
    HandTyped = 2,
};

// Where the ticket goes after a save (PrintTo).
enum class PrintToCode : quint8 {
    Printer = 0, // the settings dialog's "Printer"
    Screen = 1,  // the settings dialog's "Layar"
};

// The settings record, filled from Setting.dat by LoadSettings.
struct AppSettingsRecord {
    bool CommMode = false;
    quint8 CommPort = 0;
    QString Operator;
    quint8 PrintTicketWhenSaved = 0;
    QString Setting;
    WeighSourceCode WeighSource = WeighSourceCode::Keyboard;
    PrintToCode PrintTo = PrintToCode::Printer;
    quint8 DecDigit = 0;
    QString Satuan;
    QString SettingsFile;
    // Optional: a serial device path that overrides the port number (a USB
    // adapter, a pseudo-terminal). Never written by the defaults.
    QString CommDevice;
    // Optional: the layout of the indicator's frames (A12E when absent).
    // Never written by the defaults.
    QString FrameFormat;
    // Optional: the station's name in the ledger (the host name when absent).
    // Never written by the defaults.
    QString Station;
    // Optional: the company named on tickets and reports (DefaultCompany when
    // absent). Never written by the defaults.
    QString Company;
};

// The section that holds the settings.
inline const QString SettingSection = QStringLiteral("Setting");

// --- The keys of Setting.dat -----------------------------------------------

// The record's field that holds a key.
using SettingField = std::variant<bool AppSettingsRecord::*, quint8 AppSettingsRecord::*,
                                  WeighSourceCode AppSettingsRecord::*,
                                  PrintToCode AppSettingsRecord::*, QString AppSettingsRecord::*>;

// How the settings dialog shows a key.
enum class SettingControl {
    None,      // not in the dialog
    CheckBox,  // ticked for any value but 0; stored as 1 or 0
    NumberBox, // the number; stored as the number at the start of the text
    TextBox,   // the text; stored without blanks around it
    RadioPair, // the button whose index equals the value; stored as that index
};

struct SettingKey {
    const char* name;   // the key in Setting.dat, as the program writes it
    SettingField field; // where the record holds it
    qint64 minimum;     // range of a number (rounded half to even)
    qint64 maximum;
    const char* defaultText; // written by WriteDefaultSettings; nullptr: optional key
    SettingControl control;
    const char* controlName; // the dialog's control (a radio pair: its button group)
    const char* caption;     // what the dialog's messages call it
};

namespace SettingRange {
constexpr qint64 ByteMin = 0;
constexpr qint64 ByteMax = 255;
constexpr qint64 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();
} // namespace SettingRange

// Every key, in the order in which the defaults and the settings dialog write
// them (a key new to the section goes first in it, so the default file lists
// them in reverse). The optional keys come last.
inline const SettingKey SettingKeys[] = {
    {"CommMode", &AppSettingsRecord::CommMode, 0, 0, "1", SettingControl::CheckBox, "chkCommMode",
     "Mode komukasi Continous"},
    {"CommPort", &AppSettingsRecord::CommPort, SettingRange::ByteMin, SettingRange::ByteMax, "0",
     SettingControl::NumberBox, "txtCommPort", "Comm Port"},
    {"Operator", &AppSettingsRecord::Operator, 0, 0, "Operator", SettingControl::TextBox,
     "txtOperator", "Operator"},
    {"PrintTicketWhenSaved", &AppSettingsRecord::PrintTicketWhenSaved, SettingRange::ByteMin,
     SettingRange::ByteMax, "1", SettingControl::CheckBox, "chkPrintAfterSave",
     "Cetak tiket setalah transaksi"},
    {"Setting", &AppSettingsRecord::Setting, 0, 0, "9600,N,8,1", SettingControl::TextBox,
     "txtSetting", "Setting (BR,P,DB,SE)"},
    {"WeighSource", &AppSettingsRecord::WeighSource, SettingRange::Int32Min, SettingRange::Int32Max,
     "1", SettingControl::RadioPair, "optWeightsource", "Sumber Berat"},
    {"PrintTo", &AppSettingsRecord::PrintTo, SettingRange::ByteMin, SettingRange::ByteMax, "0",
     SettingControl::RadioPair, "optPrintTo", "Cetak ke"},
    {"Satuan", &AppSettingsRecord::Satuan, 0, 0, "kg", SettingControl::TextBox, "txtSatuan",
     "Satuan"},
    {"DecDigit", &AppSettingsRecord::DecDigit, SettingRange::ByteMin, SettingRange::ByteMax, "0",
     SettingControl::NumberBox, "txtDecDigit", "Jumlah Desimal"},
    {"CommDevice", &AppSettingsRecord::CommDevice, 0, 0, nullptr, SettingControl::None, nullptr,
     nullptr},
    {"FrameFormat", &AppSettingsRecord::FrameFormat, 0, 0, nullptr, SettingControl::None, nullptr,
     nullptr},
    {"Station", &AppSettingsRecord::Station, 0, 0, nullptr, SettingControl::None, nullptr, nullptr},
    {"Company", &AppSettingsRecord::Company, 0, 0, nullptr, SettingControl::None, nullptr, nullptr},
};

// The station's name in the ledger: its Station setting, else the machine's
// host name.
QString StationName(const AppSettingsRecord& record);

// The company a station's tickets and reports name when Company is not set.
inline const QString DefaultCompany = QStringLiteral("Lumora");
// The company on tickets and reports: its Company setting, else DefaultCompany.
QString CompanyName(const AppSettingsRecord& record);

// Whether the key holds text (otherwise a number or a flag).
bool isTextSetting(const SettingKey& key);
// The record's value of a key as Setting.dat writes it ("1"/"0" for a flag).
QString settingText(const AppSettingsRecord& record, const SettingKey& key);
// The record's value of a numeric key (a flag gives 1 or 0).
qint64 settingNumber(const AppSettingsRecord& record, const SettingKey& key);
// Puts a text read from Setting.dat into the record's field: a text as it is,
// a flag true for any number but 0, a number rounded half to even. False (the
// field left alone) when the number lies outside the key's range.
bool setSetting(AppSettingsRecord* record, const SettingKey& key, const QString& text);
// The key's range as the operator reads it in a message.
QString settingRangeText(const SettingKey& key);
// The key of that name (exact), or nullptr.
const SettingKey* findSettingKey(const QString& name);

// --- Reading and writing the file --------------------------------------------

// Writes the default settings into the file; the error WriteINIKeys gives when
// the file cannot be written.
Result<> WriteDefaultSettings(const QString& file);

// Reads the settings of record->SettingsFile into the record. A number outside
// its field's range is not taken: the field gets its default and the returned
// list holds one message for each such key (empty when all is well).
QStringList LoadSettings(AppSettingsRecord* record);
// The same from the file's bytes as read a moment ago (fileText); the file is
// only looked at again to explain a problem.
QStringList LoadSettings(AppSettingsRecord* record, const QByteArray& fileText);

// --- The settings in use -----------------------------------------------------

// The settings record the program's windows and its report printer read. The
// main window fills it at start-up; a save of the settings dialog reloads it,
// and changed() tells every reader. Setting.dat may also be edited by hand
// while the program runs: reloadIfChanged() takes such an edit in.
class Settings : public QObject {
    Q_OBJECT
public:
    explicit Settings(QObject* parent = nullptr);

    const AppSettingsRecord& record() const { return m_record; }
    const QString& file() const { return m_record.SettingsFile; }
    void setFile(const QString& file);

    // Reads the file into the record and announces the change. Returns the
    // problems LoadSettings found.
    QStringList reload();
    // Reads the file again when its bytes differ from those last read into
    // the record (a hand edit, another program's write). A file that is gone
    // or cannot be read leaves the record as it is. True when the record was
    // reloaded; *problems then gets what LoadSettings found.
    bool reloadIfChanged(QStringList* problems = nullptr);
    // The bytes of the file the record was last read from (empty before the
    // first read).
    const QByteArray& loadedText() const { return m_loadedText; }
    // Replaces the record (its file stays) and announces the change.
    void setRecord(const AppSettingsRecord& record);
    // Changes fields of the record through change(AppSettingsRecord&) and
    // announces the change.
    template <typename Change> void update(Change change) {
        AppSettingsRecord changed = m_record;
        change(changed);
        setRecord(changed);
    }

signals:
    void changed();

private:
    QStringList load(const QByteArray& text);

    AppSettingsRecord m_record;
    // The record has been read from the file: later differences are changes
    // (logged), and a hand edit is told apart by the file's text.
    bool m_loaded = false;
    QByteArray m_loadedText;
};
