#pragma once

#include "db/StationDatabase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class BackupScheduler;
class QThread;
class Settings;

// What a station's start found, for the window to show.
struct StartupReport {
    // The station's database, handed to every use case (one that fails every
    // operation with the reason when the data source could not be set up).
    StationDatabase database;
    // Nothing could be registered: the text to show titled with the
    // executable's name (before anything else).
    std::optional<QString> registrationFailure;
    // For the operator, in the order found: the data source and database,
    // the ledger, the settings file, the weighing keys.
    QStringList problems;
};

// A station's start in programFolder, without a window: the data source
// (the [Database] section read once, the password file, the database made
// ready and checked, the ledger's state), the settings file (written with the
// defaults when missing, then loaded into settings), and a hand edit of the
// settings put on record in the ledger.
StartupReport StartStation(const QString& programFolder, Settings& settings);

// The backups of a SQLite station's database: one now and one a day,
// children of parent; none for a server (it is backed up on the server).
BackupScheduler* ScheduleBackups(const StationDatabase& database, QObject* parent);

// The quick check of the station's ledger at start ("brevan verify" without
// a paper ticket), on a thread of its own so the window opens and weighs
// meanwhile. A finding is logged and told through findingToTell; a ledger
// that could not be checked is logged only (the start has told why).
class StartLedgerCheck : public QObject {
    Q_OBJECT
public:
    explicit StartLedgerCheck(QObject* parent = nullptr);
    // Waits for a check under way.
    ~StartLedgerCheck() override;
    void start(const QString& programFolder);
    bool busy() const { return m_thread != nullptr; }

signals:
    void findingToTell(const QString& text);
    void finished();

private:
    QThread* m_thread = nullptr;
};
