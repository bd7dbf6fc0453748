#include "station/StationStartup.h"

#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "ledger/Ledger.h"
#include "ledger/StationSetup.h"
#include "records/BackupScheduler.h"
#include "records/StationCheck.h"
#include "settings/AppSettings.h"
#include "settings/DatabaseSection.h"
#include "weighing/SettingsRecord.h"

#include <QFile>
#include <QThread>

#include <memory>

namespace {

void addOnce(QStringList* list, const QString& text) {
    if (!list->contains(text))
        *list << text;
}

} // namespace

StartupReport StartStation(const QString& programFolder, Settings& settings) {
    StartupReport report;
    const QString settingsFile =
        joinPath(programFolder, QString::fromLatin1(ProgramFiles::SettingsFile));
    settings.setFile(settingsFile);

    // The data source: the station's [Database] section, when it has one,
    // points it at a server; otherwise the file beside the program is used.
    const DatabaseSection section = DatabaseSection::read(settingsFile);
    const auto read = [&section](const QString& key) { return section.value(key); };
    const QString databasePath =
        joinPath(programFolder, QString::fromLatin1(ProgramFiles::DatabaseFile));
    SetLedgerStation(StationName(settings.record()));
    const Result<PreparedStation> prepared =
        PrepareStationDatabase(programFolder, databasePath, read);
    if (prepared) {
        report.database = prepared->database;
        for (const QString& problem : prepared->problems)
            addOnce(&report.problems, problem);
        // Setting.dat edited by hand since the last recorded save goes on
        // record now; a ledger that takes no entry has told its reason above.
        (void)RecordSettingsHandEdit(report.database, settings.record(),
                                     settings.record().Operator);
    } else {
        report.registrationFailure = prepared.error().message();
        report.database = StationDatabase(prepared.error().message());
    }

    // The settings file: the defaults when there is none, then loaded.
    if (!QFile::exists(settingsFile)) {
        if (const Result<> written = WriteDefaultSettings(settingsFile); !written)
            report.problems << QStringLiteral("Setting.dat tidak dapat dibuat di %1: %2")
                                   .arg(settingsFile, written.error().text);
    }
    report.problems << settings.reload();
    return report;
}

BackupScheduler* ScheduleBackups(const StationDatabase& database, QObject* parent) {
    if (!database.isValid() || database.isServer())
        return nullptr;
    auto* backups = new BackupScheduler(database.source().database, parent);
    return backups;
}

StartLedgerCheck::StartLedgerCheck(QObject* parent) : QObject(parent) {}

StartLedgerCheck::~StartLedgerCheck() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void StartLedgerCheck::start(const QString& programFolder) {
    if (m_thread)
        return;
    auto state = std::make_shared<StationLedgerState>();
    m_thread =
        QThread::create([state, programFolder] { *state = CheckStationLedger(programFolder); });
    connect(m_thread, &QThread::finished, this, [this, state] {
        m_thread->deleteLater();
        m_thread = nullptr;
        if (state->status == VerifyFoundSomething) {
            logWarning(QStringLiteral("Pemeriksaan buku besar saat mulai: ") + state->text());
            emit findingToTell(state->text());
        } else if (state->status == VerifyCouldNotCheck) {
            logWarning(QStringLiteral("Pemeriksaan buku besar saat mulai: ") + state->text());
        } else {
            logInfo(QStringLiteral("Pemeriksaan buku besar saat mulai: ") +
                    state->lines.value(state->lines.size() - 1));
        }
        emit finished();
    });
    m_thread->start();
}
