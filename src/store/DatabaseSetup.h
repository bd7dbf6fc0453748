#pragma once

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

// What start-up found of the database behind a data source.
struct DatabaseState {
    bool ready = false;   // the tables are there and can be used
    bool created = false; // a new, empty database file was made
    QString message;      // for the operator: the new file, or what is wrong
};

// Makes the registered data source usable at start-up: a SQLite file that
// does not exist yet is created from the schema; an existing file is never
// touched beyond a check that it is a database with the three tables.
DatabaseState PrepareDatabase(const QString& dataSourceName);
