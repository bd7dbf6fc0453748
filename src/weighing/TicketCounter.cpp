#include "TicketCounter.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "FormatTemplate.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

enum class Mode { Peek, Preview, Commit };

// Peek reports NeedsWrite instead of writing.
struct Draw {
    TicketNumber result;
    bool needsWrite = false;
};

TicketNumber failure(const QString& text) {
    TicketNumber result;
    result.status = TicketNumber::Status::Failed;
    result.error = text;
    return result;
}

TicketNumber failure(const QSqlQuery& query) {
    return failure(QStringLiteral("Nomor tiket tidak dapat diambil. ") +
                   DatabaseErrorText(query.lastError()));
}

TicketNumber success(qint64 number) {
    TicketNumber result;
    result.status = TicketNumber::Status::Ok;
    result.number = number;
    return result;
}

// Runs a counter write; false with *changed = false when no row matched (the
// row changed under us, so the caller reads again).
bool write(QSqlDatabase db, const QString& statement, const QVariantList& values, bool* changed,
           TicketNumber* error) {
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        *error = failure(query);
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = failure(query);
        return false;
    }
    *changed = query.numRowsAffected() > 0;
    return true;
}

// Taken on a server while the counter row is missing ("tblTicketNo").
constexpr qint64 CounterLockKey = 0x74626c5469636b;

Draw draw(QSqlDatabase db, Mode mode) {
    bool creationLocked = false;
    // Bounded: each round only repeats when another writer changed the row
    // between our read and our write.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QVariant stored;
        bool found = false;
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("SELECT No FROM tblTicketNo ORDER BY DT")))
                return {failure(query)};
            found = query.next();
            if (found)
                stored = query.value(0);
            else if (query.lastError().isValid())
                return {failure(query)};
        }
        const bool isNull = found && stored.isNull();
        if (mode == Mode::Peek && (!found || isNull))
            return {{}, true};

        TicketNumber error;
        bool changed = true;
        if (!found && !creationLocked && db.driverName() == ServerDriverName) {
            // Two stations on a server can both find the table empty; they
            // take turns (until the transaction ends), and the second one then
            // reads the row the first made instead of making another.
            QSqlQuery lock(db);
            if (!lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
                return {failure(lock)};
            lock.addBindValue(CounterLockKey);
            if (!lock.exec())
                return {failure(lock)};
            creationLocked = true;
            continue;
        }
        if (!found) {
            // The first use creates the counter row. A commit records the
            // number it hands out, so it is never handed out twice.
            const qint64 start = mode == Mode::Commit ? 1 : 0;
            if (!write(db, QStringLiteral("INSERT INTO tblTicketNo (No) VALUES (?)"),
                       {QVariant(start)}, &changed, &error))
                return {error};
            return {success(1)};
        }
        if (isNull) {
            if (!write(db, QStringLiteral("UPDATE tblTicketNo SET No = 1 WHERE No IS NULL"), {},
                       &changed, &error))
                return {error};
            if (changed)
                return {success(1)};
            continue;
        }
        bool numeric = false;
        const qint64 last = stored.toLongLong(&numeric);
        if (!numeric || last < 0)
            return {failure(QStringLiteral("Penghitung nomor tiket (tblTicketNo.No) berisi nilai "
                                           "yang tidak sah: %1. Perbaiki nilai itu di database.")
                                .arg(stored.toString()))};
        if (last >= MaxTicketNo) {
            TicketNumber limit;
            limit.status = TicketNumber::Status::LimitReached;
            limit.error = QStringLiteral("Nomor tiket sudah mencapai batas tertinggi (%1), jadi "
                                         "tidak ada nomor tiket baru. Minta pengelola database "
                                         "mengatur ulang penghitung nomor tiket (tblTicketNo).")
                              .arg(MaxTicketNo);
            return {limit};
        }
        if (mode != Mode::Commit)
            return {success(last + 1)};
        if (!write(db, QStringLiteral("UPDATE tblTicketNo SET No = ? WHERE No = ?"),
                   {QVariant(last + 1), QVariant(last)}, &changed, &error))
            return {error};
        if (changed)
            return {success(last + 1)};
    }
    return {failure(QStringLiteral("Nomor tiket tidak dapat diambil karena penghitungnya terus "
                                   "diubah oleh stasiun lain. Coba lagi."))};
}

} // namespace

QString TicketText(qint64 number) {
    return FormatTemplate(QStringLiteral("####"), QString::number(number));
}

TicketNumber DrawTicketNo(QSqlDatabase db, bool commit) {
    return draw(db, commit ? Mode::Commit : Mode::Preview).result;
}

TicketNumber PeekTicketNo(QSqlDatabase db) {
    const Draw peek = draw(db, Mode::Peek);
    return peek.needsWrite ? TicketNumber() : peek.result;
}

TicketNumber NextTicketNo(bool commit) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen())
        return failure(connection.errorText());
    QSqlDatabase db = connection.database();
    if (!commit) {
        const Draw peek = draw(db, Mode::Peek);
        if (!peek.needsWrite)
            return peek.result;
    }
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return failure(QStringLiteral("Nomor tiket tidak dapat diambil. ") +
                       DatabaseErrorText(transaction.error()));
    const TicketNumber result = DrawTicketNo(db, commit);
    if (!result.ok())
        return result;
    if (!transaction.commit())
        return failure(QStringLiteral("Nomor tiket tidak dapat disimpan. ") +
                       DatabaseErrorText(transaction.error()));
    return result;
}
