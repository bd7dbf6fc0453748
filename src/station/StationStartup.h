#pragma once

#include "db/StationDatabase.h"

#include <QObject>
#include <QString>
#include <QStringList>

class BackupScheduler;
class QThread;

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
    void start(const StationDatabase& database);
    bool busy() const { return m_thread != nullptr; }

signals:
    void findingToTell(const QString& text);
    void finished();

private:
    QThread* m_thread = nullptr;
};
