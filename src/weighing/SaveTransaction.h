#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// What the entry screen hands over for one save.
struct SaveRequest {
    QString productText;       // as typed or chosen, untrimmed
    bool productIsNew = false; // not in the product list: store it first
    double weight = 0;
    QDateTime moment; // the moment of saving (kept to the second)
    QString operatorName;
};

struct SaveResult {
    // Uncertain: the commit was sent but its answer was lost (the server
    // stopped or the network broke) and the database could not be asked
    // afterwards; the weighing may be stored under recNo.
    enum class Status { Saved, LimitReached, Failed, Uncertain };
    Status status = Status::Failed;
    qint64 ticketNo = 0;
    QString recNo;
    // The preview of the following ticket number, read on the same connection
    // right after the commit (0 when it could not be read without writing).
    qint64 nextTicketNo = 0;
    QString error; // why nothing was stored, in the program's language
    bool saved() const { return status == Status::Saved; }
};

// Stores one weighing in one database transaction: draws the ticket number,
// adds a new product (Code and Name as typed), appends the transaction row
// (RecNo, ProdCode trimmed, Weight, DT, Operator). A failure anywhere stores
// none of them, so no ticket number is used up. When the commit fails, a
// fresh connection looks for the row, so a weighing the database did store
// is reported saved and one it did not is reported failed.
SaveResult SaveTransaction(QSqlDatabase db, const SaveRequest& request);

// The same on its own connection.
SaveResult SaveTransaction(const SaveRequest& request);
