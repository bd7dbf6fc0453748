#include "weighing/SaveTransaction.h"

#include "core/EventLog.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/ServerPipeline.h"
#include "store/Weighings.h"
#include "weighing/Products.h"
#include "weighing/TicketCounter.h"

#include <QSqlError>
#include <QSqlQuery>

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

// The pipelined save's transaction, ended as WriteTransaction ends its own:
// the ledger's head waits for the commit, and a transaction left uncommitted
// is rolled back.
class PipelinedTransaction {
public:
    PipelinedTransaction(ServerPipeline& pipeline, const QSqlDatabase& db)
        : m_pipeline(pipeline), m_db(db) {
        TransactionEnded(m_db, false);
    }
    PipelinedTransaction(const PipelinedTransaction&) = delete;
    PipelinedTransaction& operator=(const PipelinedTransaction&) = delete;
    ~PipelinedTransaction() { rollBack(); }

    void rollBack() {
        if (m_ended)
            return;
        m_ended = true;
        m_pipeline.add(QStringLiteral("ROLLBACK"));
        (void)m_pipeline.run(); // a lost session took the transaction with it
        TransactionEnded(m_db, false);
    }
    void committed() {
        m_ended = true;
        TransactionEnded(m_db, true);
    }

private:
    ServerPipeline& m_pipeline;
    QSqlDatabase m_db;
    bool m_ended = false;
};

using Answers = std::vector<ServerPipeline::Answer>;

// On a server, the save in three round trips rather than one per statement:
// BEGIN and the counter's read; the counter's set, a new product, the
// chain's lock and the read of its last entries; the ledger's entry, the
// row, COMMIT and the next number's read. None where something unusual (an
// empty counter, which the draw makes, or a ledger that takes entries only
// one by one) is for the step-by-step save, which then runs instead.
std::optional<Result<SavedWeighing>> pipelinedSave(const QSqlDatabase& db,
                                                   const SaveRequest& request) {
    ServerPipeline pipeline(db);
    if (!pipeline.isUsable())
        return std::nullopt;
    // The station's key and head are read once, before the counter's row is
    // locked; a failure to read them is told once the ticket is known.
    PipelinedLedgerEntry ledger;
    const Result<> begun = ledger.begin(db);
    const int budget = BusyTimeoutOf(db);
    // The counter's row is locked as it is read, so a round repeats only
    // when another station changed it in a way the lock did not follow.
    for (int attempt = 0; attempt < 50; ++attempt) {
        PipelinedTransaction transaction(pipeline, db);
        const int beginAt = pipeline.add(QStringLiteral("BEGIN"));
        const int counterAt = QueueReadTicketCounter(pipeline, true);
        const Result<Answers> first = pipeline.run();
        if (!first)
            return Result<SavedWeighing>(first.error());
        if (!first->at(beginAt).ok())
            return Result<SavedWeighing>(DatabaseFailure(first->at(beginAt).error, db));
        // Its lock wait spent, or the table unreadable: as the draw says it.
        if (const ServerPipeline::Answer& read = first->at(counterAt); !read.ok())
            return Result<SavedWeighing>(TicketDrawFailure(DatabaseFailure(read.error, db)));
        // An empty counter is made by the step-by-step draw.
        const std::optional<CounterRow> counter = TicketCounterOf(first->at(counterAt));
        if (!counter || counter->No.isNull())
            return std::nullopt;
        const Result<qint64> last = LastIssuedTicketNo(counter->No);
        if (!last)
            return Result<SavedWeighing>(last.error());
        const qint64 ticket = *last + 1;
        const WeighingRow row = rowFor(request, ticket);
        if (!begun)
            return Result<SavedWeighing>(notRecorded(begun.error(), row));

        const int setAt = QueueSetTicketCounter(pipeline, *counter, ticket);
        std::pair<int, int> productAt{-1, -1};
        if (request.productIsNew) {
            pipeline.addLockBudget(budget);
            productAt = QueueInsertProductIfAbsent(pipeline, request.productText);
        }
        pipeline.addLockBudget(budget);
        ledger.queue(pipeline);
        const Result<Answers> second = pipeline.run();
        if (!second)
            return Result<SavedWeighing>(second.error());
        if (const ServerPipeline::Answer& set = second->at(setAt); !set.ok())
            return Result<SavedWeighing>(TicketDrawFailure(DatabaseFailure(set.error, db)));
        else if (set.changed == 0)
            continue;
        if (request.productIsNew) {
            const Result<bool> added =
                ProductAdded(db, second->at(productAt.first), second->at(productAt.second));
            if (!added)
                return Result<SavedWeighing>(added.error());
        }
        const Result<std::optional<LedgerEntry>> sealed =
            ledger.seal(*second, entryFor(request, row), pipeline);
        if (!sealed)
            return Result<SavedWeighing>(notRecorded(sealed.error(), row));
        if (!*sealed)
            return std::nullopt;

        const int rowAt = QueueInsertWeighing(pipeline, row);
        const int commitAt = pipeline.add(QStringLiteral("COMMIT"));
        const int nextAt = QueueReadTicketCounter(pipeline, false);
        SavedWeighing saved;
        saved.ticketNo = ticket;
        saved.recNo = row.RecNo;
        const Result<Answers> third = pipeline.run();
        if (!third)
            return afterFailedCommit(db, row, saved, third.error());
        if (const ServerPipeline::Answer& entry = third->at(ledger.insertAt()); !entry.ok())
            return Result<SavedWeighing>(notRecorded(DatabaseFailure(entry.error, db), row));
        if (const ServerPipeline::Answer& inserted = third->at(rowAt); !inserted.ok()) {
            transaction.rollBack(); // before the number is looked up
            return Result<SavedWeighing>(notInserted(db, DatabaseFailure(inserted.error, db), row));
        }
        if (const ServerPipeline::Answer& commit = third->at(commitAt); !commit.ok()) {
            transaction.rollBack();
            return afterFailedCommit(db, row, saved, DatabaseFailure(commit.error, db));
        }
        transaction.committed();
        if (const std::optional<CounterRow> next = TicketCounterOf(third->at(nextAt)))
            if (const Result<qint64> number = LastIssuedTicketNo(next->No))
                saved.nextTicketNo = *number + 1;
        return Result<SavedWeighing>(saved);
    }
    return std::nullopt;
}

Result<SavedWeighing> storeWeighing(QSqlDatabase db, const SaveRequest& request,
                                    const std::function<void()>& whileWaiting) {
    if (db.driverName() == ServerDriverName)
        if (std::optional<Result<SavedWeighing>> saved = pipelinedSave(db, request))
            return *saved;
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

    const WeighingRow row = rowFor(request, *ticket);
    if (const Result<> budget = transaction.waitBudget(); !budget)
        return budget.error();
    if (const Result<LedgerEntry> recorded = AppendLedgerEntry(db, entryFor(request, row));
        !recorded)
        return notRecorded(recorded.error(), row);
    if (const Result<> inserted = InsertWeighing(db, row); !inserted) {
        // Asked after the rollback: some engines refuse every statement of a
        // transaction once one of them failed.
        transaction.rollback();
        return notInserted(db, inserted.error(), row);
    }
    SavedWeighing saved;
    saved.ticketNo = *ticket;
    saved.recNo = row.RecNo;
    if (!transaction.commit())
        return afterFailedCommit(db, row, saved, transaction.failure());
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
