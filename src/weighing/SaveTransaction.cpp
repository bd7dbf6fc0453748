#include "weighing/SaveTransaction.h"

#include "core/EventLog.h"
#include "store/DataSource.h"
#include "store/DatabaseError.h"
#include "store/Weighings.h"
#include "weighing/Products.h"
#include "weighing/TicketCounter.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

enum class Stored { Yes, No, Unknown };

// After a failed commit: whether this very row is stored, asked on a fresh
// connection to the same database. A row with the ticket number but another
// product, moment or operator belongs to another station, so ours is not
// stored. (The weight is not compared: a column of fewer decimals may hold it
// rounded.)
Stored rowStored(const QSqlDatabase& db, const WeighingRow& row) {
    const QString name = db.connectionName() + QStringLiteral("-check");
    Stored answer = Stored::Unknown;
    {
        QSqlDatabase check = QSqlDatabase::cloneDatabase(db, name);
        if (check.open()) {
            const Result<std::optional<WeighingRow>> found = FindWeighing(check, row.RecNo);
            if (found) {
                const std::optional<WeighingRow>& stored = *found;
                answer = stored && stored->ProdCode == row.ProdCode &&
                                 stored->Moment == row.Moment && stored->Operator == row.Operator
                             ? Stored::Yes
                             : Stored::No;
            }
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

// Where the weight came from, as the log says it.
QString sourceWords(WeightSource source) {
    switch (source) {
    case WeightSource::Indicator:
        return QStringLiteral("indikator");
    case WeightSource::Typed:
        return QStringLiteral("diketik");
    case WeightSource::TypedWhileConnected:
        return QStringLiteral("diketik saat indikator terhubung");
    }
    return QString();
}

// One line in the log for each save, stored or not.
Result<SavedWeighing> logged(const SaveRequest& request, Result<SavedWeighing> result) {
    const QString what = QStringLiteral("produk \"%1\", berat %2 %3, sumber %4")
                             .arg(request.productText.trimmed(),
                                  request.weightShown.isEmpty() ? QString::number(request.weight)
                                                                : request.weightShown,
                                  request.unit, sourceWords(request.source));
    if (result)
        logInfo(QStringLiteral("Tersimpan: tiket %1, %2").arg(result->recNo, what));
    else
        logError(QStringLiteral("Gagal menyimpan (%1): %2").arg(what, result.error().message()));
    return result;
}

Result<SavedWeighing> storeWeighing(QSqlDatabase db, const SaveRequest& request,
                                    const std::function<void()>& whileWaiting) {
    WriteTransaction transaction(db, whileWaiting);
    if (!transaction.isActive())
        return transaction.failure();
    if (const Result<> budget = transaction.waitBudget(); !budget)
        return budget.error();

    const Result<qint64> ticket = DrawTicketNo(db, true);
    if (!ticket)
        return ticket.error();
    if (request.productIsNew) {
        if (const Result<> budget = transaction.waitBudget(); !budget)
            return budget.error();
        if (const Result<bool> added = insertProductIfAbsent(db, request.productText); !added)
            return added.error();
    }

    QDateTime moment = request.moment;
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    const WeighingRow row = WeighingRow::make(TicketText(*ticket), request.productText.trimmed(),
                                              request.weight, moment, request.operatorName);
    if (const Result<> budget = transaction.waitBudget(); !budget)
        return budget.error();
    LedgerEntry entry = LedgerEntryFor(LedgerEntry::Kind::Save, row);
    entry.WeightShown = request.weightShown;
    entry.Unit = request.unit;
    entry.Source = WeightSourceText(request.source);
    if (const Result<LedgerEntry> recorded = AppendLedgerEntry(db, entry); !recorded)
        return recorded.error().prefixed(
            QStringLiteral("Transaksi %1 tidak dapat dicatat di buku besar. ").arg(row.RecNo));
    if (const Result<> inserted = InsertWeighing(db, row); !inserted) {
        if (inserted.error().kind != StoreError::Kind::Refused)
            return inserted.error().prefixed(
                QStringLiteral("Transaksi %1 tidak dapat disimpan. ").arg(row.RecNo));
        // Asked after the rollback: some engines refuse every statement of a
        // transaction once one of them failed.
        transaction.rollback();
        const Result<std::optional<WeighingRow>> taken = FindWeighing(db, row.RecNo);
        if (taken && taken->has_value())
            return StoreError{StoreError::Kind::Refused,
                              QStringLiteral("Nomor tiket %1 sudah dipakai transaksi lain di "
                                             "database, karena penghitung nomor tiket "
                                             "(tblTicketNo) tertinggal. Minta pengelola database "
                                             "menyesuaikan penghitung itu dengan nomor tiket "
                                             "terakhir.")
                                  .arg(row.RecNo),
                              inserted.error().detail};
        return inserted.error().prefixed(
            QStringLiteral("Transaksi %1 tidak dapat disimpan. ").arg(row.RecNo));
    }
    SavedWeighing saved;
    saved.ticketNo = *ticket;
    saved.recNo = row.RecNo;
    if (!transaction.commit()) {
        const StoreError reason = transaction.failure();
        switch (rowStored(db, row)) {
        case Stored::Yes:
            return saved; // the old connection is gone; no preview from it
        case Stored::No:
            return reason;
        case Stored::Unknown:
            return StoreError{
                StoreError::Kind::Uncertain,
                QStringLiteral("Transaksi %1 mungkin sudah tersimpan: hubungan ke database "
                               "terputus saat penyimpanan diselesaikan, jadi hasilnya belum dapat "
                               "dipastikan. Setelah database dapat dihubungi lagi, periksa tiket "
                               "%1 di Daftar Transaksi sebelum menekan \"Simpan\" lagi, agar "
                               "penimbangan ini tidak tersimpan dua kali. %2")
                    .arg(row.RecNo, reason.text),
                reason.detail};
        }
    }
    if (const Result<qint64> next = PeekTicketNo(db); next)
        saved.nextTicketNo = *next;
    return saved;
}

} // namespace

Result<SavedWeighing> SaveTransaction(QSqlDatabase db, const SaveRequest& request,
                                      const std::function<void()>& whileWaiting) {
    return logged(request, storeWeighing(db, request, whileWaiting));
}

Result<SavedWeighing> SaveTransaction(const StationDatabase& database, const SaveRequest& request,
                                      const std::function<void()>& whileWaiting) {
    return logged(request, database.run<SavedWeighing>([&](QSqlDatabase db) {
        return storeWeighing(db, request, whileWaiting);
    }));
}
