#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The record of tickets that reached a printer: one row per print in the
// table tblTicketPrints, kept beside the three tables of the program's data
// and never touching them. It tells a reprint (a ticket was printed before)
// from the first print of a ticket whose print after the save failed.

// Creates the table when the database has none; a database that has it is
// left alone, so every start may call it.
Result<> CreateTicketPrintTable(QSqlDatabase db);

// Records that the ticket recNo reached a printer at moment.
Result<> RecordTicketPrint(QSqlDatabase db, const QString& recNo, const QDateTime& moment);

// How many times the ticket recNo reached a printer.
Result<int> TicketPrintCount(QSqlDatabase db, const QString& recNo);
