/*
 * Checks what the operator types as a weight. A per-keystroke filter accepts candidate characters.
 * A strict parser turns the whole text into a double using the regional decimal separator. The
 * entry check tests the product, then uses that same parser to return either the weight or the
 * message that blocks the save.
 */
#include "weighing/EntryRules.h"

#include "core/LocaleText.h"

#include <cmath>

bool WeightCharacterPasses(QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(',') ||
           c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool ParseWeight(const QString& text, double* value) {
    const QString trimmed = text.trimmed();
    // Only this separator is accepted; under a decimal comma, "1,5" becomes "1.5" (1.5) and "1.5"
    // is refused.
    const QChar separator = LocaleText::decimalSeparator();
    QString plain; // the number in the C locale's form
    plain.reserve(trimmed.size() + 1);
    bool digits = false;
    bool point = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            plain += c;
        } else if (c == separator && !point) {
            point = true;
            plain += QLatin1Char('.');
        } else if (c == QLatin1Char('-') && i == 0) {
            plain += c;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    if (value)
        *value = number;
    return true;
}

Result<double> CheckEntry(const QString& productText, const QString& weightText) {
    if (productText.trimmed().isEmpty())
        return Failure(ProductMissingMessage);
    double weight = 0;
    // A parsed weight of 0 or below, such as "-2", gets the same message as an empty box.
    if (ParseWeight(weightText, &weight))
        return weight > 0 ? Result<double>(weight) : Result<double>(Failure(WeightMissingMessage));
    // Reached only when parsing failed; isDigit also counts non-ASCII digits, which the parser
    // refuses.
    const bool anyDigit =
        std::any_of(weightText.cbegin(), weightText.cend(), [](QChar c) { return c.isDigit(); });
    if (!anyDigit)
        return Failure(WeightMissingMessage);
    return Failure(QStringLiteral("Berat \"%1\" tidak dapat dibaca sebagai angka. Tulis berat "
                                  "dengan \"%2\" sebagai pemisah desimal, tanpa pemisah ribuan.")
                       .arg(weightText.trimmed(), LocaleText::decimalSeparator()));
}
