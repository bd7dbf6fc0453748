#include "store/Products.h"

namespace {

// Taken on a server while a product is checked and added ("tblProd").
constexpr qint64 ProductLockKey = 0x74626c50726f64;

} // namespace

Pending<QList<Product>> Products::load() {
    return m_executor
        .add(Statement<QList<Product>>{
            QStringLiteral("SELECT Code, Name FROM tblProducts ORDER BY Name"),
            {},
            [](const StatementAnswer& answer) {
                QList<Product> products;
                products.reserve(qsizetype(answer.rows.size()));
                for (const QVariantList& row : answer.rows)
                    products.append({row.value(0).toString(), row.value(1).toString()});
                return Result<QList<Product>>(products);
            }})
        .prefixed(QStringLiteral("Daftar barang tidak dapat dibaca. "));
}

Pending<bool> Products::addIfAbsent(const QString& text) {
    // A failed lock leaves the insert unrun, answering with the lock's error.
    if (m_executor.isServer())
        m_executor.add(TransactionLock(ProductLockKey));
    return m_executor
        .add(Statement<bool>{
            QStringLiteral("INSERT INTO tblProducts (Code, Name) SELECT CAST(? AS TEXT), CAST(? AS "
                           "TEXT) WHERE NOT EXISTS (SELECT 1 FROM tblProducts WHERE Name = "
                           "CAST(? AS TEXT))"),
            {text, text, text},
            [](const StatementAnswer& answer) { return Result<bool>(answer.changed > 0); }})
        .prefixed(QStringLiteral("Barang baru tidak dapat disimpan. "));
}
