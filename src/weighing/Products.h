#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One row of tblProducts.
struct Product {
    QString Code;
    QString Name; // what the entry list shows; empty when the row has none
};

// The products in order of Name.
bool loadProducts(QSqlDatabase db, QList<Product>* products, QString* error = nullptr);

// Adds a product typed on the entry screen: Code and Name are both the text,
// exactly as typed.
bool insertProduct(QSqlDatabase db, const QString& text, QString* error = nullptr);

// The same, each on its own connection.
bool LoadProductList(QList<Product>* products, QString* error = nullptr);
bool AddProduct(const QString& text, QString* error = nullptr);
