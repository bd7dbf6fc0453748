#include "weighing/SaveTransaction.h"

#include "core/EventLog.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/Executor.h"
#include "store/Products.h"
#include "store/TicketCounter.h"
#include "store/Weighings.h"
#include "weighing/TicketCounter.h"

#include <QSqlError>

#include <optional>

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

// The row a request stores under that ticket (its moment to the second).
WeighingRow rowFor(const SaveRequest& request, qint64 ticket) {
    QDateTime moment = request.moment;
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return WeighingRow::make(TicketText(ticket), request.productText.trimmed(), request.weight,
                             moment, request.operatorName);
}

LedgerEntry entryFor(const SaveRequest& request, const WeighingRow& row) {
    LedgerEntry entry = LedgerEntryFor(LedgerEntry::Kind::Save, row);
    entry.WeightShown = request.weightShown;
    entry.Unit = request.unit;
    entry.Source = WeightSourceText(request.source);
    return entry;
}

Error notRecorded(const Error& error, const WeighingRow& row) {
    return error.prefixed(
        QStringLiteral("Transaksi %1 tidak dapat dicatat di buku besar. ").arg(row.RecNo));
}

// The row's insert failed and the transaction is rolled back: a number that
// another transaction holds is named as such.
Error notInserted(const QSqlDatabase& db, const Error& error, const WeighingRow& row) {
    if (error.kind == Error::Kind::Refused) {
        const Result<std::optional<WeighingRow>> taken = FindWeighing(db, row.RecNo);
        if (taken && taken->has_value())
            return Error{Error::Kind::Refused,
                         QStringLiteral("Nomor tiket %1 sudah dipakai transaksi lain di "
                                        "database, karena penghitung nomor tiket "
                                        "(tblTicketNo) tertinggal. Minta pengelola database "
                                        "menyesuaikan penghitung itu dengan nomor tiket "
                                        "terakhir.")
                             .arg(row.RecNo),
                         error.detail};
    }
    return error.prefixed(QStringLiteral("Transaksi %1 tidak dapat disimpan. ").arg(row.RecNo));
}

// The commit failed or its answer was lost: whether the row is stored
// decides what the save reports.
Result<SavedWeighing> afterFailedCommit(const QSqlDatabase& db, const WeighingRow& row,
                                        const SavedWeighing& saved, const Error& reason) {
    switch (rowStored(db, row)) {
    case Stored::Yes:
        return saved; // the old connection is gone; no preview from it
    case Stored::No:
        return reason;
    case Stored::Unknown:
        break;
    }
    return Error{Error::Kind::Uncertain,
                 QStringLiteral("Transaksi %1 mungkin sudah tersimpan: hubungan ke database "
                                "terputus saat penyimpanan diselesaikan, jadi hasilnya belum "
                                "dapat dipastikan. Setelah database dapat dihubungi lagi, "
                                "periksa tiket %1 di Daftar Transaksi sebelum menekan "
                                "\"Simpan\" lagi, agar penimbangan ini tidak tersimpan dua "
                                "kali. %2")
                     .arg(row.RecNo, reason.text),
                 reason.detail};
}

// The save over an executor, with its sync points: on a server each sync
// point is one round trip, three in all (BEGIN and the counter's read; the
// counter's set, a new product, the chain's lock and the read of its last
// entries; the ledger's entry, the row, COMMIT and the next number's read).
// An empty counter, which the draw makes, or a ledger that must count its
// station's entries first takes sync points of its own.
Result<SavedWeighing> storeWeighing(Executor& executor, const SaveRequest& request,
                                    const std::function<void()>& whileWaiting) {
    const QSqlDatabase db = executor.database();
    TicketCounter counter(executor);
    Products products(executor);
    // The counter's row is locked as it is read, so a round repeats only
    // when another station changed it in a way the lock did not follow.
    for (int attempt = 0; attempt < 50; ++attempt) {
        LedgerAppend ledger;
        // On a server the station's key and head are read before the
        // counter's row is locked; a failure to read them is told once the
        // ticket is known. A file's transaction holds the database's write
        // lock from its start, so they are read inside it.
        if (executor.answersLater())
            ledger.prepare(db);
        const Pending<Done> begun = executor.begin(whileWaiting);
        const Pending<std::optional<CounterRow>> read = counter.read(true);
        if (const Result<> synced = executor.sync(); !synced)
            return synced.error();
        if (const Result<> ok = begun.result(); !ok)
            return ok.error();
        // Its lock wait spent, or the table unreadable: as the draw says it.
        const Result<std::optional<CounterRow>> row = read.result();
        if (!row)
            return TicketDrawFailure(row.error());

        qint64 ticket = 0;
        Pending<bool> set;
        if (!*row || (*row)->No.isNull()) {
            // An empty counter is made by the draw, statement by statement.
            const Result<qint64> drawn = counter.draw(true);
            if (!drawn)
                return drawn.error();
            ticket = *drawn;
        } else {
            const Result<qint64> last = LastIssuedTicketNo((*row)->No);
            if (!last)
                return last.error();
            ticket = *last + 1;
            set = counter.set(**row, ticket);
        }
        const WeighingRow weighing = rowFor(request, ticket);

        Pending<Done> productBudget;
        Pending<bool> added;
        if (request.productIsNew) {
            productBudget = executor.waitBudget();
            added = products.addIfAbsent(request.productText);
        }
        const Pending<Done> ledgerBudget = executor.waitBudget();
        ledger.queue(executor);
        if (const Result<> synced = executor.sync(); !synced)
            return synced.error();
        if (set.isValid()) {
            const Result<bool> changed = set.result();
            if (!changed)
                return TicketDrawFailure(changed.error());
            if (!*changed) {
                executor.rollback();
                continue;
            }
        }
        if (request.productIsNew) {
            if (const Result<> ok = productBudget.result(); !ok && !executor.answersLater())
                return ok.error();
            if (const Result<bool> ok = added.result(); !ok)
                return ok.error();
        }
        if (const Result<> ok = ledgerBudget.result(); !ok && !executor.answersLater())
            return ok.error();
        if (const Result<LedgerEntry> appended =
                ledger.append(executor, entryFor(request, weighing));
            !appended)
            return notRecorded(appended.error(), weighing);

        const Pending<Done> inserted = executor.add(InsertWeighingStatement(weighing));
        const Pending<Done> committed = executor.commit();
        const Pending<std::optional<CounterRow>> next = counter.read();
        SavedWeighing saved;
        saved.ticketNo = ticket;
        saved.recNo = weighing.RecNo;
        if (const Result<> synced = executor.sync(); !synced)
            return afterFailedCommit(db, weighing, saved, synced.error());
        if (const Result<> stored = ledger.stored(); !stored)
            return notRecorded(stored.error(), weighing);
        if (const Result<> ok = inserted.result(); !ok) {
            // Asked after the rollback: some engines refuse every statement
            // of a transaction once one of them failed.
            executor.rollback();
            return notInserted(db, ok.error(), weighing);
        }
        if (const Result<> ok = committed.result(); !ok) {
            executor.rollback();
            return afterFailedCommit(db, weighing, saved, ok.error());
        }
        if (const Result<std::optional<CounterRow>> after = next.result(); after && *after)
            if (const Result<qint64> number = LastIssuedTicketNo((*after)->No))
                saved.nextTicketNo = *number + 1;
        return saved;
    }
    return Failure(QStringLiteral("Nomor tiket tidak dapat diambil karena penghitungnya terus "
                                  "diubah oleh stasiun lain. Coba lagi."));
}

Result<SavedWeighing> storeWeighing(QSqlDatabase db, const SaveRequest& request,
                                    const std::function<void()>& whileWaiting) {
    if (db.driverName() == ServerDriverName) {
        PipelinedExecutor pipelined(db);
        if (pipelined.isUsable())
            return storeWeighing(pipelined, request, whileWaiting);
    }
    DirectExecutor direct(db);
    return storeWeighing(direct, request, whileWaiting);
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
