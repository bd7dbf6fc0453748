#include "AppSettings.h"

#include "IniFile.h"
#include "LocaleText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <iterator>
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

// What the operator is told about a settings file that lacks some or all of
// the nine keys, or holds values too long to be read whole. A file that is not
// there at all has been reported by whoever failed to write it.
QStringList fileProblems(const QString& file, const QStringList& missing, const QStringList& cut) {
    QStringList problems;
    const QFileInfo info(file);
    if (!info.exists())
        return problems;
    const QString where = QDir::toNativeSeparators(file);
    const QString empty = QStringLiteral("teks \"Error\" dan angka 0");
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("Setting.dat (%1) tidak dapat dibaca: %2. Semua pengaturan "
                                   "memakai nilai kosong (%3). Periksa hak baca berkas itu lalu "
                                   "mulai ulang program.")
                        .arg(where, probe.errorString(), empty);
        return problems;
    }
    if (missing.size() == int(std::size(Defaults))) {
        problems << QStringLiteral("Setting.dat (%1) tidak berisi bagian [Setting] dengan "
                                   "pengaturan program; berkas itu rusak atau bukan milik Brevan. "
                                   "Semua pengaturan memakai nilai kosong (%2). Berkas itu tidak "
                                   "diubah. Pindahkan atau hapus berkas itu lalu mulai ulang "
                                   "program agar dibuat ulang dengan nilai bawaan, atau isi semua "
                                   "pengaturan di jendela Setting lalu simpan.")
                        .arg(where, empty);
    } else if (!missing.isEmpty()) {
        problems << QStringLiteral(
                        "Pengaturan %1 tidak ada di Setting.dat (%2); dipakai nilai "
                        "kosong (%3). Isi pengaturan itu di jendela Setting lalu simpan.")
                        .arg(missing.join(QStringLiteral(", ")), where, empty);
    }
    if (!cut.isEmpty())
        problems << QStringLiteral("Nilai %1 di Setting.dat (%2) lebih dari 254 karakter; hanya "
                                   "254 karakter pertama yang dipakai. Perbaiki nilai itu di "
                                   "jendela Setting lalu simpan.")
                        .arg(cut.join(QStringLiteral(", ")), where);
    return problems;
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
    QStringList missing;
    QStringList cut;
    auto read = [&](const char* key) {
        const IniValue value = ReadINIValue(SettingSection, QString::fromLatin1(key), file);
        if (!value.found)
            missing << QString::fromLatin1(key);
        if (value.cut)
            cut << QString::fromLatin1(key);
        return value.value;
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

    // The optional device key is not one of the nine.
    const IniValue device = ReadINIValue(SettingSection, QStringLiteral("CommDevice"), file);
    AppSettings.CommDevice = device.found ? device.value : QString();
    const IniValue format = ReadINIValue(SettingSection, QStringLiteral("FrameFormat"), file);
    AppSettings.FrameFormat = format.found ? format.value : QString();

    problems << fileProblems(file, missing, cut);
    return problems;
}

QString StationName(const QString& settingsFile) {
    const IniValue station = ReadINIValue(SettingSection, QStringLiteral("Station"), settingsFile);
    const QString name = station.found ? station.value.trimmed() : QString();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}
