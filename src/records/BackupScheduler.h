#pragma once

#include "records/DatabaseBackup.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class QThread;

// The window's backups of its SQLite database: one when started, then one at
// every interval (a day) while the program runs. Each is taken on a thread
// of its own, so the window and its saves go on meanwhile.
class BackupScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int DailyInterval = 24 * 60 * 60 * 1000;

    explicit BackupScheduler(const QString& databasePath, QObject* parent = nullptr);
    // Stops a backup under way (it is removed) and waits for its thread.
    ~BackupScheduler() override;

    // Takes one backup now and starts the interval.
    void start(int intervalMilliseconds = DailyInterval);
    // Takes one backup now, unless one is under way.
    void backupNow();
    bool busy() const { return m_thread != nullptr; }
    void setPace(const BackupPace& pace) { m_pace = pace; }

signals:
    // Every backup's outcome: the copy, or why there is none.
    void finished(const Result<BackupCopy>& outcome);
    // A failure the operator should hear of: the first of a run of failures
    // (after a good backup the next failure is told again).
    void failureToTell(const QString& message);

private:
    void done(const Result<BackupCopy>& outcome);

    QString m_databasePath;
    BackupPace m_pace;
    QTimer m_timer;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_failureTold = false;
};
