#pragma once

#include "core/Result.h"
#include "db/Executor.h"

#include <QList>
#include <QString>

// One row of tblProducts.
struct Product {
    QString Code;
    QString Name; // what the entry list shows; empty when the row has none
};

// The products' repository.
class Products {
public:
    explicit Products(Executor& executor) : m_executor(executor) {}

    // The products in order of Name.
    Pending<QList<Product>> load();

    // Adds a product typed on the entry screen, Code and Name both the text
    // exactly as typed, unless the table has a product of that name already
    // (another station, or this one since its list was read, may have added
    // it). The answer tells whether a row was added. It runs in the caller's
    // write transaction; on a server, stations adding products take turns
    // until that transaction ends, so two of them never store the same name
    // twice.
    Pending<bool> addIfAbsent(const QString& text);

private:
    Executor& m_executor;
};
