#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"
#include "store/Products.h"

#include <QList>
#include <QString>

// The entry screen's product list and the add of a typed product, each on a
// connection of its own (the add in its own write transaction).
Result<QList<Product>> LoadProductList(const StationDatabase& database);
Result<bool> AddProduct(const StationDatabase& database, const QString& text);
