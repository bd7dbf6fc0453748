#pragma once

#include <QString>
#include <QStringList>

// The process-wide settings record, filled from Setting.dat by LoadSettings.
struct AppSettingsRecord {
    bool CommMode = false;
    quint8 CommPort = 0;
    QString Operator;
    quint8 PrintTicketWhenSaved = 0;
    QString Setting;
    qint32 WeighSource = 0;
    quint8 PrintTo = 0;
    quint8 DecDigit = 0;
    QString Satuan;
    QString SettingsFile;
    // Optional: a serial device path that overrides the port number (a USB
    // adapter, a pseudo-terminal). Never written by the defaults.
    QString CommDevice;
    // Optional: the layout of the indicator's frames (A12E when absent).
    // Never written by the defaults.
    QString FrameFormat;
};

extern AppSettingsRecord AppSettings;

// The section that holds the nine settings.
inline const QString SettingSection = QStringLiteral("Setting");

// The station's name in the ledger: the optional key Station of [Setting]
// (never written by the defaults), else the machine's host name.
QString StationName(const QString& settingsFile);

// Writes the nine default settings into SettingsFile. Returns false (with the
// reason) when the file cannot be written.
bool WriteDefaultSettings(QString* error = nullptr);

// Reads the nine settings of SettingsFile into AppSettings. A number outside
// its field's range is not taken: the field gets its default and the returned
// list holds one message for each such key (empty when all is well).
QStringList LoadSettings();

// The unsigned 8-bit conversion of a settings text: the leading number rounded
// half to even; false when it lies outside 0..255.
bool settingsByte(const QString& text, quint8* out);
// The signed 32-bit conversion, likewise.
bool settingsInt32(const QString& text, qint32* out);
