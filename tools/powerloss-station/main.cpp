// A station without a window for the power-loss test. It starts as the
// program does (settings file, data source, database check) and then runs the
// program's own save path over and over, printing one line for each save the
// operator would have seen confirmed, flushed at once, so that a test can kill
// it at any moment and know what had been confirmed.
//
//   powerloss-station <program folder> saves
//     READY                  start-up done
//     SAVED <ticket number>  one weighing stored (SaveTransaction returned)
//   powerloss-station <program folder> settings
//     READY <generation>     the settings file loaded; the generation it holds
//     SETTINGS <generation>  the nine settings of that generation written
//                            and read back
//   NOTE <text>              a start-up message the window would show
//   PROBLEM <text>           a failure; the station stops (status 2)
#include "Generation.h"
#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "records/StationLock.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "settings/DatabaseSection.h"
#include "settings/IniFile.h"
#include "station/Station.h"
#include "weighing/SaveTransaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void stop(const QString& problem) {
    say(QStringLiteral("PROBLEM ") + QString(problem).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    std::exit(2);
}

// The station's settings as last loaded.
AppSettingsRecord station;

bool matchesGeneration(int g) {
    for (const auto& [key, value] : generationSettings(g)) {
        const SettingKey* setting = findSettingKey(key);
        if (!setting || settingText(station, *setting) != value)
            return false;
    }
    return true;
}

bool matchesDefaults() {
    for (const SettingKey& key : SettingKeys) {
        if (key.defaultText && settingText(station, key) != QString::fromUtf8(key.defaultText))
            return false;
    }
    return true;
}

int runSettings() {
    if (!QFile::exists(station.SettingsFile)) {
        if (const Result<> written = WriteDefaultSettings(station.SettingsFile); !written)
            stop(written.error().text);
    }
    const QStringList problems = LoadSettings(&station);
    if (!problems.isEmpty())
        stop(problems.join(QLatin1Char(' ')));
    int g = generationOf(station.Operator);
    if (g < 0 || (g == 0 ? !matchesDefaults() : !matchesGeneration(g)))
        stop(QStringLiteral("Setting.dat holds a mix of settings"));
    say(QStringLiteral("READY %1").arg(g));
    for (;;) {
        ++g;
        if (const Result<> written =
                WriteINIKeys(SettingSection, generationSettings(g), station.SettingsFile);
            !written)
            stop(written.error().text);
        const QStringList loadProblems = LoadSettings(&station);
        if (!loadProblems.isEmpty() || !matchesGeneration(g))
            stop(QStringLiteral("generation %1 did not read back").arg(g));
        say(QStringLiteral("SETTINGS %1").arg(g));
    }
}

int runSaves(const QString& folder) {
    // Held as the window holds it, until the process ends.
    static StationLock saving;
    if (!saving.take(folder, StationLock::Mode::Saving, -1))
        say(QStringLiteral("NOTE ") + saving.problem());
    const Result<std::unique_ptr<Station>> opened = Station::open(folder, StationPurpose::Saving);
    if (!opened)
        stop(opened.error().message());
    const StationDatabase database = (*opened)->database();
    for (const QString& problem : (*opened)->problems())
        say(QStringLiteral("NOTE ") + problem);
    say(QStringLiteral("READY"));
    const QString run = QString::number(QCoreApplication::applicationPid());
    for (qint64 n = 1;; ++n) {
        SaveRequest request;
        // A new product with every save: the product row and the transaction
        // row must always be stored together.
        request.productText = QStringLiteral("Produk %1-%2").arg(run).arg(n);
        request.productIsNew = true;
        request.weight = 1 + double(n % 500) / 2;
        request.moment = QDateTime::currentDateTime();
        request.operatorName = QStringLiteral("Operator");
        request.weightShown = QString::number(request.weight);
        request.unit = QStringLiteral("kg");
        const Result<SavedWeighing> result = SaveTransaction(database, request);
        if (!result)
            stop(result.error().message());
        say(QStringLiteral("SAVED %1").arg(result->ticketNo));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 ||
        (args[2] != QLatin1String("saves") && args[2] != QLatin1String("settings"))) {
        std::fprintf(stderr, "usage: powerloss-station <program folder> saves|settings\n");
        return 1;
    }
    const QString folder = args[1];
    station.SettingsFile = joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));
    return args[2] == QLatin1String("saves") ? runSaves(folder) : runSettings();
}
