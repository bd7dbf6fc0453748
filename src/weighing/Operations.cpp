#include "weighing/Operations.h"

#include "core/Clock.h"
#include "core/EventLog.h"
#include "db/DataSource.h"
#include "db/Executor.h"
#include "store/TicketPrints.h"
#include "store/Weighings.h"

#include <functional>

namespace {

// Runs change in one write transaction on a connection of its own and
// commits when it succeeds; a failure anywhere leaves the database as it was.
Result<> inOneTransaction(const StationDatabase& database,
                          const std::function<Result<>(Executor& executor)>& change) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return connection.failure();
    DirectExecutor executor(connection.database());
    if (const Result<> begun = executor.begin().result(); !begun)
        return begun;
    if (const Result<> changed = change(executor); !changed)
        return changed;
    return executor.commit().result();
}

} // namespace

Result<int> RemoveWeighing(const StationDatabase& database, const QString& recNo,
                           const QString& actor, const QString& reason, const QString& unit) {
    int deleted = 0;
    const Result<> removed = inOneTransaction(database, [&](Executor& executor) {
        const QSqlDatabase db = executor.database();
        const Result<std::optional<WeighingRow>> row = FindWeighing(db, recNo);
        if (!row)
            return Result<>(row.error());
        if (!*row)
            return Result<>();
        const Result<int> count = DeleteWeighing(db, recNo);
        if (!count)
            return Result<>(count.error());
        deleted = *count;
        // The whole row goes into the ledger, so what was deleted stays known.
        LedgerEntry entry = LedgerEntryFor(LedgerEntry::Kind::Delete, **row);
        const Result<QString> savedUnit = SavedUnit(db, recNo);
        if (!savedUnit)
            return Result<>(savedUnit.error());
        entry.Unit = savedUnit->isNull() ? unit : *savedUnit;
        entry.Actor = actor;
        entry.Reason = reason;
        if (const Result<LedgerEntry> recorded = AppendLedgerEntry(executor, entry); !recorded)
            return Result<>(recorded.error());
        return Result<>();
    });
    if (!removed) {
        logError(QStringLiteral("Gagal menghapus transaksi %1: %2")
                     .arg(recNo, removed.error().message()));
        return removed.error();
    }
    if (deleted > 0)
        logInfo(QStringLiteral("Dihapus: transaksi %1 oleh %2, alasan: %3")
                    .arg(recNo, actor, reason.isEmpty() ? QStringLiteral("(kosong)") : reason));
    return deleted;
}

Result<LedgerEntry::Kind> RecordPrintedTicket(const StationDatabase& database, const QString& recNo,
                                              const QString& actor) {
    // A database that lacks the record of printed tickets gets it first, in
    // a schema change of its own.
    {
        const Connection connection = database.OpenConnection();
        // When it cannot be made here, recording the print below says why.
        if (connection.isOpen())
            static_cast<void>(CreateTicketPrintTable(connection.database()));
    }
    LedgerEntry::Kind kind = LedgerEntry::Kind::Print;
    const Result<> recorded = inOneTransaction(database, [&](Executor& executor) {
        const QSqlDatabase db = executor.database();
        const Result<std::optional<WeighingRow>> row = FindWeighing(db, recNo);
        if (!row)
            return Result<>(row.error());
        // The record of printed tickets tells a reprint from a first print,
        // and takes this print in the same transaction as its entry.
        const Result<int> before = TicketPrintCount(db, recNo);
        const Result<> printed =
            before ? RecordTicketPrint(db, recNo, Clock::now()) : Result<>(before.error());
        if (!printed)
            return Result<>(Failure(QStringLiteral("Catatan cetak tiket tidak dapat disimpan."),
                                    printed.error().detail));
        kind = *before > 0 ? LedgerEntry::Kind::Reprint : LedgerEntry::Kind::Print;
        WeighingRow ticket;
        ticket.RecNo = recNo;
        LedgerEntry entry = LedgerEntryFor(kind, *row ? **row : ticket);
        entry.Actor = actor;
        if (const Result<LedgerEntry> appended = AppendLedgerEntry(executor, entry); !appended)
            return Result<>(appended.error());
        return Result<>();
    });
    if (!recorded)
        return recorded.error();
    return kind;
}

Result<LedgerEntry> RecordLedgerEntry(const StationDatabase& database, const LedgerEntry& entry) {
    std::optional<LedgerEntry> made;
    const Result<> recorded = inOneTransaction(database, [&](Executor& executor) {
        const Result<LedgerEntry> appended = AppendLedgerEntry(executor, entry);
        if (!appended)
            return Result<>(appended.error());
        made = *appended;
        return Result<>();
    });
    if (!recorded)
        return recorded.error();
    return *made;
}
