// Times the report printer on a database of 100,000 weighings in a month: a
// ticket to PDF, and the daily recapitulation and the report per product over
// all rows until their preview is up, each beside the bare SQL query that
// reads the same rows.
//
//   bench_report [--keep <folder>]   (--keep leaves the PDFs in that folder)

#include "TestStation.h"
#include "db/DataSource.h"
#include "reports/ReportPreview.h"
#include "reports/frmPrintReport.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "store/Weighings.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Weighings are spread evenly over the 31 days of January.
constexpr int Weighings = 100000;
constexpr int Days = 31;

// Median of a few runs, in milliseconds.
double timeMs(int runs, const std::function<bool()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work()) {
            std::fprintf(stderr, "run failed\n");
            // A failed run ends the timing at once and returns -1, which main treats as a failed
            // print.
            return -1;
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool fill(const QString& path) {
    const Result<> made = CreateDatabaseFile(path);
    // UseTestDatabase points the test connections at the new file, so both fill and bareQuery work
    // on it.
    if (!made || !UseTestDatabase(path)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(made.error().message()));
        return false;
    }
    const Connection connection = OpenTestConnection();
    QSqlDatabase db = connection.database();
    // One transaction for all 100,000 inserts, committed once at the end.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                       "VALUES (?, ?, ?, ?, ?)"));
    const QDateTime start(QDate(2024, 1, 1), QTime(6, 0));
    for (int i = 0; i < Weighings; ++i) {
        // Day and time come from i: i = 99999 lands on day 99999 % 31 = 24 (25 January), at 3225 ×
        // 4 = 12900 seconds after 06:00, that is 09:35. So every row falls in January.
        const QDateTime moment = start.addDays(i % Days).addSecs((i / Days) * 4);
        // RecNo is zero-padded to five digits: i = 4999 gives "05000", the ticket printed and
        // queried below.
        insert.addBindValue(QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
        // Seven product codes, P0 to P6, used in turn.
        insert.addBindValue(QStringLiteral("P%1").arg(i % 7));
        // Weights climb in quarters from 100 to 224.75.
        insert.addBindValue(100.0 + (i % 500) / 4.0);
        insert.addBindValue(StoredDateTimeText(moment));
        insert.addBindValue(i % 2 ? QStringLiteral("Ani") : QStringLiteral("Budi"));
        if (!insert.exec())
            return false;
    }
    return db.commit();
}

// The bare engine: the same rows read with one prepared statement.
bool bareQuery(const QString& where, const QVariantList& values, int expected) {
    // A new connection is opened in each call, so the bare time includes opening it, as the
    // report's own work may.
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    // Forward-only, so rows are read once in order, without being kept for scrolling back.
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions WHERE ") +
        where + QStringLiteral(" ORDER BY DT, RecNo"));
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        return false;
    int rows = 0;
    double sum = 0;
    while (query.next()) {
        ++rows;
        sum += query.value(2).toDouble();
    }
    // Success needs exactly the expected row count and a positive weight sum; reading the weights
    // keeps the rows from going unread.
    return rows == expected && sum > 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageBox::setTestMode(true);
    QString keep;
    const QStringList args = app.arguments();
    // --keep is honoured only as exactly two arguments; anything else runs in a temporary folder.
    if (args.size() == 3 && args[1] == QLatin1String("--keep"))
        keep = args[2];

    QTemporaryDir dir;
    const QString folder = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(folder + QStringLiteral("/Reports"));
    for (const char* name : {"rptTicket.rpt", "rptDaily.rpt", "rptDByProd.rpt"}) {
        // QFile::copy will not overwrite an existing file, so each report is removed first to take
        // the current copy from the source tree.
        QFile::remove(folder + QStringLiteral("/Reports/") + QLatin1String(name));
        QFile::copy(QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/") + QLatin1String(name),
                    folder + QStringLiteral("/Reports/") + QLatin1String(name));
    }
    const QString database = folder + QStringLiteral("/bench.db");
    // The database is removed so that fill always starts from an empty file, also in a kept
    // folder.
    QFile::remove(database);
    if (!fill(database))
        return 1;
    Settings settings;
    settings.update([](AppSettingsRecord& s) {
        s.Operator = QStringLiteral("Budi");
        s.Satuan = QStringLiteral("kg");
        s.DecDigit = 2;
    });

    frmPrintReport printer(&settings, nullptr, TestDatabase());
    auto print = [&](const QString& pdf) {
        // The PDF target is set only around the print and cleared afterwards, so later prints go
        // back to the printer path.
        ReportOutput::setPrinterPdfTarget(pdf);
        const bool ok = printer.PrintReport(frmPrintReport::ToPrinter);
        ReportOutput::setPrinterPdfTarget(QString());
        return ok;
    };
    auto ticket = [&] {
        printer.setReportName(folder + QStringLiteral("/Reports/rptTicket.rpt"));
        printer.AddParameterFields(QStringLiteral("pDuplicate"), QStringLiteral("False"));
        printer.TicketSelectExpert(QStringLiteral("05000"));
        return print(folder + QStringLiteral("/ticket.pdf"));
    };
    // From the click to the preview on the screen.
    auto daily = [&](const char* report) {
        printer.setReportName(folder + QStringLiteral("/Reports/") + QLatin1String(report));
        printer.AddParameterFields(QStringLiteral("pFilter"), QString());
        printer.AddParameterFields(QStringLiteral("pDate1"), QStringLiteral("1/1/2024"));
        printer.AddParameterFields(QStringLiteral("pDate2"), QStringLiteral("1/31/2024"));
        printer.SelectExpert(QDate(2024, 1, 1), QDate(2024, 1, 31), QString());
        const bool shown = printer.PrintReport(frmPrintReport::ToScreen);
        // The previews made by the screen print are deleted, so each run starts without the
        // windows of the run before.
        for (ReportPreview* preview : printer.previews())
            delete preview;
        return shown;
    };

    const double ticketMs = timeMs(15, ticket);
    const double ticketSql = timeMs(
        15, [] { return bareQuery(QStringLiteral("RecNo = ?"), {QStringLiteral("05000")}, 1); });
    const double dailyMs = timeMs(3, [&] { return daily("rptDaily.rpt"); });
    const double byProductMs = timeMs(3, [&] { return daily("rptDByProd.rpt"); });
    // The range covers all of January, so every filled row must come back.
    const double rangeSql = timeMs(5, [] {
        return bareQuery(
            QStringLiteral("(DT >= ? AND DT < ?)"),
            {QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("2024-02-01 00:00:00")},
            Weighings);
    });
    // Any print error recorded by the printer, or any failed run, stops the program before the
    // table is printed.
    if (!printer.lastError().isEmpty() || ticketMs < 0 || dailyMs < 0 || byProductMs < 0) {
        std::fprintf(stderr, "a print failed: %s\n", qPrintable(printer.lastError()));
        return 1;
    }

    std::printf("%-48s %10s %12s\n", "work (median)", "report ms", "bare SQL ms");
    std::printf("%-48s %10.1f %12.2f\n", "ticket to PDF (target < 200 ms)", ticketMs, ticketSql);
    std::printf("%-48s %10.1f %12.2f\n", "rptDaily, 100,000 to the preview (< 1 s)", dailyMs,
                rangeSql);
    std::printf("%-48s %10.1f %12.2f\n", "rptDByProd, 100,000 to the preview (< 1.5 s)",
                byProductMs, rangeSql);
    if (!keep.isEmpty())
        std::printf("PDFs kept in %s\n", qPrintable(keep));
    return 0;
}
