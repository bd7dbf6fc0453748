#include "station/Station.h"

#include "core/ProgramPaths.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerFiles.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "settings/DatabaseSection.h"
#include "settings/IniFile.h"
#include "weighing/SettingsRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void addOnce(QStringList* list, const QString& text) {
    if (!list->contains(text))
        *list << text;
}

// The words for a station whose [Database] section cannot be used: nothing
// is opened instead (never the local file: this station's weighings belong
// with the other stations' on the server).
QString unusableSourceText(const QString& problem) {
    return QStringLiteral("Sumber data \"%1\" tidak terdaftar. %2").arg(DataSourceName, problem);
}

} // namespace

Station::Station(const QString& folder, StationPurpose purpose)
    : m_folder(folder), m_purpose(purpose), m_settings(std::make_unique<Settings>()) {}

Station::~Station() = default;

QString Station::databasePath() const {
    return joinPath(m_folder, QString::fromLatin1(ProgramFiles::DatabaseFile));
}

Result<std::unique_ptr<Station>> Station::open(const QString& folder, StationPurpose purpose,
                                               const QString& fallbackName) {
    // A verb or tool pointed at a folder that is not there is told so, not
    // what the data source makes of a path in it.
    if (purpose != StationPurpose::Window && !QFileInfo(folder).isDir())
        return Failure(QStringLiteral("Folder stasiun %1 tidak ada.")
                           .arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath())));
    std::unique_ptr<Station> station(new Station(folder, purpose));
    QStringList& problems = station->m_problems;
    const QString settingsFile = joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));
    station->m_settings->setFile(settingsFile);

    // The data source: the station's [Database] section, when it has one,
    // points it at a server; otherwise the file beside the program is used.
    const DatabaseSection section = DatabaseSection::read(settingsFile);
    const auto read = [&section](const QString& key) { return section.value(key); };
    const QString databasePath = station->databasePath();

    // The ledger's context: the key and head beside the database (or named),
    // the witness folder, and the station's name for its entries.
    auto ledger = std::make_shared<LedgerContext>();
    ledger->keyFile = StationLedgerKeyFile(folder, databasePath, read);
    ledger->headFile = StationLedgerHeadFile(folder, databasePath, read);
    ledger->witnessFolder = StationLedgerWitnessFolder(folder, read);
    const Result<IniValue> name =
        ReadINIValue(QStringLiteral("Setting"), QStringLiteral("Station"), settingsFile);
    ledger->station =
        name && !name->value.trimmed().isEmpty() ? name->value.trimmed() : fallbackName.trimmed();

    const Result<QString> password = ReadDatabasePassword(folder);
    if (!password)
        problems << password.error().message();
    const DatabaseSettings settings = ReadDatabaseSettings(read);
    const bool window = purpose == StationPurpose::Window;
    if (settings.kind == DatabaseSettings::Kind::Invalid) {
        if (!window)
            return Failure(settings.problem);
        station->m_database = StationDatabase(unusableSourceText(settings.problem));
        addOnce(&problems, settings.problem);
    } else {
        // (A check tells only what keeps it from checking.)
        if (!settings.problem.isEmpty() && purpose != StationPurpose::Checking)
            problems << settings.problem;
        const Result<DataSourceInfo> source = settings.kind == DatabaseSettings::Kind::Server
                                                  ? ServerDataSource(settings.server)
                                                  : SqliteDataSource(databasePath);
        if (!source && !window)
            return source.error();
        if (!source) {
            // Nothing else is told: the box says it all.
            problems.clear();
            station->m_registrationFailure = source.error().message();
            station->m_database = StationDatabase(source.error().message());
        } else {
            station->m_database = StationDatabase(ConnectionTarget{
                *source, password ? *password : QString(), DefaultBusyTimeout, ledger});
        }
    }

    if (purpose != StationPurpose::Checking && station->m_database.isValid()) {
        // A new database is made; an existing one is checked, never changed.
        const Result<PreparedDatabase> prepared = PrepareDatabase(station->m_database);
        if (!prepared)
            addOnce(&problems, prepared.error().message());
        else if (!prepared->notice.isEmpty())
            addOnce(&problems, prepared->notice);
        if (prepared) {
            // A ledger that will refuse every save (key gone, chain behind its
            // head, another station's) is told now rather than at the first save.
            const Connection connection = station->m_database.OpenConnection(OpenMode::AsIs);
            if (connection.isOpen()) {
                if (const Result<> state = CheckLedgerState(connection.database()); !state)
                    addOnce(&problems, state.error().message());
            }
        }
    }
    if (!window)
        return station;

    // The settings file: the defaults when there is none, then loaded.
    if (!QFile::exists(settingsFile)) {
        if (const Result<> written = WriteDefaultSettings(settingsFile); !written)
            problems << QStringLiteral("Setting.dat tidak dapat dibuat di %1: %2")
                            .arg(settingsFile, written.error().text);
    }
    problems << station->m_settings->reload();
    if (!station->m_registrationFailure) {
        // Setting.dat edited by hand since the last recorded save goes on
        // record now, compared as loaded; a ledger that takes no entry has
        // told its reason above.
        (void)RecordSettingsHandEdit(station->m_database, station->m_settings->record(),
                                     station->m_settings->record().Operator);
    }
    return station;
}
