// Measures what the operator waits for when pressing "Simpan" (without the
// ticket print), a ticket-number draw, and beside them the bare engine: one
// open SQLite connection appending the same row with the same durability
// (WAL journal, synchronous FULL, one commit per row).

#include "TestStation.h"
#include "db/DataSource.h"
#include "db/DatabaseSetup.h"
#include "ledger/Ledger.h"
#include "reports/ReportPrinter.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "station/Station.h"
#include "station/StationStartup.h"
#include "weighing/SaveTransaction.h"
#include "weighing/TicketCounter.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile90(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[qsizetype(values.size() * 0.9)];
}

double timeMs(const std::function<bool()>& work, bool* ok) {
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return timer.nsecsElapsed() / 1e6;
}

void report(const char* name, const QList<double>& samples) {
    std::printf("%-52s median %7.3f ms   p90 %7.3f ms\n", name, median(samples),
                percentile90(samples));
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    MessageBox::setTestMode(true);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    QTemporaryDir dir;
    Result<std::unique_ptr<Station>> station = Station::open(dir.path(), StationPurpose::Window);
    if (!station) {
        std::fprintf(stderr, "%s\n", qPrintable(station.error().message()));
        return 1;
    }
    // The bench's own reads and writes go to the station's database.
    ChooseTestDatabase((*station)->database());
    ReportPrinter printer(**station);
    frmMain window(**station, printer);
    // The start's ledger check runs beside the window: it ends before the
    // bench writes behind the ledger's back (the bare engine's rows).
    if (auto* check = window.findChild<StartLedgerCheck*>(QStringLiteral("startLedgerCheck"))) {
        QElapsedTimer waited;
        waited.start();
        while (check->busy() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    window.settings()->update([](AppSettingsRecord& s) {
        s.PrintTicketWhenSaved = 0;
        s.Operator = QStringLiteral("Bench");
    });
    auto* products = window.findChild<QComboBox*>(QStringLiteral("cmbProducts"));
    auto* weight = window.findChild<QLineEdit*>(QStringLiteral("txtWeight"));
    {
        const Connection seed = OpenTestConnection();
        QSqlQuery query(seed.database());
        for (int i = 0; i < 50; ++i)
            query.exec(QStringLiteral("INSERT INTO tblProducts (Code, Name) VALUES ('P%1', 'P%1')")
                           .arg(i, 2, 10, QLatin1Char('0')));
    }
    // The product list as the window shows it after the seeding.
    window.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    products->clear();
    for (int i = 0; i < 50; ++i)
        products->addItem(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));

    // The bare engine: one connection kept open, one prepared statement.
    QSqlDatabase bare =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    bare.setDatabaseName(dir.filePath(QStringLiteral("dBaseBrevan.db")));
    if (!bare.open())
        return 1;
    QSqlQuery bareSetup(bare);
    bareSetup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    bareSetup.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    QSqlQuery bareInsert(bare);
    bareInsert.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                      "Operator) VALUES (?, ?, ?, ?, ?)"));

    // The least any save with this data layout can cost: the same writes (the
    // counter read and set, the ledger's last entry read, a ledger entry of
    // the same size, the row) in one transaction, on a copy of the database
    // so its unsigned entries stay out of the station's chain; no signature,
    // no head file, no checks.
    const QString floorPath = dir.filePath(QStringLiteral("floor.db"));
    if (!bareSetup.exec(QStringLiteral("VACUUM INTO '%1'").arg(floorPath)))
        return 1;
    QSqlDatabase floor =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
    floor.setDatabaseName(floorPath);
    if (!floor.open())
        return 1;
    QSqlQuery floorSetup(floor);
    floorSetup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    floorSetup.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    QSqlQuery floorBegin(floor), floorCommit(floor), floorCounter(floor), floorSet(floor),
        floorLast(floor), floorEntry(floor), floorRow(floor);
    floorBegin.prepare(QStringLiteral("BEGIN IMMEDIATE"));
    floorCommit.prepare(QStringLiteral("COMMIT"));
    floorCounter.prepare(
        QStringLiteral("SELECT No, rowid FROM tblTicketNo ORDER BY DT, rowid LIMIT 1"));
    floorSet.prepare(QStringLiteral("UPDATE tblTicketNo SET No = ? WHERE rowid = ?"));
    floorLast.prepare(QStringLiteral(
        "SELECT Seq, Mac FROM tblLedger WHERE Seq = (SELECT MAX(Seq) FROM tblLedger)"));
    floorEntry.prepare(QStringLiteral(
        "INSERT INTO tblLedger (Seq, Kind, RecNo, ProdCode, Weight, WeightShown, Unit, DT, "
        "Operator, Station, Source, Moment, Mac) VALUES (?, 'save', ?, 'P07', 12.5, '12.5', "
        "'kg', '2009-12-11 14:05:33', 'Bench', 'Bench', 'manual', '2009-12-11T14:05:33', ?)"));
    floorRow.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                    "Operator) VALUES (?, 'P07', 12.5, '2009-12-11 14:05:33', "
                                    "'Bench')"));
    const QString floorMac(192, QLatin1Char('a'));
    auto floorSave = [&] {
        if (!floorBegin.exec() || !floorCounter.exec() || !floorCounter.next())
            return false;
        const qint64 ticket = floorCounter.value(0).toLongLong() + 1;
        floorSet.addBindValue(ticket);
        floorSet.addBindValue(floorCounter.value(1));
        floorCounter.finish();
        if (!floorSet.exec() || !floorLast.exec() || !floorLast.next())
            return false;
        floorEntry.addBindValue(floorLast.value(0).toLongLong() + 1);
        floorLast.finish();
        const QString recNo = QStringLiteral("F%1").arg(ticket, 8, 10, QLatin1Char('0'));
        floorEntry.addBindValue(recNo);
        floorEntry.addBindValue(floorMac);
        floorRow.addBindValue(recNo);
        return floorEntry.exec() && floorRow.exec() && floorCommit.exec();
    };

    // The station's database as the window holds it: one connection kept per
    // thread, lent to each operation.
    const StationDatabase database = window.stationDatabase();
    QList<double> windowSaves, plainSaves, draws, opens, bareInserts, floorSaves;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        // The window's save: check, one database transaction, list refresh.
        products->setCurrentIndex(i % 50);
        weight->setText(QStringLiteral("12.5"));
        windowSaves << timeMs(
            [&] {
                window.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
                return weight->text().isEmpty();
            },
            &ok);
        // The save alone: the kept connection, transaction, counter, row, ledger, commit.
        SaveRequest request;
        request.productText = QStringLiteral("P07");
        request.weight = 12.5;
        request.moment = QDateTime::currentDateTime();
        request.operatorName = QStringLiteral("Bench");
        plainSaves << timeMs([&] { return SaveTransaction(database, request).ok(); }, &ok);
        draws << timeMs([&] { return NextTicketNo(database, true).ok(); }, &ok);
        // What an operation would pay without the kept connection: opening
        // one and a first read.
        opens << timeMs(
            [&] {
                const Connection connection = OpenTestConnection();
                DirectExecutor executor(connection.database());
                return TicketCounter(executor).peek().ok();
            },
            &ok);
        bareInserts << timeMs(
            [&] {
                bareInsert.addBindValue(QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')));
                bareInsert.addBindValue(QStringLiteral("P07"));
                bareInsert.addBindValue(12.5);
                bareInsert.addBindValue(QStringLiteral("2009-12-11 14:05:33"));
                bareInsert.addBindValue(QStringLiteral("Bench"));
                return bareInsert.exec();
            },
            &ok);
        floorSaves << timeMs(floorSave, &ok);
    }
    if (!ok || !MessageBox::shown().isEmpty()) {
        std::printf("bench_save: a step failed: %s\n",
                    qPrintable(MessageBox::shown().isEmpty()
                                   ? bareInsert.lastError().text() + floor.lastError().text()
                                   : MessageBox::shown().last().text));
        return 1;
    }

    std::printf("%d rounds, database %s (WAL, synchronous FULL)\n", rounds,
                qPrintable(dir.filePath(QStringLiteral("dBaseBrevan.db"))));
    report("save in the window (the Simpan button, no print)", windowSaves);
    report("save (SaveTransaction, the kept connection)", plainSaves);
    report("ticket-number draw (NextTicketNo, the kept connection)", draws);
    report("a fresh connection and a first read", opens);
    report("bare SQLite insert of the same row", bareInserts);
    report("bare: the save's writes in one transaction", floorSaves);
    // Part of each save: the check of the entry it is signed onto (that
    // entry's hash and Ed25519 signature).
    {
        const Connection connection = OpenTestConnection();
        const Result<std::vector<LedgerEntry>> entries = ReadLedger(connection.database());
        const Result<LedgerKeys> keys = LedgerKeyFor(connection.database());
        if (!entries || entries->size() < 2 || !keys)
            return 1;
        const LedgerEntry& last = entries->back();
        const QString previous = (*entries)[entries->size() - 2].Mac;
        QList<double> checks;
        for (int i = 0; i < rounds; ++i)
            checks << timeMs(
                [&] {
                    return CheckLedgerSignature(*keys, last, previous) == SignatureCheck::Holds;
                },
                &ok);
        if (!ok)
            return 1;
        report("check of the entry before (in each save above)", checks);
        std::printf("share of the save spent on that check: %.1f %%\n",
                    100 * median(checks) / median(plainSaves));
    }
    const double bareMedian = median(bareInserts);
    std::printf("ratio window save / bare insert:  %.2f\n", median(windowSaves) / bareMedian);
    std::printf("ratio save / bare insert:         %.2f\n", median(plainSaves) / bareMedian);
    std::printf("ratio ticket draw / bare insert:  %.2f\n", median(draws) / bareMedian);
    std::printf("ratio bare save's writes / bare insert: %.2f (the least a save costs here)\n",
                median(floorSaves) / bareMedian);
    std::printf("target: save within 1.5x the bare insert\n");
    return 0;
}
