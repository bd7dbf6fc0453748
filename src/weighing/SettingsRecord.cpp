/*
 * Records changes to the station's settings as Settings entries in the ledger. SettingChanges
 * compares two records key by key, leaving out any key whose name holds "password".
 * RecordSettingsChange logs a save from the dialog. RecordSettingsHandEdit compares the settings
 * in use with the value snapshot kept in the last Settings entry, so an edit made to the file
 * outside the program is caught. Both paths meet in record(), which writes nothing when the change
 * list is empty.
 */
#include "weighing/SettingsRecord.h"

#include "db/DataSource.h"
#include "weighing/Operations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Case-insensitive substring test, so "DbPassword" and "PASSWORD" both count as secret and are
// kept out of every snapshot and change list.
bool isSecret(const SettingKey& key) {
    return QString::fromLatin1(key.name).contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// Every non-secret key as its text, so a later start can compare against it without the old
// record.
QJsonObject snapshot(const AppSettingsRecord& record) {
    QJsonObject values;
    for (const SettingKey& key : SettingKeys) {
        if (!isSecret(key))
            values.insert(QString::fromLatin1(key.name), settingText(record, key));
    }
    return values;
}

// Returns how many keys changed; an empty list writes no entry and gives 0.
Result<int> record(const StationDatabase& database, const std::vector<SettingChange>& changes,
                   const QJsonObject& values, const QString& actor, SettingsChangeSource source) {
    if (changes.empty())
        return 0;
    QJsonArray list;
    QStringList readable;
    for (const SettingChange& change : changes) {
        // Each change becomes a [key, before, after] triple, with before as JSON null when the key
        // had no value.
        list.append(QJsonArray{change.key, change.before.isNull() ? QJsonValue() : change.before,
                               change.after});
        // A null before prints as empty quotes in the readable reason.
        readable << QStringLiteral("%1: \"%2\" menjadi \"%3\"")
                        .arg(change.key, change.before, change.after);
    }
    LedgerEntry entry;
    entry.kind = LedgerEntry::Kind::Settings;
    entry.Actor = actor;
    entry.Reason = (source == SettingsChangeSource::Dialog
                        ? QStringLiteral("Setting diubah: ")
                        : QStringLiteral("Setting.dat diubah di luar program: ")) +
                   readable.join(QStringLiteral("; "));
    // Extra holds compact JSON with "via", "changes" and "values". RecordSettingsHandEdit reads
    // "values" back from the last entry, so that key must keep its name.
    entry.Extra = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("via"), source == SettingsChangeSource::Dialog
                                                              ? QStringLiteral("dialog")
                                                              : QStringLiteral("file")},
                                  {QStringLiteral("changes"), list},
                                  {QStringLiteral("values"), values}})
            .toJson(QJsonDocument::Compact));
    // If the append fails, its error is returned and no count is reported.
    if (const Result<LedgerEntry> appended = RecordLedgerEntry(database, entry); !appended)
        return appended.error();
    return int(changes.size());
}

} // namespace

// Keys come out in SettingKeys order.
std::vector<SettingChange> SettingChanges(const AppSettingsRecord& before,
                                          const AppSettingsRecord& after) {
    std::vector<SettingChange> changes;
    for (const SettingKey& key : SettingKeys) {
        if (isSecret(key))
            continue;
        const QString old = settingText(before, key);
        const QString now = settingText(after, key);
        if (old != now)
            changes.push_back({QString::fromLatin1(key.name), old, now});
    }
    return changes;
}

Result<int> RecordSettingsChange(const StationDatabase& database, const AppSettingsRecord& before,
                                 const AppSettingsRecord& after, const QString& actor,
                                 SettingsChangeSource source) {
    return record(database, SettingChanges(before, after), snapshot(after), actor, source);
}

Result<int> RecordSettingsHandEdit(const StationDatabase& database,
                                   const AppSettingsRecord& current, const QString& actor) {
    QJsonObject last;
    {
        const Connection connection = database.OpenConnection();
        if (!connection.isOpen())
            return connection.failure();
        const Result<std::optional<LedgerEntry>> entry =
            LastEntryOfKind(connection.database(), LedgerEntry::Kind::Settings);
        if (!entry)
            return entry.error();
        // No Settings entry yet means there is no snapshot to compare with, so nothing is
        // recorded.
        if (!*entry)
            return 0;
        // Extra that does not parse gives an empty object, and then every key counts as changed.
        last = QJsonDocument::fromJson((*entry)->Extra.toUtf8())
                   .object()
                   .value(QStringLiteral("values"))
                   .toObject();
    }
    std::vector<SettingChange> changes;
    for (const SettingKey& key : SettingKeys) {
        const QString name = QString::fromLatin1(key.name);
        if (isSecret(key))
            continue;
        const QString now = settingText(current, key);
        const QJsonValue was = last.value(name);
        // A key missing from the snapshot counts as changed, with a null before.
        if (was.isUndefined() || was.toString() != now)
            changes.push_back({name, was.isUndefined() ? QString() : was.toString(), now});
    }
    return record(database, changes, snapshot(current), actor, SettingsChangeSource::HandEdit);
}

Result<int> CountSettingsChanges(const QSqlDatabase& db) {
    const Result<qint64> count = CountEntriesOfKind(db, LedgerEntry::Kind::Settings);
    if (!count)
        return count.error();
    // Narrows the qint64 count to int.
    return int(*count);
}
