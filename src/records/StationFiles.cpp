#include "records/StationFiles.h"

#include "core/ProgramPaths.h"
#include "ledger/LedgerFiles.h"
#include "ledger/LedgerHead.h"
#include "records/StationLock.h"
#include "settings/DatabaseSection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString LogFolderName = QStringLiteral("Log");

// The path with its folder's links and ".." resolved; the name itself is
// kept (it may not exist yet, or be a link that is refused elsewhere).
QString resolved(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : joinPath(folder, info.fileName());
}

bool sameFileOnDisk(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

QStringList StationOwnFiles(const QString& programFolder) {
    const QString settingsFile =
        joinPath(programFolder, QString::fromLatin1(ProgramFiles::SettingsFile));
    const DatabaseSection section = DatabaseSection::read(settingsFile);
    const auto read = [&section](const QString& key) { return section.value(key); };
    const QString database =
        joinPath(programFolder, QString::fromLatin1(ProgramFiles::DatabaseFile));
    const QString key = StationLedgerKeyFile(programFolder, database, read);
    const QString head = StationLedgerHeadFile(programFolder, database, read);
    QStringList files{key,
                      head,
                      head + QStringLiteral(".spare"),
                      settingsFile,
                      database,
                      database + QStringLiteral("-wal"),
                      database + QStringLiteral("-shm"),
                      database + QStringLiteral("-journal"),
                      joinPath(programFolder, QStringLiteral("dbpassword")),
                      joinPath(programFolder, QStringLiteral("brevan.lock")),
                      StationLock::filePath(programFolder),
                      joinPath(programFolder, LogFolderName)};
    files.removeDuplicates();
    return files;
}

Result<> RefuseStationFileTarget(const QString& target, const QString& programFolder) {
    const QString wanted = resolved(target);
    const QString logFolder = resolved(joinPath(programFolder, LogFolderName));
    const auto refuse = [&target](const QString& own) {
        return Failure(QStringLiteral("%1 adalah berkas milik stasiun ini (%2); tidak ditimpa. "
                                      "Pilih nama berkas lain di luar berkas stasiun.")
                           .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(own)));
    };
    if (wanted.startsWith(logFolder + QLatin1Char('/')))
        return refuse(logFolder);
    for (const QString& own : StationOwnFiles(programFolder)) {
        if (wanted == resolved(own) || sameFileOnDisk(target, own))
            return refuse(own);
    }
    return {};
}
