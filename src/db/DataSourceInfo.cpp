#include "db/DataSourceInfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where a SQLite database file may be recorded: a file path (not a folder)
// in a folder that exists. (A folder that cannot be written is found by the
// start-up check, which names it, while the database can still be read.)
bool usableDatabasePath(const QString& path) {
    if (path.trimmed().isEmpty() || path.endsWith(QLatin1Char('/')) ||
        path.endsWith(QDir::separator()))
        return false;
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return false;
    return QFileInfo(file.absolutePath()).isDir();
}

} // namespace

QString DataSourceInfo::serverText() const {
    return QStringLiteral("\"%1\" di server %2:%3")
        .arg(database, host, QString::number(port > 0 ? port : DefaultServerPort));
}

Result<DataSourceInfo> SqliteDataSource(const QString& databasePath) {
    if (!usableDatabasePath(databasePath))
        return Failure(DsnCreationFailed);
    DataSourceInfo info;
    info.name = DataSourceName;
    info.driver = SqliteDriverName;
    info.database = QFileInfo(databasePath).absoluteFilePath();
    return info;
}

Result<DataSourceInfo> ServerDataSource(const DataSourceInfo& server) {
    const bool ok = server.isServer() && !server.host.trimmed().isEmpty() &&
                    !server.database.trimmed().isEmpty() && !server.user.trimmed().isEmpty() &&
                    server.port >= 0 && server.port <= 65535;
    if (!ok)
        return Failure(DsnCreationFailed);
    DataSourceInfo info = server;
    info.name = DataSourceName;
    return info;
}
