#pragma once

#include "core/Result.h"
#include "ledger/Ledger.h"
#include "settings/AppSettings.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

// Settings changes on record: every save of the station's settings appends a
// signed Settings entry to the ledger with the keys it changed (old and new
// value), who saved them and on which station, and a snapshot of all values,
// so a later hand edit of Setting.dat is told at the next start.

struct SettingChange {
    QString key;
    QString before; // null: the key had no value
    QString after;
};

// The keys whose values differ between two records, in the key table's
// order. Secrets never appear: a key whose name holds "password" is left out.
std::vector<SettingChange> SettingChanges(const AppSettingsRecord& before,
                                          const AppSettingsRecord& after);

// How a change came to be: the settings dialog, or a hand edit of the file
// noticed at start.
enum class SettingsChangeSource { Dialog, HandEdit };

// Appends the Settings entry for the changes of before into after, made by
// actor, on a connection of its own. Nothing is appended when nothing changed;
// the value tells how many keys changed.
Result<int> RecordSettingsChange(const StationDatabase& database, const AppSettingsRecord& before,
                                 const AppSettingsRecord& after, const QString& actor,
                                 SettingsChangeSource source);

// At start: compares the settings in use with the snapshot of the ledger's
// last Settings entry and records a hand edit when they differ. Without a
// snapshot (no settings saved since the ledger began) nothing is recorded.
Result<int> RecordSettingsHandEdit(const StationDatabase& database,
                                   const AppSettingsRecord& current, const QString& actor);

// How many settings changes the ledger holds.
Result<int> CountSettingsChanges(const QSqlDatabase& db);
