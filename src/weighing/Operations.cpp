#include "weighing/Operations.h"

#include "core/EventLog.h"
#include "ledger/Ledger.h"
#include "store/Weighings.h"

Result<int> RemoveWeighing(const StationDatabase& database, const QString& recNo,
                           const QString& actor, const QString& reason, const QString& unit) {
    int deleted = 0;
    const Result<> removed = ChangeWithWeighing(
        database, recNo, [&](const QSqlDatabase& db, const std::optional<WeighingRow>& row) {
            if (!row)
                return Result<>();
            const Result<int> count = DeleteWeighing(db, recNo);
            if (!count)
                return Result<>(count.error());
            deleted = *count;
            // The whole row goes into the ledger, so what was deleted stays known.
            LedgerEntry entry = LedgerEntryFor(LedgerEntry::Kind::Delete, *row);
            const Result<QString> savedUnit = SavedUnit(db, recNo);
            if (!savedUnit)
                return Result<>(savedUnit.error());
            entry.Unit = savedUnit->isNull() ? unit : *savedUnit;
            entry.Actor = actor;
            entry.Reason = reason;
            if (const Result<LedgerEntry> recorded = AppendLedgerEntry(db, entry); !recorded)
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
