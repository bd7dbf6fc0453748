#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Ticket numbers are whole numbers from 1, kept as a 32-bit value; the last
// number issued lives in tblTicketNo.No (the first row in order of DT).
constexpr qint64 MaxTicketNo = 2147483647;

// The last number a stored counter value (tblTicketNo.No) issued: a whole
// number from 0 below the limit; anything else is an error that says what
// to mend (at the limit its kind is LimitReached).
Result<qint64> LastIssuedTicketNo(const QVariant& stored);

// A failure to read or set the counter, as the draw words it.
Error TicketDrawFailure(const Error& error);

// The text a ticket number is shown and stored as: at least four digits.
QString TicketText(qint64 number);

// Draws a ticket number on an open connection. With commit the counter is
// advanced (compare-and-set, so a concurrent writer never makes two draws
// share a number); the caller runs it inside a write transaction so that it
// stores together with the rest of the save. Without commit it previews the
// number the next commit gives, creating the counter row (No = 0) when the
// table is empty and setting an empty No to 1, as the counter has always done.
// At the limit the error's kind is LimitReached.
Result<qint64> DrawTicketNo(QSqlDatabase db, bool commit);

// The preview, read only: a value of 0 when the counter row is missing or
// empty, since making it would need a write.
Result<qint64> PeekTicketNo(QSqlDatabase db);

// Opens its own connection: a preview reads without locking and writes only
// when the counter row needs it; a commit runs in its own write transaction.
Result<qint64> NextTicketNo(const StationDatabase& database, bool commit);
