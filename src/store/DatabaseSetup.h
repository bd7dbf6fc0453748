#pragma once

#include "DataSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The schema of the three tables (resources/schema.sql, compiled in), split
// into single statements.
QStringList SchemaStatements();

// Creates a SQLite database file with the three tables at path. It is built
// under a temporary name and moved into place only when complete, and never
// replaces an existing file. False with the reason when it fails.
bool CreateDatabaseFile(const QString& path, QString* error = nullptr);

// Checks that the connection's database has the three tables with the fields
// the program uses. False with the reason when one is missing.
bool CheckTables(QSqlDatabase db, QString* error = nullptr);

// On a server database that has none of the three tables, creates them from
// the schema in one transaction. Stations starting together take turns, so
// only one of them creates the tables. A database with some but not all of
// them is left as it is and reported. *created tells whether this call made
// them.
bool CreateServerTables(QSqlDatabase db, bool* created, QString* error = nullptr);

// What start-up found of the database behind a data source.
struct DatabaseState {
    bool ready = false;   // the tables are there and can be used
    bool created = false; // a new, empty database file (or the server's tables) was made
    QString message;      // for the operator: the new file, or what is wrong
};

// Makes the registered data source usable at start-up: a SQLite file that
// does not exist yet is created from the schema, and so are the tables of a
// server database that has none; an existing database is never touched
// beyond a check that it has the three tables.
DatabaseState PrepareDatabase(const QString& dataSourceName);

// A station's start: its database password (the dbpassword file in
// programFolder), the data source "Brevan" registered for the server of its
// [Database] settings or else for the SQLite file databasePath, and the
// database behind it made ready. Returns the messages for the operator.
QStringList PrepareStationDatabase(const QString& programFolder, const QString& databasePath,
                                   const DatabaseSettingReader& read);
