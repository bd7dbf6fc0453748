/*
 * Each call opens its own connection. The list is read directly. The add runs in a write
 * transaction: a wait budget is queued first, then addIfAbsent, and the commit follows only if
 * everything before it succeeded. Failures are prefixed with a message saying which operation
 * could not be done.
 */
#include "weighing/Products.h"

#include "db/DataSource.h"

namespace {

Error cannotAdd(const Error& error) {
    return error.prefixed(QStringLiteral("Barang baru tidak dapat disimpan. "));
}

} // namespace

Result<QList<Product>> LoadProductList(const StationDatabase& database) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return connection.failure().prefixed(QStringLiteral("Daftar barang tidak dapat dibaca. "));
    DirectExecutor executor(connection.database());
    return Products(executor).load().result();
}

Result<bool> AddProduct(const StationDatabase& database, const QString& text) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return cannotAdd(connection.failure());
    DirectExecutor executor(connection.database());
    if (const Result<> begun = executor.begin().result(); !begun)
        return cannotAdd(begun.error());
    if (const Result<> budget = executor.waitBudget().result(); !budget)
        return cannotAdd(budget.error());
    const Result<bool> added = Products(executor).addIfAbsent(text).result();
    // The add's own error is returned without the cannotAdd prefix, unlike the connection, begin,
    // budget and commit failures.
    if (!added)
        return added;
    if (const Result<> committed = executor.commit().result(); !committed)
        return cannotAdd(committed.error());
    return added;
}
