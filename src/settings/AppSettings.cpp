#include "AppSettings.h"

#include "IniFile.h"
#include "LocaleText.h"

#include <limits>

AppSettingsRecord AppSettings;

namespace {

struct Default {
    const char* key;
    const char* value;
};

// In the order in which they are first written.
constexpr Default Defaults[] = {
    {"CommMode", "1"},         {"CommPort", "0"},
    {"Operator", "Operator"},  {"PrintTicketWhenSaved", "1"},
    {"Setting", "9600,N,8,1"}, {"WeighSource", "1"},
    {"PrintTo", "0"},          {"Satuan", "kg"},
    {"DecDigit", "0"},
};

QString outOfRange(const QString& key, const QString& text, const QString& range,
                   const QString& fallback) {
    return QStringLiteral("Nilai %1 \"%2\" di Setting.dat di luar batas (%3); dipakai %4.")
        .arg(key, text, range, fallback);
}

} // namespace

bool WriteDefaultSettings(QString* error) {
    // One replacement of the file: a crash during the first start leaves no
    // file (so the next start writes the defaults again), never a part of them.
    QList<QPair<QString, QString>> keys;
    for (const Default& d : Defaults)
        keys.append({QString::fromLatin1(d.key), QString::fromLatin1(d.value)});
    return WriteINIKeys(SettingSection, keys, AppSettings.SettingsFile, error);
}

bool settingsByte(const QString& text, quint8* out) {
    const double number = LocaleText::roundHalfEven(LocaleText::leadingNumber(text));
    if (number < 0 || number > 255)
        return false;
    *out = quint8(number);
    return true;
}

bool settingsInt32(const QString& text, qint32* out) {
    const double number = LocaleText::roundHalfEven(LocaleText::leadingNumber(text));
    if (number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return false;
    *out = qint32(number);
    return true;
}

QStringList LoadSettings() {
    QStringList problems;
    const QString file = AppSettings.SettingsFile;
    auto read = [&](const char* key) {
        return ReadINI(SettingSection, QString::fromLatin1(key), file);
    };
    auto byteField = [&](const char* key, quint8 fallback) {
        const QString text = read(key);
        quint8 value = 0;
        if (settingsByte(text, &value))
            return value;
        problems << outOfRange(QString::fromLatin1(key), text, QStringLiteral("0 sampai 255"),
                               QString::number(fallback));
        return fallback;
    };

    AppSettings.CommMode = LocaleText::leadingNumber(read("CommMode")) != 0;
    AppSettings.CommPort = byteField("CommPort", 0);
    AppSettings.Operator = read("Operator");
    AppSettings.PrintTicketWhenSaved = byteField("PrintTicketWhenSaved", 1);
    AppSettings.Setting = read("Setting");
    {
        const QString text = read("WeighSource");
        qint32 value = 1;
        if (!settingsInt32(text, &value)) {
            problems << outOfRange(QStringLiteral("WeighSource"), text,
                                   QStringLiteral("bilangan bulat 32-bit"), QStringLiteral("1"));
            value = 1;
        }
        AppSettings.WeighSource = value;
    }
    AppSettings.PrintTo = byteField("PrintTo", 0);
    AppSettings.DecDigit = byteField("DecDigit", 0);
    AppSettings.Satuan = read("Satuan");

    const QString device = read("CommDevice");
    AppSettings.CommDevice = device == QLatin1String("Error") ? QString() : device;
    return problems;
}
