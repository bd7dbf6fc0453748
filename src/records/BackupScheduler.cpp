/*
 * Runs at most one backup at a time on a thread of its own. The timer and start both call
 * backupNow, which returns while a thread is set; the thread's outcome is queued back to done on
 * the scheduler's thread, which joins and frees the thread, emits and logs the outcome, and tells
 * only the first failure of a run.
 */
#include "records/BackupScheduler.h"

#include "core/Clock.h"
#include "core/EventLog.h"

#include <QThread>

BackupScheduler::BackupScheduler(const QString& databasePath, QObject* parent)
    : QObject(parent), m_databasePath(databasePath) {
    connect(&m_timer, &QTimer::timeout, this, &BackupScheduler::backupNow);
}

BackupScheduler::~BackupScheduler() {
    if (m_thread) {
        // The flag stops the copy between two steps, so the wait is short.
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void BackupScheduler::start(int intervalMilliseconds) {
    m_timer.start(intervalMilliseconds);
    backupNow();
}

void BackupScheduler::backupNow() {
    if (m_thread)
        return;
    BackupPace pace = m_pace;
    pace.cancel = &m_cancel;
    const QString path = m_databasePath;
    const QDateTime moment = Clock::now();
    m_thread = QThread::create([this, path, moment, pace] {
        const Result<BackupCopy> outcome = TakeBackup(path, moment, pace);
        // Handed to the scheduler's own thread.
        QMetaObject::invokeMethod(
            this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void BackupScheduler::done(const Result<BackupCopy>& outcome) {
    // The thread queued this call as its last step, so the wait ends as soon as its lambda
    // returns.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    emit finished(outcome);
    const QString message = outcome ? outcome->message : outcome.error().message();
    logEvent(outcome ? LogLevel::Info : LogLevel::Error,
             QStringLiteral("Cadangan otomatis: %1").arg(message));
    if (outcome) {
        m_failureTold = false;
    } else if (!m_failureTold) {
        m_failureTold = true;
        emit failureToTell(message);
    }
}
