#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The product filter of the reports: the products the operator can pick and
// the selection condition for a typed product, matched without regard to
// case and to blanks before and after.

// The product codes of tblProducts and of the stored weighings, each once,
// in alphabetical order. False with the reason when they cannot be read.
bool ReadProductCodes(QSqlDatabase db, QStringList* codes, QString* error = nullptr);

// The codes among known that match the typed product.
QStringList MatchingProductCodes(const QStringList& known, const QString& typed);

// The selection condition for a typed product: every known code that matches
// it, or the typed text itself when none does; empty for a blank text.
QString ProductCondition(const QStringList& known, const QString& typed);
