#pragma once

#include "core/Result.h"
#include "settings/AppSettings.h"
#include "settings/TextEncoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the settings dialog's save does, without the dialog: it merges the
// operator's values with hand edits made to Setting.dat meanwhile, checks
// that every value can be read back, writes the keys in one step, reloads
// the settings and checks that each value landed, then has the change put on
// record. The dialog hands in the values its controls hold (by key name, as
// the file stores them) and shows what the save reports.
class SettingsEditor {
public:
    // Puts a change of the settings on record (before, after); the count is
    // what the record then holds. Empty: nothing is recorded.
    using RecordChange =
        std::function<Result<int>(const AppSettingsRecord& before, const AppSettingsRecord& after)>;

    // How a notice of the save should be shown.
    enum class Severity { Warning, Critical };
    struct Notice {
        QString text;
        Severity severity = Severity::Warning;
    };

    struct SaveOutcome {
        // The settings are saved and in use.
        bool saved = false;
        // What the operator is told, in order.
        QList<Notice> notices;
        // Keys the operator left as shown whose line the file changed
        // meanwhile: the file's value stays and is shown from now on.
        QList<const SettingKey*> keptFromFile;
        // The file was written: the values shown now are the new baseline.
        bool written = false;
    };

    explicit SettingsEditor(Settings* settings, RecordChange recordChange = {});

    // Takes the values shown (key name to stored text) and the file's bytes
    // as they are now as what later changes are measured against.
    void setBaseline(const QHash<QString, QString>& shownValues);
    // The value a key showed at the baseline (empty when unknown).
    QString shownValue(const QString& name) const { return m_shownValues.value(name); }

    // Saves the values: value(key) gives the text the key's control holds
    // now, as the file would store it. Nothing is written unless every value
    // can be loaded again.
    SaveOutcome save(const std::function<QString(const SettingKey&)>& value);

    // The number at the start of a typed text as its shortest decimal text
    // with "." as decimal point: 05 gives 5, a text without a leading number 0.
    static QString numberText(const QString& typed);
    // Why a text cannot be stored as a key's value so that it reads back the
    // same (empty when it can).
    static QString textProblem(const QString& text, TextEncoding encoding);

private:
    Settings* m_settings = nullptr;
    RecordChange m_recordChange;
    QHash<QString, QString> m_shownValues;
    QByteArray m_baselineFile;
};
