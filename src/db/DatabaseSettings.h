#pragma once

#include "db/DataSourceInfo.h"

#include <QString>

#include <functional>

// A station points "Brevan" at a PostgreSQL server with its own section of
// Setting.dat, which the default settings never write:
//   [Database]
//   Driver=QPSQL      (QSQLITE, or no section: the file beside the program)
//   Host=...          required
//   Port=5432         optional
//   Name=...          the database on the server, required
//   User=...          required
//   SslMode=...       optional: disable, allow, prefer, require, verify-ca, verify-full
// The password never lives there (see ReadDatabasePassword).

// Reads one key of that section: an empty text when the key is missing.
using DatabaseSettingReader = std::function<QString(const QString& key)>;

struct DatabaseSettings {
    enum class Kind { File, Server, Invalid };
    Kind kind = Kind::File;
    DataSourceInfo server; // Server: where "Brevan" points
    // Invalid: what is wrong and how to mend it. Otherwise a warning for the
    // operator, or empty.
    QString problem;
};

// What the station's [Database] section asks for.
DatabaseSettings ReadDatabaseSettings(const DatabaseSettingReader& read);
