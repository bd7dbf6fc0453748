#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Texts that follow the regional settings (the default QLocale).
namespace LocaleText {

// The regional decimal separator: the second character of 0.5 written out.
QChar decimalSeparator();

// A double written with as many decimals as it has (up to 15 significant
// digits), no trailing zeros, no thousands separator, the regional decimal
// separator, "-" for negative values.
QString number(double value);

// The short date of the regional settings.
QString shortDate(const QDate& date);

// The short date of the regional settings with the year in four digits.
QString shortDateFullYear(const QDate& date);

// The regional short date format with the year in four digits.
QString shortDateFormatFullYear();

// The format of longTime.
QString longTimeFormat();

// The time with seconds in the regional time format.
QString longTime(const QTime& time);

// The general date and time: short date, a blank and the long time; the date
// alone at exactly midnight.
QString generalDateTime(const QDateTime& moment);

// Reads the number at the start of a text: leading blanks skipped, an optional
// sign, digits and one "." as decimal point; reading stops at the first
// character that cannot continue the number. No number gives 0.
double leadingNumber(const QString& text);

// Rounds to the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double value);

} // namespace LocaleText
