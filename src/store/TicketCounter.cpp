#include "store/TicketCounter.h"

#include <cmath>

namespace {

// Taken on a server while the counter row is missing ("tblTicketNo").
constexpr qint64 CounterLockKey = 0x74626c5469636b;

// The counter row is told apart from any other row of its table by the
// engine's own row identity, so a table with several rows only ever has its
// first one (in order of DT) read and advanced.
Statement<std::optional<CounterRow>> readStatement(bool server, bool lock) {
    QString text =
        server ? QStringLiteral("SELECT No, ctid::text FROM tblTicketNo ORDER BY DT, ctid LIMIT 1")
               : QStringLiteral("SELECT No, rowid FROM tblTicketNo ORDER BY DT, rowid LIMIT 1");
    if (server && lock)
        text += QStringLiteral(" FOR UPDATE");
    return {text, {}, [](const StatementAnswer& answer) {
                if (answer.rows.empty() || answer.rows.front().size() < 2)
                    return Result<std::optional<CounterRow>>(std::nullopt);
                return Result<std::optional<CounterRow>>(
                    CounterRow{answer.rows.front().at(0), answer.rows.front().at(1)});
            }};
}

Statement<bool> setStatement(bool server, const CounterRow& row, qint64 no) {
    const QString key =
        server ? QStringLiteral("ctid = CAST(? AS tid)") : QStringLiteral("rowid = ?");
    const QString was = row.No.isNull() ? QStringLiteral("No IS NULL") : QStringLiteral("No = ?");
    QVariantList values{no, row.key};
    if (!row.No.isNull())
        values << row.No;
    return {QStringLiteral("UPDATE tblTicketNo SET No = ? WHERE ") + key + QStringLiteral(" AND ") +
                was,
            values, [](const StatementAnswer& answer) { return Result<bool>(answer.changed > 0); }};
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

Pending<std::optional<CounterRow>> TicketCounter::read(bool lock) {
    return m_executor.add(readStatement(m_executor.isServer(), lock));
}

Pending<Done> TicketCounter::create(qint64 no) {
    return m_executor.add(Command(QStringLiteral("INSERT INTO tblTicketNo (No) VALUES (?)"), {no}));
}

Pending<bool> TicketCounter::set(const CounterRow& row, qint64 no) {
    return m_executor.add(setStatement(m_executor.isServer(), row, no));
}

namespace {

// Runs one statement on its own: handed over, then the sync point.
template <typename T> Result<T> now(Executor& executor, const Pending<T>& pending) {
    if (const Result<> synced = executor.sync(); !synced)
        return synced.error();
    return pending.result();
}

} // namespace

Result<qint64> TicketCounter::draw(bool commit) {
    bool creationLocked = false;
    // Bounded: each round only repeats when another writer changed the row
    // between our read and our write.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Result<std::optional<CounterRow>> read = now(m_executor, this->read());
        if (!read)
            return TicketDrawFailure(read.error());
        const std::optional<CounterRow>& row = *read;
        if (!row && !creationLocked && m_executor.isServer()) {
            // Two stations on a server can both find the table empty; they
            // take turns (until the transaction ends), and the second one
            // then reads the row the first made instead of making another.
            if (const Result<> locked =
                    now(m_executor, m_executor.add(TransactionLock(CounterLockKey)));
                !locked)
                return TicketDrawFailure(locked.error());
            creationLocked = true;
            continue;
        }
        if (!row) {
            // The first use creates the counter row. A commit records the
            // number it hands out, so it is never handed out twice.
            if (const Result<> made = now(m_executor, create(commit ? 1 : 0)); !made)
                return TicketDrawFailure(made.error());
            return 1;
        }
        qint64 next = 1;
        if (!row->No.isNull()) {
            const Result<qint64> last = LastIssuedTicketNo(row->No);
            if (!last)
                return last;
            next = *last + 1;
            if (!commit)
                return next;
        }
        // An empty No becomes 1 whether previewed or drawn.
        const Result<bool> set = now(m_executor, this->set(*row, next));
        if (!set)
            return TicketDrawFailure(set.error());
        if (*set)
            return next;
    }
    return Failure(QStringLiteral("Nomor tiket tidak dapat diambil karena penghitungnya terus "
                                  "diubah oleh stasiun lain. Coba lagi."));
}

Result<qint64> TicketCounter::peek() {
    const Result<std::optional<CounterRow>> read = now(m_executor, this->read());
    if (!read)
        return TicketDrawFailure(read.error());
    if (!*read || (*read)->No.isNull())
        return 0;
    const Result<qint64> last = LastIssuedTicketNo((*read)->No);
    if (!last)
        return last;
    return *last + 1;
}
