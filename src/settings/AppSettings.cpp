/*
 * Reads Setting.dat into an AppSettingsRecord through the SettingKeys table, turning each key's
 * text into its field according to the member pointer's type held in the key's variant, and
 * gathers operator messages for out-of-range, missing, over-long or unreadable values. Defaults
 * for the required keys are written in one file replacement. Settings holds the record in use:
 * each load keeps the bytes it read so reloadIfChanged can tell a hand edit, setFile forgets them
 * when the file changes, and differences after the first load are logged. load and setRecord emit
 * changed(), and a reload that finds new bytes does so through load.
 */
#include "settings/AppSettings.h"

#include "core/EventLog.h"
#include "core/LocaleText.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <optional>
#include <type_traits>

namespace {

// Merges several lambdas into one visitor so std::visit calls the one matching the member
// pointer's type; the generic auto lambda takes every type no more specific lambda matches.
template <typename... F> struct Overloaded : F... { using F::operator()...; };
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

// Only the optional keys have a nullptr default, so a default text marks a key as required.
bool isRequired(const SettingKey& key) {
    return key.defaultText != nullptr;
}

QString outOfRange(const QString& key, const QString& text, const QString& range,
                   const QString& fallback) {
    return QStringLiteral("Nilai %1 \"%2\" di Setting.dat di luar batas (%3); dipakai %4.")
        .arg(key, text, range, fallback);
}

// What the operator is told about a settings file that lacks some or all of
// the keys, or holds values too long to be read whole. A file that is not
// there at all has been reported by whoever failed to write it.
QStringList fileProblems(const QString& file, int required, const QStringList& missing,
                         const QStringList& cut) {
    QStringList problems;
    const QFileInfo info(file);
    // A missing file gives no messages here.
    if (!info.exists())
        return problems;
    const QString where = QDir::toNativeSeparators(file);
    const QString empty = QStringLiteral("teks \"Error\" dan angka 0");
    QFile probe(file);
    // A file that exists but cannot be opened gets this one message; the missing and cut checks
    // are skipped.
    if (!probe.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("Setting.dat (%1) tidak dapat dibaca: %2. Semua pengaturan "
                                   "memakai nilai kosong (%3). Periksa hak baca berkas itu lalu "
                                   "mulai ulang program.")
                        .arg(where, probe.errorString(), empty);
        return problems;
    }
    // When every required key is absent, the file as a whole is reported instead of a list of
    // every key.
    if (missing.size() == required) {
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

bool isTextSetting(const SettingKey& key) {
    return std::holds_alternative<QString AppSettingsRecord::*>(key.field);
}

// A text field gives 0; flags and the two enums go through the generic lambda, so a true flag
// gives 1.
qint64 settingNumber(const AppSettingsRecord& record, const SettingKey& key) {
    return std::visit(Overloaded{
                          [](QString AppSettingsRecord::*) { return qint64(0); },
                          [&](auto AppSettingsRecord::*field) { return qint64(record.*field); },
                      },
                      key.field);
}

QString settingText(const AppSettingsRecord& record, const SettingKey& key) {
    // A text is returned as stored; any other field as its decimal number.
    if (const auto* field = std::get_if<QString AppSettingsRecord::*>(&key.field))
        return record.**field;
    return QString::number(settingNumber(record, key));
}

bool setSetting(AppSettingsRecord* record, const SettingKey& key, const QString& text) {
    return std::visit(Overloaded{
                          [&](QString AppSettingsRecord::*field) {
                              record->*field = text;
                              return true;
                          },
                          [&](bool AppSettingsRecord::*field) {
                              // A flag takes no range check: "2" or "-1" both give true, "0" gives
                              // false.
                              record->*field = LocaleText::leadingNumber(text) != 0;
                              return true;
                          },
                          [&](auto AppSettingsRecord::*field) {
                              using Field = std::remove_reference_t<decltype(record->*field)>;
                              // Rounded half to even first, so "2.5" gives 2 and "3.5" gives 4;
                              // the negated test also rejects a NaN, since both comparisons are
                              // false for it.
                              const double number =
                                  LocaleText::roundHalfEven(LocaleText::leadingNumber(text));
                              if (!(number >= double(key.minimum) && number <= double(key.maximum)))
                                  return false;
                              // The range check keeps the value inside what the field can hold;
                              // going through qint64 lets the enum fields take the number too.
                              record->*field = Field(qint64(number));
                              return true;
                          },
                      },
                      key.field);
}

QString settingRangeText(const SettingKey& key) {
    // The full 32-bit range reads as words rather than two ten-digit numbers.
    if (key.minimum == SettingRange::Int32Min && key.maximum == SettingRange::Int32Max)
        return QStringLiteral("bilangan bulat 32-bit");
    return QStringLiteral("%1 sampai %2").arg(key.minimum).arg(key.maximum);
}

// A linear, case-sensitive search; the pointer points into the static table and stays valid.
const SettingKey* findSettingKey(const QString& name) {
    for (const SettingKey& key : SettingKeys) {
        if (name == QLatin1String(key.name))
            return &key;
    }
    return nullptr;
}

Result<> WriteDefaultSettings(const QString& file) {
    // One replacement of the file: a crash during the first start leaves no
    // file (so the next start writes the defaults again), never a part of them.
    QList<QPair<QString, QString>> keys;
    // Optional keys are left out, so their fallbacks (host name, DefaultCompany and the like)
    // apply until someone adds them.
    for (const SettingKey& key : SettingKeys) {
        if (isRequired(key))
            keys.append({QString::fromLatin1(key.name), QString::fromUtf8(key.defaultText)});
    }
    return WriteINIKeys(SettingSection, keys, file);
}

namespace {

// The file's bytes; nullopt when it is missing or cannot be read.
std::optional<QByteArray> readSettingsFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

} // namespace

QStringList LoadSettings(AppSettingsRecord* record) {
    // A missing or unreadable file reads as no bytes, so every required key is missing;
    // fileProblems then tells which of the two it was.
    return LoadSettings(record, readSettingsFile(record->SettingsFile).value_or(QByteArray()));
}

QStringList LoadSettings(AppSettingsRecord* record, const QByteArray& text) {
    QStringList problems;
    const QString file = record->SettingsFile;
    int required = 0;
    QStringList missing;
    QStringList cut;
    for (const SettingKey& key : SettingKeys) {
        const QString name = QString::fromLatin1(key.name);
        const Result<IniValue> read = ReadINIText(text, SettingSection, name);
        // An optional key is a text field, so setSetting cannot refuse it and its result is
        // ignored.
        if (!isRequired(key)) {
            // An optional key that is missing is empty, not "Error".
            setSetting(record, key, read ? read->value : QString());
            continue;
        }
        ++required;
        if (!read)
            missing << name;
        else if (read->cut)
            cut << name;
        // A required key that is missing reads as "Error", as ReadINI gives it.
        const QString value = IniText(read);
        // An out-of-range value falls back to the key's default, which lies in range for every
        // numeric key: CommPort "300" gives a message and 0.
        if (!setSetting(record, key, value)) {
            const QString fallback = QString::fromUtf8(key.defaultText);
            problems << outOfRange(name, value, settingRangeText(key), fallback);
            setSetting(record, key, fallback);
        }
    }
    // The file-level messages follow the per-key range messages.
    problems << fileProblems(file, required, missing, cut);
    return problems;
}

namespace {

// Logs the keys whose values differ, with both values (no key of the table
// holds a password).
void logChangedKeys(const AppSettingsRecord& before, const AppSettingsRecord& after) {
    QStringList changes;
    for (const SettingKey& key : SettingKeys) {
        const QString was = settingText(before, key);
        const QString now = settingText(after, key);
        if (was != now)
            changes << QStringLiteral("%1: \"%2\" -> \"%3\"")
                           .arg(QString::fromLatin1(key.name), was, now);
    }
    if (!changes.isEmpty())
        logInfo(QStringLiteral("Setting berubah: %1").arg(changes.join(QStringLiteral(", "))));
}

} // namespace

Settings::Settings(QObject* parent) : QObject(parent) {}

// A new file marks the record unread, so reloadIfChanged does not compare the new file with the
// old file's bytes, and the next load logs nothing as a change.
void Settings::setFile(const QString& file) {
    if (file != m_record.SettingsFile) {
        m_loaded = false;
        m_loadedText.clear();
    }
    m_record.SettingsFile = file;
}

QStringList Settings::load(const QByteArray& text) {
    // The snapshot is compared only when the record had been loaded before; the first load's
    // differences are from in-memory defaults, not changes.
    const AppSettingsRecord before = m_record;
    const bool wasLoaded = m_loaded;
    m_loaded = true;
    m_loadedText = text;
    const QStringList problems = LoadSettings(&m_record, text);
    // Read once already: what differs now was changed, and is logged.
    if (wasLoaded)
        logChangedKeys(before, m_record);
    // Emitted on every load, even when no value differs.
    emit changed();
    return problems;
}

QStringList Settings::reload() {
    return load(readSettingsFile(file()).value_or(QByteArray()));
}

bool Settings::reloadIfChanged(QStringList* problems) {
    // A record never read from the file was set up in memory; nothing to honour.
    if (!m_loaded || file().isEmpty())
        return false;
    const std::optional<QByteArray> text = readSettingsFile(file());
    // Identical bytes mean nothing to reread; a file that cannot be read keeps the current record
    // and its stored bytes.
    if (!text || *text == m_loadedText)
        return false;
    // load stores the new bytes, so the same edit is not taken twice.
    const QStringList found = load(*text);
    if (problems)
        *problems = found;
    return true;
}

void Settings::setRecord(const AppSettingsRecord& record) {
    const AppSettingsRecord before = m_record;
    // The file name is kept so a record from the settings dialog cannot point the settings at
    // another file.
    const QString file = m_record.SettingsFile;
    m_record = record;
    m_record.SettingsFile = file;
    // Logged only once the record has come from the file, matching load's rule.
    if (m_loaded)
        logChangedKeys(before, m_record);
    emit changed();
}

QString CompanyName(const AppSettingsRecord& record) {
    const QString name = record.Company.trimmed();
    // A blank or whitespace-only Company gives DefaultCompany.
    return name.isEmpty() ? DefaultCompany : name;
}

QString StationName(const AppSettingsRecord& record) {
    const QString name = record.Station.trimmed();
    // A blank Station gives the machine's host name, so two stations with the same host name share
    // a name.
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}
