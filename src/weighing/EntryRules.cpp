#include "EntryRules.h"

#include "LocaleText.h"

#include <QLocale>
#include <cmath>

bool WeightCharacterPasses(QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(',') ||
           c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString EntryProblem(const QString& productText, const QString& weightText) {
    if (productText.isEmpty())
        return ProductMissingMessage;
    if (LocaleText::leadingNumber(weightText.trimmed()) > 0)
        return QString();
    return WeightMissingMessage;
}

bool ParseWeight(const QString& text, double* value) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return false;
    if (value)
        *value = number;
    return true;
}
