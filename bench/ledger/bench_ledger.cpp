// The ledger's costs: signing one entry, and "brevan verify" (the same
// check, in process) on a station of 100,000 and 1,000,000 weighings, each
// with its signed save entry. Prints figures only.
//
//   bench_ledger [COUNT...]      (default: 100000 1000000)
//
// With BENCH_LEDGER_KEEP=DIR the last station is filled in DIR and left
// there, for "/usr/bin/time -v brevan verify --station DIR" (time and peak
// memory of the program itself).

#include "TestStation.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerCheck.h"
#include "schema/StationSetup.h"
#include "store/Weighings.h"
#include "weighing/TicketCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

// Fills the station's database with count weighings and their save entries,
// signed as the program signs them, in one transaction.
bool fill(const QString& folder, qint64 count) {
    const Connection connection = OpenTestConnection();
    QSqlDatabase db = connection.database();
    // The signing keys come from the database itself, so every entry below verifies against the
    // same keys that VerifyStation later reads there.
    const Result<LedgerKeys> keys = LedgerKeyFor(db);
    if (!keys)
        return false;
    // The ledger must already hold at least one entry; an empty one means there is no entry to
    // sign the first weighing onto, so the fill gives up.
    const Result<std::vector<LedgerEntry>> begin = ReadLedger(db);
    if (!begin || begin->empty())
        return false;
    // Each entry is signed onto the Mac of the entry before it, starting from the last one already
    // in the ledger; this chain is what the verify walks.
    QString previous = begin->back().Mac;
    QSqlQuery weighing(db);
    QSqlQuery entry(db);
    // All count rows and entries go into one transaction, committed at the end, so a million
    // inserts cost one commit rather than a million.
    db.transaction();
    weighing.prepare(QStringLiteral("INSERT INTO tblTransactions VALUES (?, ?, ?, ?, ?)"));
    entry.prepare(
        QStringLiteral("INSERT INTO tblLedger (Seq, Kind, RecNo, ProdCode, Weight, "
                       "WeightShown, Unit, DT, Operator, Station, Source, Moment, Mac, Extra) "
                       "VALUES (?, 'save', ?, ?, ?, ?, 'kg', ?, ?, 'Bench', 'typed', ?, ?, ?)"));
    const QDateTime start(QDate(2026, 1, 1), QTime(6, 0));
    for (qint64 i = 1; i <= count; ++i) {
        // Weighings are 20 seconds apart: i = 3 gives 06:01:00 on the start day.
        const QDateTime moment = start.addSecs(i * 20);
        // The weight cycles through 500 steps of a quarter: i = 6 gives 1001.5, i = 499 gives
        // 1124.75, and i = 500 starts again at 1000.
        const WeighingRow row =
            WeighingRow::make(TicketText(i), QStringLiteral("Jagung"), 1000 + double(i % 500) / 4,
                              moment, QStringLiteral("Sari"));
        LedgerEntry e = LedgerEntryFor(LedgerEntry::Kind::Save, row);
        // Seq runs one ahead of the loop index, so the first weighing's entry gets Seq 2.
        e.Seq = i + 1;
        e.WeightShown = QString::number(e.Weight.toDouble());
        e.Unit = QStringLiteral("kg");
        e.Station = QStringLiteral("Bench");
        e.Source = QStringLiteral("typed");
        // Entries are made after the Begin entry, never ahead of the clock.
        e.Moment = begin->front().Moment;
        // Signing must come before previous is moved on, since the Mac is computed over the link
        // to the entry before.
        SignLedgerEntry(*keys, e, previous);
        previous = e.Mac;
        // The bound values follow the column order of tblTransactions, because the INSERT above
        // names no columns.
        for (const QVariant& v : {QVariant(row.RecNo), QVariant(row.ProdCode), e.Weight,
                                  QVariant(e.DT), QVariant(row.Operator)})
            weighing.addBindValue(v);
        if (!weighing.exec())
            return false;
        for (const QVariant& v :
             {QVariant(e.Seq), QVariant(e.RecNo), QVariant(e.ProdCode), e.Weight,
              QVariant(e.WeightShown), QVariant(e.DT), QVariant(e.Operator), QVariant(e.Moment),
              QVariant(e.Mac), QVariant(e.Extra)})
            entry.addBindValue(v);
        if (!entry.exec())
            return false;
    }
    // The ticket counter is reset to a single row holding count, so it agrees with the last ticket
    // number filled.
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM tblTicketNo"));
    QSqlQuery counter(db);
    counter.prepare(QStringLiteral("INSERT INTO tblTicketNo (No, DT) VALUES (?, ?)"));
    counter.addBindValue(count);
    counter.addBindValue(StoredDateTimeText(start));
    counter.exec();
    Q_UNUSED(folder);
    return db.commit();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Each argument is read as a count; text that is not a number becomes 0.
    QList<qint64> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toLongLong();
    if (counts.isEmpty())
        counts = {100000, 1000000};

    {
        // One entry's signature, as a save makes it.
        const LedgerKeys keys = NewEd25519Keys();
        LedgerEntry e;
        e.kind = LedgerEntry::Kind::Save;
        e.RecNo = QStringLiteral("0042");
        e.ProdCode = QStringLiteral("Jagung");
        e.Weight = 1234.5;
        e.DT = e.Moment = QStringLiteral("2026-01-01 08:00:00");
        // A string of 128 zeros stands in as the first link of the chain.
        QString previous = QString(128, QLatin1Char('0'));
        constexpr int Rounds = 20000;
        QElapsedTimer timer;
        timer.start();
        // Each round signs onto the previous round's result and changes Seq, so no two rounds sign
        // the same input.
        for (int i = 0; i < Rounds; ++i) {
            e.Seq = i;
            previous = LedgerMac(keys, e, previous);
        }
        // Average microseconds per signature: 20,000 rounds in one second would give 50 us.
        const double signUs = timer.nsecsElapsed() / 1e3 / Rounds;
        e.Mac = LedgerMac(keys, e, previous);
        timer.restart();
        for (int i = 0; i < Rounds; ++i) {
            // Any failed check ends the program with status 1 before a time is printed.
            if (CheckLedgerSignature(keys, e, previous) != SignatureCheck::Holds)
                return 1;
        }
        std::printf("signing one entry (Ed25519)        %8.1f us\n", signUs);
        std::printf("checking one signature (Ed25519)   %8.1f us\n",
                    timer.nsecsElapsed() / 1e3 / Rounds);
    }

    const QString keep = qEnvironmentVariable("BENCH_LEDGER_KEEP");
    for (const qint64 count : counts) {
        QTemporaryDir temporary;
        // Only the last count is filled in BENCH_LEDGER_KEEP; every other count, or all of them
        // when it is unset, gets its own temporary folder.
        const QDir dir(keep.isEmpty() || count != counts.last() ? temporary.path() : keep);
        if (!dir.exists() && !QDir().mkpath(dir.path()))
            return 1;
        const QString database = dir.filePath(QStringLiteral("dBaseBrevan.db"));
        if (!UseTestDatabase(database) || !PrepareDatabase(TestDatabase())) {
            std::fprintf(stderr, "the database could not be made\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        if (!fill(dir.path(), count)) {
            std::fprintf(stderr, "filling failed\n");
            return 1;
        }
        const double fillS = timer.nsecsElapsed() / 1e9;
        QStringList lines;
        timer.restart();
        const VerifyStatus status = VerifyStation(FileDatabase(database), &lines);
        const double verifyS = timer.nsecsElapsed() / 1e9;
        std::printf("verify of %8lld weighings          %8.2f s  (status %d; filled in %.1f s; "
                    "%u threads)\n",
                    static_cast<long long>(count), verifyS, int(status), fillS,
                    std::max(1u, std::thread::hardware_concurrency()));
        // When the verify does not hold, its report lines are printed, indented, under the figure.
        if (status != VerifyHolds)
            std::printf("  %s\n", qPrintable(lines.join(QStringLiteral("\n  "))));
        lines.clear();
        timer.restart();
        // The final true asks for the run that checks every signature, as the printed label says.
        const VerifyStatus all =
            VerifyStation(FileDatabase(database), &lines, std::nullopt, QString(), true);
        std::printf("verify --all-signatures of %8lld   %8.2f s  (status %d)\n",
                    static_cast<long long>(count), timer.nsecsElapsed() / 1e9, int(all));
        // From that run's report, only the lines that begin with the summary phrase are shown.
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("Semua tanda tangan")))
                std::printf("  %s\n", qPrintable(line));
        }
    }
    return 0;
}
