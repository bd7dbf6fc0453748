#include "core/LocaleText.h"

#include <cmath>

namespace LocaleText {

QChar decimalSeparator() {
    const QString half = QLocale().toString(0.5, 'f', 1);
    return half.size() >= 2 ? half.at(1) : QChar('.');
}

namespace {
// Writes a value with the given number of significant digits, trims trailing
// zeros and uses the regional decimal separator.
QString plainNumber(double value, int significantDigits) {
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', significantDigits);
    if (text.contains('e') || text.contains('E')) {
        // Very large or small values: write them out in full without exponent.
        const int exponent = int(std::floor(std::log10(std::fabs(value))));
        const int decimals = std::max(0, significantDigits - 1 - exponent);
        text = QString::number(value, 'f', decimals);
        if (text.contains('.')) {
            while (text.endsWith('0'))
                text.chop(1);
            if (text.endsWith('.'))
                text.chop(1);
        }
    }
    const QChar separator = decimalSeparator();
    if (separator != '.')
        text.replace('.', separator);
    return text;
}
} // namespace

QString number(double value) {
    return plainNumber(value, 15);
}

QString shortDate(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString shortDateFormatFullYear() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString shortDateFullYear(const QDate& date) {
    return QLocale().toString(date, shortDateFormatFullYear());
}

QString longTimeFormat() {
    // The long time format of the locale, without a time zone.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    if (!format.contains('s'))
        format = QStringLiteral("HH:mm:ss");
    return format;
}

QString longTime(const QTime& time) {
    return time.toString(longTimeFormat());
}

QString generalDateTime(const QDateTime& moment) {
    if (moment.time() == QTime(0, 0))
        return shortDate(moment.date());
    return shortDate(moment.date()) + QLatin1Char(' ') + longTime(moment.time());
}

double leadingNumber(const QString& text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

double roundHalfEven(double value) {
    return std::nearbyint(value);
}

} // namespace LocaleText
