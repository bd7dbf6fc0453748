#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Settings;

// What a station is opened for, where the start differs.
enum class StationPurpose {
    // The window: a missing database is made, a hand edit of Setting.dat is
    // put on record, Setting.dat is written with the defaults when missing
    // and loaded into the settings. Nothing keeps it from opening: what went
    // wrong is told by problems() and registrationFailure().
    Window,
    // A headless writer (the export verb, the station tools, the benches):
    // the database is made ready as for the window; Setting.dat is only read.
    Saving,
    // A verb that reads or checks (verify, backup, restore, the ledger's
    // keys): nothing is made or changed, the database is only described.
    Checking,
};

// One weighing station in its program folder: its settings, its database
// with the ledger's context (key file, head file, witness folder, the
// station's name) and what its start found. Every use case is handed the
// database (or the station) it works on; nothing of it is process-wide.
class Station {
public:
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Opens the station in folder. The error tells why it cannot serve the
    // purpose: the [Database] section cannot be used, or the data source
    // cannot be set up (DsnCreationFailed). A window's station always opens.
    // fallbackName names the station in the ledger when Setting.dat names
    // none (else the host's name).
    static Result<std::unique_ptr<Station>> open(const QString& folder, StationPurpose purpose,
                                                 const QString& fallbackName = QString());

    const QString& folder() const { return m_folder; }
    StationPurpose purpose() const { return m_purpose; }
    // The SQLite file beside the program (also for a server station).
    QString databasePath() const;
    const StationDatabase& database() const { return m_database; }
    Settings& settings() const { return *m_settings; }
    // For the operator, in the order found: the data source and database,
    // the ledger, the settings file, the weighing keys.
    const QStringList& problems() const { return m_problems; }
    // A window's station whose data source could not be set up at all: the
    // text to show titled with the executable's name, before anything else.
    const std::optional<QString>& registrationFailure() const { return m_registrationFailure; }

private:
    Station(const QString& folder, StationPurpose purpose);

    QString m_folder;
    StationPurpose m_purpose;
    std::unique_ptr<Settings> m_settings;
    StationDatabase m_database;
    QStringList m_problems;
    std::optional<QString> m_registrationFailure;
};
