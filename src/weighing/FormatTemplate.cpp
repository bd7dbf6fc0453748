/*
 * Expands a template one character at a time. A date letter starts a run that reaches that
 * letter's last occurrence anywhere in the template, and dateRun renders it from Clock::now, read
 * again for each run. A contiguous run of "#" becomes the value, padded when the run is longer
 * than one. Every other character is copied. For example, "d/m/d" is a single 'd' run of length 5,
 * which gives LocaleText::shortDate, and the "/m/" between is not output separately.
 */
#include "weighing/FormatTemplate.h"

#include "core/Clock.h"
#include "core/LocaleText.h"

#include <QLocale>

namespace {

// False on empty text; isDigit counts any Unicode digit, not only 0 to 9.
bool isWholeNumber(const QString& value) {
    if (value.isEmpty())
        return false;
    for (QChar c : value) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// The value with at least `digits` digits, zero-padded on the left. A value
// that is not the decimal text of a whole number is copied unchanged.
QString padded(const QString& value, int digits) {
    // rightJustified pads but never truncates: "7" with 3 digits gives "007", "12345" stays whole,
    // and "1.5" is copied.
    if (isWholeNumber(value))
        return value.rightJustified(digits, QLatin1Char('0'));
    // The sign is kept outside the width: "-7" with 3 digits gives "-007".
    if (value.startsWith(QLatin1Char('-')) && isWholeNumber(value.mid(1)))
        return QLatin1Char('-') + value.mid(1).rightJustified(digits, QLatin1Char('0'));
    return value;
}

// Pads to two digits: 5 gives "05".
QString two(int number) {
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

// The present moment written in a run of one date letter.
QString dateRun(QChar letter, int length) {
    const QDateTime now = Clock::now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QLocale locale;
    // The run length picks the form; lengths beyond the listed cases use the last form of that
    // letter. 'm' always means month, and no letter gives minutes.
    switch (letter.unicode()) {
    case 'd':
        switch (length) {
        case 1:
            return QString::number(date.day());
        case 2:
            return two(date.day());
        case 3:
            return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        case 4:
            return locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        case 5:
            return LocaleText::shortDate(date);
        default:
            return locale.toString(date, QLocale::LongFormat);
        }
    case 'm':
        switch (length) {
        case 1:
            return QString::number(date.month());
        case 2:
            return two(date.month());
        case 3:
            return locale.monthName(date.month(), QLocale::ShortFormat);
        default:
            return locale.monthName(date.month(), QLocale::LongFormat);
        }
    case 'y':
        switch (length) {
        case 1:
            // A single 'y' gives the day of the year, such as 32 for the first of February.
            return QString::number(date.dayOfYear());
        case 2:
            // The year's last two digits, padded, so a year ending in 07 gives "07".
            return two(date.year() % 100);
        default:
            return QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
        }
    case 'h':
        return length == 1 ? QString::number(time.hour()) : two(time.hour());
    case 's':
        return length == 1 ? QString::number(time.second()) : two(time.second());
    }
    return QString();
}

bool isDateLetter(QChar c) {
    return c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') ||
           c == QLatin1Char('h') || c == QLatin1Char('s');
}

} // namespace

QString FormatTemplate(const QString& templateText, const QString& value) {
    QString result;
    const int length = templateText.size();
    int i = 0;
    while (i < length) {
        const QChar c = templateText.at(i);
        if (isDateLetter(c)) {
            // One run from here to the letter's last occurrence in the template.
            const int last = templateText.lastIndexOf(c);
            result += dateRun(c, last - i + 1);
            i = last + 1;
        } else if (c == QLatin1Char('#')) {
            int run = 0;
            while (i + run < length && templateText.at(i + run) == QLatin1Char('#'))
                ++run;
            // A single "#" inserts the value untouched; "###" with "42" gives "042".
            result += run == 1 ? value : padded(value, run);
            i += run;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}
