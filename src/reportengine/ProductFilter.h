#pragma once

#include "core/Result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The product filter of the reports: the products the operator can pick and
// the selection condition for a typed product, matched without regard to
// case and to blanks before and after.

// The product codes of tblProducts and of the stored weighings, each once,
// in alphabetical order.
Result<QStringList> ReadProductCodes(QSqlDatabase db);

// The codes among known that match the typed product.
QStringList MatchingProductCodes(const QStringList& known, const QString& typed);

// The product codes a report of the typed product selects: every known code
// that matches it, or the typed text itself (without blanks around it) when
// none does; none for a blank text.
QStringList ProductCodesFor(const QStringList& known, const QString& typed);
