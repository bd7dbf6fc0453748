#include "reportengine/ProductFilter.h"

#include "db/DatabaseError.h"

#include <QCollator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

Result<QStringList> ReadProductCodes(QSqlDatabase db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Code FROM tblProducts UNION "
                                   "SELECT DISTINCT ProdCode FROM tblTransactions")))
        return Failure(QStringLiteral("Daftar produk tidak dapat dibaca."),
                       DatabaseErrorText(query.lastError()));
    QStringList codes;
    while (query.next()) {
        if (!query.value(0).isNull() && !query.value(0).toString().trimmed().isEmpty())
            codes.append(query.value(0).toString());
    }
    codes.removeDuplicates();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(codes.begin(), codes.end(), collator);
    return codes;
}

QStringList MatchingProductCodes(const QStringList& known, const QString& typed) {
    const QString wanted = typed.trimmed().toCaseFolded();
    QStringList matches;
    if (wanted.isEmpty())
        return matches;
    for (const QString& code : known) {
        if (code.trimmed().toCaseFolded() == wanted)
            matches << code;
    }
    return matches;
}

QStringList ProductCodesFor(const QStringList& known, const QString& typed) {
    const QString product = typed.trimmed();
    if (product.isEmpty())
        return {};
    const QStringList codes = MatchingProductCodes(known, product);
    return codes.isEmpty() ? QStringList{product} : codes;
}
