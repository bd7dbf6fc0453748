#include "weighing/Products.h"

#include "db/DataSource.h"
#include "db/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Taken on a server while a product is checked and added ("tblProd").
constexpr qint64 ProductLockKey = 0x74626c50726f64;

Error cannotRead(const Error& error) {
    return error.prefixed(QStringLiteral("Daftar barang tidak dapat dibaca. "));
}

Error cannotAdd(const Error& error) {
    return error.prefixed(QStringLiteral("Barang baru tidak dapat disimpan. "));
}

} // namespace

Result<QList<Product>> loadProducts(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Code, Name FROM tblProducts ORDER BY Name")))
        return cannotRead(DatabaseFailure(query.lastError(), db));
    QList<Product> result;
    while (query.next())
        result.append({query.value(0).toString(), query.value(1).toString()});
    if (query.lastError().isValid())
        return cannotRead(DatabaseFailure(query.lastError(), db));
    return result;
}

namespace {

const QString ProductLockStatement = QStringLiteral("SELECT pg_advisory_xact_lock(?)");
const QString InsertProductStatement =
    QStringLiteral("INSERT INTO tblProducts (Code, Name) SELECT CAST(? AS TEXT), CAST(? AS TEXT) "
                   "WHERE NOT EXISTS (SELECT 1 FROM tblProducts WHERE Name = CAST(? AS TEXT))");

} // namespace

Result<bool> insertProductIfAbsent(const QSqlDatabase& db, const QString& text) {
    QSqlQuery query(db);
    if (db.driverName() == ServerDriverName) {
        bool locked = query.prepare(ProductLockStatement);
        if (locked) {
            query.addBindValue(ProductLockKey);
            locked = query.exec();
        }
        if (!locked)
            return cannotAdd(DatabaseFailure(query.lastError(), db));
    }
    bool ok = query.prepare(InsertProductStatement);
    if (ok) {
        query.addBindValue(text);
        query.addBindValue(text);
        query.addBindValue(text);
        ok = query.exec();
    }
    if (!ok)
        return cannotAdd(DatabaseFailure(query.lastError(), db));
    return query.numRowsAffected() > 0;
}

std::pair<int, int> QueueInsertProductIfAbsent(ServerPipeline& pipeline, const QString& text) {
    return {pipeline.add(ProductLockStatement, {ProductLockKey}),
            pipeline.add(InsertProductStatement, {text, text, text})};
}

Result<bool> ProductAdded(const QSqlDatabase& db, const ServerPipeline::Answer& lock,
                          const ServerPipeline::Answer& insert) {
    if (!lock.ok())
        return cannotAdd(DatabaseFailure(lock.error, db));
    if (!insert.ok())
        return cannotAdd(DatabaseFailure(insert.error, db));
    return insert.changed > 0;
}

Result<QList<Product>> LoadProductList(const StationDatabase& database) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return cannotRead(connection.failure());
    return loadProducts(connection.database());
}

Result<bool> AddProduct(const StationDatabase& database, const QString& text) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return cannotAdd(connection.failure());
    WriteTransaction transaction(connection.database());
    if (!transaction.isActive())
        return cannotAdd(transaction.failure());
    if (const Result<> budget = transaction.waitBudget(); !budget)
        return cannotAdd(budget.error());
    const Result<bool> added = insertProductIfAbsent(connection.database(), text);
    if (!added)
        return added;
    if (!transaction.commit())
        return cannotAdd(transaction.failure());
    return added;
}
