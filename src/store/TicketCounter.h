#pragma once

#include "core/Result.h"
#include "db/Executor.h"

#include <QVariant>

#include <optional>

// The ticket counter's repository. tblTicketNo.No holds the last ticket
// number issued; only the first row in order of DT is read and written,
// however many rows the table holds. Ticket numbers are whole numbers from 1,
// kept as a 32-bit value.
constexpr qint64 MaxTicketNo = 2147483647;

// The last number a stored counter value (tblTicketNo.No) issued: a whole
// number from 0 below the limit; anything else is an error that says what
// to mend (at the limit its kind is LimitReached).
Result<qint64> LastIssuedTicketNo(const QVariant& stored);

// A failure to read or set the counter, as the draw words it.
Error TicketDrawFailure(const Error& error);

// The counter row as read.
struct CounterRow {
    QVariant No;  // as stored; null when empty
    QVariant key; // the row's identity on its engine
};

class TicketCounter {
public:
    explicit TicketCounter(Executor& executor) : m_executor(executor) {}

    // The counter row, none when the table is empty. On a server a read with
    // lock holds the row until the transaction ends, so stations drawing at
    // once queue there, before taking other locks.
    Pending<std::optional<CounterRow>> read(bool lock = false);
    // Creates the counter row.
    Pending<Done> create(qint64 no);
    // Sets No of that row to no, provided it still holds what was read (an
    // empty No included): false when another writer changed it in between.
    Pending<bool> set(const CounterRow& row, qint64 no);

    // Draws a ticket number, statement by statement, inside the caller's
    // write transaction. With commit the counter is advanced (compare-and-set,
    // so a concurrent writer never makes two draws share a number). Without
    // commit it previews the number the next commit gives, creating the
    // counter row (No = 0) when the table is empty and setting an empty No to
    // 1, as the counter has always done. At the limit the error's kind is
    // LimitReached.
    Result<qint64> draw(bool commit);
    // The preview, read only: 0 when the counter row is missing or empty,
    // since making it would need a write.
    Result<qint64> peek();

private:
    Executor& m_executor;
};
