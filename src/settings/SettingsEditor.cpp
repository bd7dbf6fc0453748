#include "settings/SettingsEditor.h"

#include "core/LocaleText.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <utility>

namespace {

// ReadINI hands back at most this many characters of a value.
constexpr int MaxStoredText = 254;

// The key's line in a file's bytes: whether it is there and its value.
std::pair<bool, QString> fileLine(const QByteArray& text, const QString& name) {
    const Result<IniValue> value = ReadINIText(text, SettingSection, name);
    return {value.ok(), IniText(value)};
}

} // namespace

SettingsEditor::SettingsEditor(Settings* settings, RecordChange recordChange)
    : m_settings(settings), m_recordChange(std::move(recordChange)) {}

void SettingsEditor::setBaseline(const QHash<QString, QString>& shownValues) {
    m_shownValues = shownValues;
    m_baselineFile = m_settings->loadedText();
}

QString SettingsEditor::numberText(const QString& typed) {
    const double value = LocaleText::leadingNumber(typed) + 0.0; // -0 becomes 0
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Line breaks and other control characters would break the line, quotes
// around the text would be dropped by the reader, and the file's encoding
// must hold it. A "[" is refused too: the older program, which a station's
// file may go back to, takes any "[" for the next section.
QString SettingsEditor::textProblem(const QString& text, TextEncoding encoding) {
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('['))
            return QStringLiteral("tidak boleh berisi tanda \"[\" atau karakter kontrol");
    }
    if (text.size() > MaxStoredText)
        return QStringLiteral("terlalu panjang (paling banyak %1 karakter)").arg(MaxStoredText);
    if (text.size() >= 2 &&
        (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
        text.back() == text.front())
        return QStringLiteral("tidak boleh diapit tanda petik");
    QByteArray bytes;
    QChar refused;
    if (!EncodeText(text, encoding, &bytes, &refused))
        return QStringLiteral("berisi karakter \"%1\" yang tidak dapat disimpan di Setting.dat "
                              "(berkas itu memakai kode %2)")
            .arg(refused, TextEncodingName(encoding));
    return QString();
}

SettingsEditor::SaveOutcome
SettingsEditor::save(const std::function<QString(const SettingKey&)>& value) {
    SaveOutcome outcome;
    auto refuse = [&outcome](const QString& message) {
        outcome.notices.append({message, Severity::Warning});
        return outcome;
    };
    // A hand edit made while the dialog was open is read first, so that it is
    // known which keys the file changed meanwhile.
    m_settings->reloadIfChanged();
    const QByteArray fileNow = m_settings->loadedText();
    const QString file = m_settings->file();
    const AppSettingsRecord before = m_settings->record();

    // The values in the order of the key table; nothing is written unless
    // every one of them can be loaded again at the next start. A key the
    // operator left as shown is not written when the file's line of it
    // changed since the dialog showed it: the file's value stays.
    const TextEncoding encoding = IniFileEncoding(file);
    QList<QPair<QString, QString>> keys;
    AppSettingsRecord loaded;
    for (const SettingKey& key : SettingKeys) {
        if (key.control == SettingControl::None)
            continue;
        const QString name = QString::fromLatin1(key.name);
        const QString field = QString::fromUtf8(key.caption);
        const QString text = value(key);
        if (text == m_shownValues.value(name) &&
            fileLine(fileNow, name) != fileLine(m_baselineFile, name)) {
            outcome.keptFromFile << &key;
            continue;
        }
        if (isTextSetting(key)) {
            if (const QString problem = textProblem(text, encoding); !problem.isEmpty())
                return refuse(QStringLiteral("Isian %1 %2. Perbaiki isian %1 lalu tekan Simpan "
                                             "lagi.")
                                  .arg(field, problem));
        } else if (!setSetting(&loaded, key, text)) {
            return refuse(QStringLiteral("%1 harus berupa angka %2. Perbaiki isian %1 lalu tekan "
                                         "Simpan lagi.")
                              .arg(field, settingRangeText(key)));
        }
        keys.append({name, text});
    }

    // The keys replace the file in one step, so a crash or power cut in the
    // middle never leaves some of them new and some old.
    const Result<> written = keys.isEmpty() ? Result<>() : WriteINIKeys(SettingSection, keys, file);
    outcome.written = written.ok();
    QCoreApplication::processEvents();
    // Reload in any case, so the settings in use are what the file holds.
    const QStringList problems = m_settings->reload();
    const QString where = QDir::toNativeSeparators(file);
    if (!outcome.written) {
        outcome.notices.append(
            {QStringLiteral("Setting tidak dapat disimpan ke %1: %2. Pastikan folder program "
                            "dapat ditulisi dan file tidak sedang dikunci program lain, lalu "
                            "tekan Simpan lagi.")
                 .arg(where, written.error().text),
             Severity::Critical});
        return outcome;
    }
    // What the file now says is what counts: a value that does not read back
    // as written was not saved.
    if (const QStringList unlanded = UnlandedKeys(SettingSection, keys, file);
        !unlanded.isEmpty()) {
        outcome.notices.append(
            {QStringLiteral("Setting belum tersimpan: nilai %1 di %2 tidak terbaca kembali "
                            "seperti yang diisi. Program memakai nilai yang kini ada di berkas "
                            "itu. Periksa berkas itu lalu tekan Simpan lagi.")
                 .arg(unlanded.join(QStringLiteral(", ")), where),
             Severity::Critical});
        return outcome;
    }
    // The change goes on record: which keys, from what to what.
    if (m_recordChange) {
        if (const Result<int> recorded = m_recordChange(before, m_settings->record()); !recorded)
            outcome.notices.append({QStringLiteral("Setting tersimpan, tetapi perubahannya tidak "
                                                   "dapat dicatat di buku besar.\n%1")
                                        .arg(recorded.error().message()),
                                    Severity::Warning});
    }
    if (!problems.isEmpty()) {
        outcome.notices.append({problems.join(QLatin1Char('\n')), Severity::Warning});
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}
