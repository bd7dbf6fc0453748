#include "core/ProgramPaths.h"

#include "core/Result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString joinPath(const QString& folder, const QString& name) {
    const QChar separator = QDir::separator();
    if (folder.endsWith(separator) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + separator + name;
}

namespace {

bool sameFolder(const QString& a, const QString& b) {
    const QString left = QFileInfo(a).canonicalFilePath();
    return !left.isEmpty() && left == QFileInfo(b).canonicalFilePath();
}

bool isInstalled(const QString& executableFolder) {
#ifdef BREVAN_INSTALL_LIBDIR
    if (sameFolder(executableFolder, QStringLiteral(BREVAN_INSTALL_LIBDIR)))
        return true;
#endif
    return !QFileInfo(executableFolder).isWritable();
}

// Copies the report templates that the folder lacks; a template the site
// changed is never overwritten.
Result<> copyMissingReports(const QString& from, const QString& to) {
    if (from.isEmpty())
        return Done{};
    if (!QDir().mkpath(to))
        return Failure(QStringLiteral("folder %1 tidak dapat dibuat").arg(to));
    const QDir source(from);
    for (const QString& name : source.entryList({QStringLiteral("*.rpt")}, QDir::Files)) {
        const QString target = joinPath(to, name);
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(source.filePath(name), target))
            return Failure(QStringLiteral("templat %1 tidak dapat disalin ke %2").arg(name, to));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return Done{};
}

} // namespace

QString sharedDataFolder() {
#ifdef BREVAN_INSTALL_DATADIR
    const QString folder = QStringLiteral(BREVAN_INSTALL_DATADIR);
    if (QFileInfo(folder).isDir())
        return folder;
#endif
    return QString();
}

QString programFolderFor(const QString& executableFolder, QString* problem) {
    if (!isInstalled(executableFolder))
        return executableFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = joinPath(data, QStringLiteral("brevan"));
    if (!QDir().mkpath(folder)) {
        if (problem)
            *problem = QStringLiteral("folder %1 tidak dapat dibuat").arg(folder);
        return folder;
    }
    const QString shared = sharedDataFolder();
    const Result<> copied = copyMissingReports(
        shared.isEmpty() ? QString()
                         : joinPath(shared, QString::fromLatin1(ProgramFiles::ReportsFolder)),
        joinPath(folder, QString::fromLatin1(ProgramFiles::ReportsFolder)));
    if (!copied && problem)
        *problem = copied.error().text;
    return folder;
}
