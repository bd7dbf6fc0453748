#include "db/DataSourceRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

// The recorded sources, as the platform's installer would keep them for
// every program of the machine: one table for the process.
struct Registry {
    QMutex mutex;
    QHash<QString, DataSourceInfo> sources;
    QHash<QString, QString> reasons; // why a name was forgotten
};

Registry& registry() {
    static Registry instance;
    return instance;
}

QString keyOf(const QString& name) {
    return name.trimmed().toUpper();
}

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

void record(const DataSourceInfo& info) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.sources.insert(keyOf(info.name), info);
    r.reasons.remove(keyOf(info.name));
}

} // namespace

QString DataSourceInfo::serverText() const {
    return QStringLiteral("\"%1\" di server %2:%3")
        .arg(database, host, QString::number(port > 0 ? port : DefaultServerPort));
}

Result<> RegisterDataSource(int request, const QString& databasePath) {
    if (request != ODBC_ADD_SYS_DSN || !usableDatabasePath(databasePath))
        return Failure(DsnCreationFailed);
    DataSourceInfo info;
    info.name = DataSourceName;
    info.driver = SqliteDriverName;
    info.database = QFileInfo(databasePath).absoluteFilePath();
    record(info);
    return {};
}

Result<> RegisterDataSource(int request, const DataSourceInfo& server) {
    const bool ok = request == ODBC_ADD_SYS_DSN && server.isServer() &&
                    !server.host.trimmed().isEmpty() && !server.database.trimmed().isEmpty() &&
                    !server.user.trimmed().isEmpty() && server.port >= 0 && server.port <= 65535;
    if (!ok)
        return Failure(DsnCreationFailed);
    DataSourceInfo info = server;
    info.name = DataSourceName;
    record(info);
    return {};
}

void UnregisterDataSource(const QString& name, const QString& reason) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.sources.remove(keyOf(name));
    r.reasons.insert(keyOf(name), reason);
}

DataSourceInfo RegisteredDataSource(const QString& name) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.sources.value(keyOf(name));
}

QString UnregisteredReason(const QString& name) {
    QString reason;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        reason = r.reasons.value(keyOf(name));
    }
    return reason.isEmpty()
               ? QStringLiteral("Sumber data \"%1\" belum terdaftar, jadi database tidak dapat "
                                "dibuka. Periksa folder program lalu mulai ulang program.")
                     .arg(name)
               : QStringLiteral("Sumber data \"%1\" tidak terdaftar. %2").arg(name, reason);
}
