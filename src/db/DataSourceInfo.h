#pragma once

#include "core/Result.h"

#include <QString>

// The data source "Brevan": where a station's database is, read once by the
// station's start from its settings (the SQLite file beside the program, or
// the server of its [Database] section) and held by its database object.

inline const QString DataSourceName = QStringLiteral("Brevan");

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

// The text a data source that cannot be set up is told with; the window shows it titled
// with the executable's name.
inline const QString DsnCreationFailed = QStringLiteral("DSN Creation Failed");

// The data source "Brevan" for the SQLite database file at databasePath;
// DsnCreationFailed for a path that cannot hold the database.
Result<DataSourceInfo> SqliteDataSource(const QString& databasePath);

// The data source "Brevan" for a PostgreSQL server (host, database name and
// user given); DsnCreationFailed when one of them is missing.
Result<DataSourceInfo> ServerDataSource(const DataSourceInfo& server);
