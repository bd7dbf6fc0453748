/*
 * Checks FormatTemplate against a table of templates, values and expected results at one fixed
 * moment in a US English locale. A run of '#' pads the value with zeros to the run's length, and a
 * longer value is kept whole. Lower-case d, m, y, h and s take parts of the date and time.
 * Upper-case letters and other characters are copied as they stand.
 */
#include "core/Clock.h"
#include "weighing/FormatTemplate.h"
#include "widgets/TestSeams.h"

#include <QLocale>
#include <QtTest>

class FormatTemplateTest : public QObject {
    Q_OBJECT
private slots:
    // Every date in the rows comes from this moment: Friday 11 December 2009, 14:05:07. The locale
    // sets the English day and month names and the US long and short date forms.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::set(QDateTime(QDate(2009, 12, 11), QTime(14, 5, 7)));
    }
    // Puts the clock back so later code reads the real time.
    void cleanupTestCase() { Clock::reset(); }
    void format_data();
    void format();
};

void FormatTemplateTest::format_data() {
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("ticket 1") << "####"
                              << "1"
                              << "0001";
    QTest::newRow("ticket 123") << "####"
                                << "123"
                                << "0123";
    // A value with more digits than the run is not cut: "10000" stays as it is.
    QTest::newRow("five digits") << "####"
                                 << "10000"
                                 << "10000";
    QTest::newRow("longer than run") << "####"
                                     << "123456"
                                     << "123456";
    QTest::newRow("two") << "##"
                         << "7"
                         << "07";
    QTest::newRow("single") << "#"
                            << "7"
                            << "7";
    QTest::newRow("prefix") << "A-###"
                            << "5"
                            << "A-005";
    // Two separate single '#' each take the whole value unpadded, so "T#-#" with 5 gives "T5-5".
    QTest::newRow("singles apart") << "T#-#"
                                   << "5"
                                   << "T5-5";
    QTest::newRow("run at the end") << "AB##"
                                    << "3"
                                    << "AB03";
    QTest::newRow("date and number") << "yymm-####"
                                     << "42"
                                     << "0912-0042";
    QTest::newRow("full date") << "ddmmyyyy"
                               << ""
                               << "11122009";
    QTest::newRow("hour and second") << "hh.ss"
                                     << ""
                                     << "14.07";
    QTest::newRow("upper case copied") << "Dd"
                                       << ""
                                       << "D11";
    // After "hh", "mm" still means the month (12), not the minutes (05).
    QTest::newRow("m after h is the month") << "hhmm"
                                            << ""
                                            << "1412";
    // A lone y is the day of the year: 334 days up to the end of November plus 11 gives 345.
    QTest::newRow("day of year") << "y"
                                 << ""
                                 << "345";
    QTest::newRow("no leading zeros") << "d/m h:s"
                                      << ""
                                      << "11/12 14:7";
    QTest::newRow("short names") << "ddd mmm"
                                 << ""
                                 << "Fri Dec";
    QTest::newRow("full names") << "dddd, mmmm"
                                << ""
                                << "Friday, December";
    QTest::newRow("long date") << "dddddd"
                               << ""
                               << "Friday, December 11, 2009";
    // The span from the first d to the last d counts as one run, and this row expects the US short
    // date.
    QTest::newRow("one run from first to last") << "dd-dd"
                                                << ""
                                                << "12/11/09";
    // An empty template gives an empty result whatever the value.
    QTest::newRow("empty") << ""
                           << "9"
                           << "";
}

void FormatTemplateTest::format() {
    QFETCH(QString, templateText);
    QFETCH(QString, value);
    QFETCH(QString, result);
    QCOMPARE(FormatTemplate(templateText, value), result);
}

QTEST_GUILESS_MAIN(FormatTemplateTest)
#include "tst_formattemplate.moc"
