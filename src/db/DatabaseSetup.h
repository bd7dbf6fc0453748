#pragma once

#include "db/DataSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The schema of the three tables (resources/schema.sql, compiled in), split
// into single statements.
QStringList SchemaStatements();

// Checks that the connection's database has the three tables with the fields
// the program uses.
Result<> CheckTables(QSqlDatabase db);

// Begins a transaction that adds tables: on a server it holds, until the
// transaction ends, the lock every station takes to add tables, so stations
// starting together take turns; on a file it takes the write lock at once.
// A failure leaves no transaction open.
Result<> BeginSchemaChange(QSqlDatabase db);

// Whether a server database has the table, asked of its catalogue: inside a
// server transaction a statement on a missing table would end the transaction.
Result<bool> ServerHasTable(QSqlDatabase db, const QString& table);
