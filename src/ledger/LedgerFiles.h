#pragma once

#include "db/DatabaseSettings.h"

#include <QString>

// Where a station keeps its ledger's files, from its [Database] section.

// The station's ledger key file: LedgerKeyFile of its [Database] section,
// else ledger.key beside the SQLite database, or in the program folder for a
// server.
QString StationLedgerKeyFile(const QString& programFolder, const QString& databasePath,
                             const DatabaseSettingReader& read);

// The station's ledger head file: beside its key for a SQLite database, in
// the program folder for a server (each station keeps its own).
QString StationLedgerHeadFile(const QString& programFolder, const QString& databasePath,
                              const DatabaseSettingReader& read);

// The station's ledger witness folder: LedgerWitness of its [Database]
// section (relative to the program folder, or absolute); empty when unset.
QString StationLedgerWitnessFolder(const QString& programFolder, const DatabaseSettingReader& read);
