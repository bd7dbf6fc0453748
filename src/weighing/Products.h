#pragma once

#include "core/Result.h"
#include "db/ServerPipeline.h"
#include "db/StationDatabase.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <utility>

// One row of tblProducts.
struct Product {
    QString Code;
    QString Name; // what the entry list shows; empty when the row has none
};

// The products in order of Name.
Result<QList<Product>> loadProducts(const QSqlDatabase& db);

// Adds a product typed on the entry screen, Code and Name both the text
// exactly as typed, unless the table has a product of that name already
// (another station, or this one since its list was read, may have added it).
// The value tells whether a row was added. It runs in the caller's write
// transaction; on a server, stations adding products take turns until that
// transaction ends, so two of them never store the same name twice.
Result<bool> insertProductIfAbsent(const QSqlDatabase& db, const QString& text);
// The same queued in a server pipeline: the places of its lock and insert
// among the answers, and what those answers mean.
std::pair<int, int> QueueInsertProductIfAbsent(ServerPipeline& pipeline, const QString& text);
Result<bool> ProductAdded(const QSqlDatabase& db, const ServerPipeline::Answer& lock,
                          const ServerPipeline::Answer& insert);

// The same, each on its own connection (the add in its own transaction).
Result<QList<Product>> LoadProductList(const StationDatabase& database);
Result<bool> AddProduct(const StationDatabase& database, const QString& text);
