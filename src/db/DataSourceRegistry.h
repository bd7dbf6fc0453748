#pragma once

#include "core/Result.h"

#include <QString>

// Named data sources: our stand-in for the platform's data-source installer.
// The program records one, "Brevan", at every start; a station database
// object is then built from the recorded entry.

inline const QString DataSourceName = QStringLiteral("Brevan");

// Request code for adding a system data source.
constexpr int ODBC_ADD_SYS_DSN = 4;

// The Qt SQL drivers of the two engines.
inline const QString SqliteDriverName = QStringLiteral("QSQLITE");
inline const QString ServerDriverName = QStringLiteral("QPSQL");

constexpr int DefaultServerPort = 5432;

// Where a data source points.
struct DataSourceInfo {
    QString name;     // "Brevan"
    QString driver;   // Qt SQL driver: "QSQLITE" or "QPSQL"
    QString database; // SQLite file path, or the server's database name
    QString host;     // server only: name, address, or a socket folder
    int port = 0;     // server only
    QString user;     // server only
    QString sslMode;  // server only: libpq sslmode, empty for libpq's default
    bool isServer() const { return driver == ServerDriverName; }
    // "name" on host:port, for messages.
    QString serverText() const;
};

// The text a failed registration is told with; the window shows it titled
// with the executable's name.
inline const QString DsnCreationFailed = QStringLiteral("DSN Creation Failed");

// Records the data source "Brevan" for the SQLite database file at
// databasePath. Fails with DsnCreationFailed for an unknown request or a
// path that cannot hold the database.
Result<> RegisterDataSource(int request, const QString& databasePath);

// The same for a PostgreSQL server (driver QPSQL, host, database name, user).
Result<> RegisterDataSource(int request, const DataSourceInfo& server);

// Forgets the data source; a station database built from it afterwards
// fails every operation with the reason given.
void UnregisterDataSource(const QString& name, const QString& reason);

// The registered data source of that name; an empty info when none.
DataSourceInfo RegisteredDataSource(const QString& name);

// Why the data source of that name is not registered: the reason it was
// forgotten with, or the words for one that never was.
QString UnregisteredReason(const QString& name);
