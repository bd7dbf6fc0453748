#include "Products.h"

#include "DataSource.h"
#include "DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

bool loadProducts(QSqlDatabase db, QList<Product>* products, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Code, Name FROM tblProducts ORDER BY Name"))) {
        if (error)
            *error = QStringLiteral("Daftar barang tidak dapat dibaca. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    QList<Product> result;
    while (query.next())
        result.append({query.value(0).toString(), query.value(1).toString()});
    if (query.lastError().isValid()) {
        if (error)
            *error = QStringLiteral("Daftar barang tidak dapat dibaca. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    if (products)
        *products = result;
    return true;
}

bool insertProduct(QSqlDatabase db, const QString& text, QString* error) {
    QSqlQuery query(db);
    bool ok = query.prepare(QStringLiteral("INSERT INTO tblProducts (Code, Name) VALUES (?, ?)"));
    if (ok) {
        query.addBindValue(text);
        query.addBindValue(text);
        ok = query.exec();
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Barang baru tidak dapat disimpan. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    return true;
}

bool LoadProductList(QList<Product>* products, QString* error) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen()) {
        if (error)
            *error = QStringLiteral("Daftar barang tidak dapat dibaca. ") + connection.errorText();
        return false;
    }
    return loadProducts(connection.database(), products, error);
}

bool AddProduct(const QString& text, QString* error) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen()) {
        if (error)
            *error = QStringLiteral("Barang baru tidak dapat disimpan. ") + connection.errorText();
        return false;
    }
    return insertProduct(connection.database(), text, error);
}
