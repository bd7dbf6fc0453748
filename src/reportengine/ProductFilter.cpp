#include "reportengine/ProductFilter.h"

#include "reportengine/SelectionFormula.h"
#include "store/DatabaseError.h"

#include <QCollator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

bool ReadProductCodes(QSqlDatabase db, QStringList* codes, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Code FROM tblProducts UNION "
                                   "SELECT DISTINCT ProdCode FROM tblTransactions"))) {
        if (error)
            *error = DatabaseErrorText(query.lastError());
        return false;
    }
    codes->clear();
    while (query.next()) {
        if (!query.value(0).isNull() && !query.value(0).toString().trimmed().isEmpty())
            codes->append(query.value(0).toString());
    }
    codes->removeDuplicates();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(codes->begin(), codes->end(), collator);
    return true;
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

QString ProductCondition(const QStringList& known, const QString& typed) {
    const QString product = typed.trimmed();
    if (product.isEmpty())
        return {};
    QStringList codes = MatchingProductCodes(known, product);
    if (codes.isEmpty())
        codes << product;
    // Each code goes in as a text literal of the formula: a quote in it is
    // doubled so that it cannot change what the formula selects.
    QStringList terms;
    for (const QString& code : codes)
        terms << QStringLiteral("{tblTransactions.ProdCode}=") + formulaTextLiteral(code);
    if (terms.size() == 1)
        return terms.first();
    return QLatin1Char('(') + terms.join(QStringLiteral(" Or ")) + QLatin1Char(')');
}
