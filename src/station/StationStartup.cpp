/*
 * Schedules backups for a local database file and runs a one-time ledger check on a worker thread.
 * The worker lambda and the finished handler share one state object, so the result outlives
 * whichever of them ends first. The handler then logs the result, reports a finding and emits
 * finished.
 */
#include "station/StationStartup.h"

#include "core/EventLog.h"
#include "records/BackupScheduler.h"
#include "records/StationCheck.h"

#include <QThread>

#include <memory>

BackupScheduler* ScheduleBackups(const StationDatabase& database, QObject* parent) {
    if (!database.isValid() || database.isServer())
        return nullptr;
    auto* backups = new BackupScheduler(database.source().database, parent);
    return backups;
}

StartLedgerCheck::StartLedgerCheck(QObject* parent) : QObject(parent) {}

StartLedgerCheck::~StartLedgerCheck() {
    if (m_thread) {
        // Blocks until the check returns, so a running thread is never deleted.
        m_thread->wait();
        delete m_thread;
    }
}

void StartLedgerCheck::start(const StationDatabase& database) {
    // A second start while a check runs is ignored; busy() reports it.
    if (m_thread)
        return;
    auto state = std::make_shared<StationLedgerState>();
    m_thread = QThread::create([state, database] { *state = CheckStationLedger(database); });
    connect(m_thread, &QThread::finished, this, [this, state] {
        // deleteLater defers deletion to the event loop rather than deleting the thread inside its
        // own finished handler.
        m_thread->deleteLater();
        m_thread = nullptr;
        if (state->status == VerifyFoundSomething) {
            logWarning(QStringLiteral("Pemeriksaan buku besar saat mulai: ") + state->text());
            emit findingToTell(state->text());
        } else if (state->status == VerifyCouldNotCheck) {
            logWarning(QStringLiteral("Pemeriksaan buku besar saat mulai: ") + state->text());
        } else {
            // value() yields an empty text when lines is empty, so nothing is indexed out of
            // range.
            logInfo(QStringLiteral("Pemeriksaan buku besar saat mulai: ") +
                    state->lines.value(state->lines.size() - 1));
        }
        emit finished();
    });
    m_thread->start();
}
