#include "records/BackupScheduler.h"

#include "core/Clock.h"
#include "core/EventLog.h"

#include <QThread>

BackupScheduler::BackupScheduler(const QString& databasePath, QObject* parent)
    : QObject(parent), m_databasePath(databasePath) {
    qRegisterMetaType<BackupOutcome>();
    connect(&m_timer, &QTimer::timeout, this, &BackupScheduler::backupNow);
}

BackupScheduler::~BackupScheduler() {
    if (m_thread) {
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
        const BackupOutcome outcome = TakeBackup(path, moment, pace);
        // Handed to the scheduler's own thread.
        QMetaObject::invokeMethod(
            this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void BackupScheduler::done(const BackupOutcome& outcome) {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    emit finished(outcome);
    logEvent(outcome.ok() ? LogLevel::Info : LogLevel::Error,
             QStringLiteral("Cadangan otomatis: %1").arg(outcome.message));
    if (outcome.ok()) {
        m_failureTold = false;
    } else if (!m_failureTold) {
        m_failureTold = true;
        emit failureToTell(outcome.message);
    }
}
