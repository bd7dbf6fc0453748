#pragma once

// The report tests' station: a test station with the program's report
// templates, a database made from the schema (the test database too) and the
// settings the report printers read; and the weighings they print.

#include "TestStation.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QTest>

// Six weighings around 5 to 7 March 2009; the edges of the days are on purpose.
inline const QList<Weighing> SampleWeighings = {
    {"0001", "A01", 10.5, "2009-03-04 23:59:59", "Budi"},
    {"0002", "A01", 12, "2009-03-05 00:00:00", "Budi"},
    {"0003", "B02", 7.25, "2009-03-06 12:00:00", "Ani"},
    {"0004", "A01", 3, "2009-03-07 23:59:59", "Ani"},
    {"0005", "A'01", 4, "2009-03-08 00:00:00", "Ani"},
    {"0006", "B02", 5, "2009-03-07 08:00:00", "Budi"},
};

class ReportStation : public TestStation {
public:
    ReportStation() {
        QVERIFY(isValid());
        QVERIFY(copyReports());
        const Result<> made = createDatabase();
        QVERIFY2(made, qPrintable(made.error().message()));
        settings.update([](AppSettingsRecord& s) {
            s.Operator = QStringLiteral("Budi");
            s.Satuan = QStringLiteral("kg");
            s.DecDigit = 2;
            s.PrintTo = PrintToCode::Screen;
        });
    }

    // What the report printers of the tests read.
    Settings settings;
};
