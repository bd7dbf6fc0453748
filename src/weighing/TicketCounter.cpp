#include "weighing/TicketCounter.h"

#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "weighing/FormatTemplate.h"

#include "store/Weighings.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

enum class Mode { Peek, Preview, Commit };

// Peek answers 0 where a preview would have to write.
constexpr qint64 NeedsWrite = 0;

// Taken on a server while the counter row is missing ("tblTicketNo").
constexpr qint64 CounterLockKey = 0x74626c5469636b;

Result<> takeCreationLock(const QSqlDatabase& db) {
    // Two stations on a server can both find the table empty; they take
    // turns (until the transaction ends), and the second one then reads the
    // row the first made instead of making another.
    QSqlQuery lock(db);
    if (lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"))) {
        lock.addBindValue(CounterLockKey);
        if (lock.exec())
            return {};
    }
    return TicketDrawFailure(DatabaseFailure(lock.lastError(), db));
}

Result<qint64> draw(const QSqlDatabase& db, Mode mode) {
    bool creationLocked = false;
    // Bounded: each round only repeats when another writer changed the row
    // between our read and our write.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Result<std::optional<CounterRow>> read = ReadTicketCounter(db);
        if (!read)
            return TicketDrawFailure(read.error());
        const std::optional<CounterRow>& row = *read;
        if (mode == Mode::Peek && (!row || row->No.isNull()))
            return NeedsWrite;
        if (!row && !creationLocked && db.driverName() == ServerDriverName) {
            if (const Result<> locked = takeCreationLock(db); !locked)
                return locked.error();
            creationLocked = true;
            continue;
        }
        if (!row) {
            // The first use creates the counter row. A commit records the
            // number it hands out, so it is never handed out twice.
            if (const Result<> made = CreateTicketCounter(db, mode == Mode::Commit ? 1 : 0); !made)
                return TicketDrawFailure(made.error());
            return 1;
        }
        qint64 next = 1;
        if (!row->No.isNull()) {
            const Result<qint64> last = LastIssuedTicketNo(row->No);
            if (!last)
                return last;
            next = *last + 1;
            if (mode != Mode::Commit)
                return next;
        }
        // An empty No becomes 1 whether previewed or drawn.
        const Result<bool> set = SetTicketCounter(db, *row, next);
        if (!set)
            return TicketDrawFailure(set.error());
        if (*set)
            return next;
    }
    return Failure(QStringLiteral("Nomor tiket tidak dapat diambil karena penghitungnya terus "
                                  "diubah oleh stasiun lain. Coba lagi."));
}

} // namespace

Error TicketDrawFailure(const Error& error) {
    return error.prefixed(QStringLiteral("Nomor tiket tidak dapat diambil. "));
}

Result<qint64> LastIssuedTicketNo(const QVariant& stored) {
    bool numeric = false;
    const double asNumber = stored.toDouble(&numeric);
    if (numeric && std::isfinite(asNumber) && asNumber != std::floor(asNumber))
        return Failure(QStringLiteral("Penghitung nomor tiket (tblTicketNo.No) berisi %1, bukan "
                                      "bilangan bulat, jadi nomor tiket berikutnya tidak dapat "
                                      "ditentukan. Perbaiki nilai itu di database menjadi nomor "
                                      "tiket terakhir yang dipakai.")
                           .arg(stored.toString()));
    const qint64 last = stored.toLongLong(&numeric);
    if (!numeric || last < 0)
        return Failure(QStringLiteral("Penghitung nomor tiket (tblTicketNo.No) berisi nilai yang "
                                      "tidak sah: %1. Perbaiki nilai itu di database.")
                           .arg(stored.toString()));
    if (last >= MaxTicketNo)
        return Error{Error::Kind::LimitReached,
                     QStringLiteral("Nomor tiket sudah mencapai batas tertinggi (%1), jadi "
                                    "tidak ada nomor tiket baru. Minta pengelola database "
                                    "mengatur ulang penghitung nomor tiket (tblTicketNo).")
                         .arg(MaxTicketNo),
                     QString()};
    return last;
}

QString TicketText(qint64 number) {
    return FormatTemplate(QStringLiteral("####"), QString::number(number));
}

Result<qint64> DrawTicketNo(QSqlDatabase db, bool commit) {
    return draw(db, commit ? Mode::Commit : Mode::Preview);
}

Result<qint64> PeekTicketNo(QSqlDatabase db) {
    return draw(db, Mode::Peek);
}

Result<qint64> NextTicketNo(const StationDatabase& database, bool commit) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return connection.failure();
    QSqlDatabase db = connection.database();
    if (!commit) {
        const Result<qint64> peek = draw(db, Mode::Peek);
        if (!peek || *peek != NeedsWrite)
            return peek;
    }
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return TicketDrawFailure(transaction.failure());
    if (const Result<> budget = transaction.waitBudget(); !budget)
        return TicketDrawFailure(budget.error());
    const Result<qint64> result = DrawTicketNo(db, commit);
    if (!result)
        return result;
    if (!transaction.commit())
        return transaction.failure().prefixed(QStringLiteral("Nomor tiket tidak dapat disimpan. "));
    return result;
}
