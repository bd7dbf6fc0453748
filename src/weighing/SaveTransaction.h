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
    enum class Status { Saved, LimitReached, Failed };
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
// none of them, so no ticket number is used up.
SaveResult SaveTransaction(QSqlDatabase db, const SaveRequest& request);

// The same on its own connection.
SaveResult SaveTransaction(const SaveRequest& request);
