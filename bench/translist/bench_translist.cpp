// Measures what the operator waits for when listing a long range in the
// transaction list (search, model and the first paint of the view), scrolling
// to the end and selecting there, and beside them the bare query of the same
// rows: through Qt SQL and through SQLite itself. Ends with the process's
// memory while the list is up.

#include "TestStation.h"
#include "db/DataSource.h"
#include "reports/ReportPrinter.h"
#include "schema/StationSetup.h"
#include "settings/AppSettings.h"
#include "store/Weighings.h"
#include "translist/TransListModel.h"
#include "translist/frmTransList.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifdef BREVAN_BENCH_RAW_SQLITE
#include <sqlite3.h>
#endif

namespace {

// The range holds 100000 weighings and 50000 more fall outside it, so a correct listing must show
// exactly RangeRows rows. main's exit code checks this.
constexpr int RangeRows = 100000;
constexpr int OutsideRows = 50000;
const QDate RangeFirst(2009, 5, 1);
const QDate RangeLast(2009, 5, 31);

// Sorts a copy and takes the middle value, or the mean of the two middle values for an even count.
// For example {4, 1, 3, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times each call of work in milliseconds. count keeps only the last round's return, which every
// caller uses as the row count for its report line.
QList<double> timeRounds(int rounds, const std::function<qint64()>& work, qint64* count) {
    QList<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        *count = work();
        samples << timer.nsecsElapsed() / 1e6;
    }
    return samples;
}

// "best" is the smallest sample, the round least disturbed by other work.
void report(const char* name, const QList<double>& samples, qint64 rows) {
    std::printf("%-46s median %8.1f ms   best %8.1f ms   (%lld rows)\n", name, median(samples),
                *std::min_element(samples.begin(), samples.end()), rows);
}

// Reads the Linux per-process status file and returns the text after the key, with whitespace
// collapsed. For "VmRSS:\t  51234 kB" it returns "51234 kB". It returns "?" when the file cannot
// be read or the key is absent.
QString memoryLine(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(int(qstrlen(key)) + 1).simplified());
    }
    return QStringLiteral("?");
}

// Weighings spread evenly over the range, and more before and after it.
bool fill(QString* error) {
    Connection connection = OpenTestConnection();
    if (!connection.isOpen()) {
        *error = connection.errorText();
        return false;
    }
    QSqlDatabase db = connection.database();
    // All 150000 inserts go into one transaction, so the whole fill waits for only one commit.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                  "Operator) VALUES (?, ?, ?, ?, ?)"));
    const QDateTime start(RangeFirst, QTime(0, 0));
    // 31 days of 86400 s gives 2678400 s. In-range row i lands at 2678400 * i / 100000 s after May
    // 1. For example, i = 50000 gives 2009-05-16 12:00, and the last row, i = 99999, lands 27 s
    // before June 1, so every one stays inside.
    const qint64 rangeSeconds = qint64(RangeFirst.daysTo(RangeLast) + 1) * 86400;
    for (int i = 0; i < RangeRows + OutsideRows; ++i) {
        QDateTime moment;
        // Outside rows alternate by parity. Odd rows go 1 + 13i s before the range and even rows
        // go 1 + 13i s past its end. Since i is at least 100000, each one is more than 15 days
        // away from the range.
        if (i < RangeRows)
            moment = start.addSecs(rangeSeconds * i / RangeRows);
        else if (i % 2)
            moment = start.addSecs(-1 - qint64(i) * 13);
        else
            moment = start.addSecs(rangeSeconds + 1 + qint64(i) * 13);
        // i + 1 is at most 150000, so six digits always suffice, for example "000042".
        insert.addBindValue(QString::number(i + 1).rightJustified(6, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("Barang %1").arg(i % 40));
        insert.addBindValue(1000.0 + (i % 5000) / 4.0);
        insert.addBindValue(StoredDateTimeText(moment));
        insert.addBindValue(QStringLiteral("Operator"));
        if (!insert.exec()) {
            *error = insert.lastError().text();
            return false;
        }
    }
    return db.commit();
}

// Rows sort by time, then by RecNo as a number: a shorter zero-stripped text ranks first. So
// "000009" (stripped "9") comes before "000010" (stripped "10").
const char* RangeQuery = "SELECT RecNo, ProdCode, DT, Weight, Operator FROM tblTransactions "
                         "WHERE DT >= ? AND DT <= ? "
                         "ORDER BY DT, length(ltrim(RecNo, '0')), ltrim(RecNo, '0'), RecNo";

QString lowBound() {
    return StoredDateTimeText(QDateTime(RangeFirst, QTime(0, 0)));
}
// The upper bound is midnight after the last day. The filled outside rows all lie more than a
// second past it, so the inclusive <= picks up none of them.
QString highBound() {
    return StoredDateTimeText(QDateTime(RangeLast.addDays(1), QTime(0, 0)));
}

} // namespace

int main(int argc, char* argv[]) {
    // This runs headless unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageBox::setTestMode(true);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("dBaseBrevan.db"));
    QString error;
    if (const Result<> made = CreateDatabaseFile(database); !made)
        error = made.error().message();
    // An error from creating the file stops the chain before the test database is set up or
    // filled.
    if (!error.isEmpty() || !UseTestDatabase(database) || !fill(&error)) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d weighings in the range %s .. %s, %d outside it; %d rounds\n", RangeRows,
                qPrintable(RangeFirst.toString(Qt::ISODate)),
                qPrintable(RangeLast.toString(Qt::ISODate)), OutsideRows, rounds);
    std::printf("memory before listing: VmRSS %s, VmHWM %s\n", qPrintable(memoryLine("VmRSS:")),
                qPrintable(memoryLine("VmHWM:")));

    const Settings settings;
    ReportPrinter printer(dir.path(), settings, TestDatabase());
    frmTransList window(dir.path(), &settings, nullptr, TestDatabase(), printer);
    window.show();
    // The window's controls, found once by name so the rounds time the window alone.
    auto* dtStart = window.findChild<QDateEdit*>(QStringLiteral("dtStart"));
    auto* dtEnd = window.findChild<QDateEdit*>(QStringLiteral("dtEnd"));
    auto* search = window.findChild<QPushButton*>(QStringLiteral("PushButton1"));
    auto* lvTrans = window.findChild<QTreeView*>(QStringLiteral("lvTrans"));
    if (!dtStart || !dtEnd || !search || !lvTrans)
        qFatal("the transaction list lacks a control");
    QAbstractItemModel* model = lvTrans->model();
    dtStart->setDate(RangeFirst);
    dtEnd->setDate(RangeLast);
    // Lets the date changes settle before the first timed round.
    QCoreApplication::processEvents();
    qint64 rows = 0;

    // What the operator waits for: the search, the model and the view painted.
    const QList<double> listing = timeRounds(
        rounds,
        [&] {
            search->click();
            // grab forces the viewport to paint, so each round includes the first paint and not
            // only the model.
            lvTrans->viewport()->grab();
            return qint64(model->rowCount());
        },
        &rows);
    report("list in the window (search + first paint)", listing, rows);
    // Kept apart because the later rounds overwrite rows.
    const qint64 listedRows = rows;

    const QList<double> scrolling = timeRounds(
        rounds,
        [&] {
            lvTrans->scrollToBottom();
            const QModelIndex last = model->index(model->rowCount() - 1, 0);
            lvTrans->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
            lvTrans->viewport()->grab();
            lvTrans->scrollToTop();
            lvTrans->viewport()->grab();
            // The reported count here is the two trips, end and top, not a number of rows.
            return qint64(2);
        },
        &rows);
    report("scroll to the end, select, back (paints)", scrolling, rows);

    std::printf("memory with the list up:   VmRSS %s, VmHWM %s\n", qPrintable(memoryLine("VmRSS:")),
                qPrintable(memoryLine("VmHWM:")));

    // The bare query through Qt SQL, on a connection that is already open.
    Connection connection = OpenTestConnection();
    const QList<double> qtSql = timeRounds(
        rounds,
        [&] {
            QSqlQuery query(connection.database());
            // With forward-only, Qt need not keep rows it has passed, which matches the raw C loop
            // below.
            query.setForwardOnly(true);
            query.prepare(QString::fromLatin1(RangeQuery));
            query.addBindValue(lowBound());
            query.addBindValue(highBound());
            query.exec();
            qint64 n = 0;
            while (query.next()) {
                // Each value is fetched and discarded, so the conversion cost is timed as the
                // model would pay it.
                for (int column = 0; column < 5; ++column)
                    query.value(column);
                ++n;
            }
            return n;
        },
        &rows);
    report("bare query, Qt SQL", qtSql, rows);

#ifdef BREVAN_BENCH_RAW_SQLITE
    // The separate read-only handle works on the same file the window lists.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray low = lowBound().toUtf8();
    const QByteArray high = highBound().toUtf8();
    const QList<double> bare = timeRounds(
        rounds,
        [&] {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(raw, RangeQuery, -1, &statement, nullptr);
            // SQLITE_STATIC fits here because low and high outlive every statement prepared in the
            // rounds.
            sqlite3_bind_text(statement, 1, low.constData(), int(low.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, high.constData(), int(high.size()), SQLITE_STATIC);
            qint64 n = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                sqlite3_column_text(statement, 0);
                sqlite3_column_text(statement, 1);
                sqlite3_column_text(statement, 2);
                sqlite3_column_double(statement, 3);
                sqlite3_column_text(statement, 4);
                ++n;
            }
            sqlite3_finalize(statement);
            return n;
        },
        &rows);
    sqlite3_close(raw);
    report("bare query, SQLite C API", bare, rows);
    std::printf("ratio list / bare SQLite: %.1fx\n", median(listing) / median(bare));
#endif
    std::printf("ratio list / bare Qt SQL: %.1fx\n", median(listing) / median(qtSql));
    std::printf("targets: list < 1000 ms, within 5x the bare query, memory < 200 MB; "
                "listed %lld rows\n",
                listedRows);
    // Only the row count decides the exit code. The targets printed above are for reading and are
    // not enforced.
    return listedRows == RangeRows ? 0 : 1;
}
