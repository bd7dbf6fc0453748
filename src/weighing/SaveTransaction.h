#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"
#include "ledger/Ledger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// What the entry screen hands over for one save.
struct SaveRequest {
    QString productText;       // as typed or chosen, untrimmed
    bool productIsNew = false; // not in the station's list: add it unless the table has it
    double weight = 0;
    QDateTime moment; // the moment of saving (kept to the second)
    QString operatorName;
    // For the ledger: the weight box's text, the unit and where the weight came from.
    QString weightShown;
    QString unit;
    WeightSource source = WeightSource::Typed;
};

// A stored weighing.
struct SavedWeighing {
    qint64 ticketNo = 0;
    QString recNo;
    // The preview of the following ticket number, read on the same connection
    // right after the commit (0 when it could not be read without writing).
    qint64 nextTicketNo = 0;
};

// Stores one weighing in one database transaction: draws the ticket number,
// adds a new product (Code and Name as typed) unless the table has it,
// appends the transaction row (RecNo, ProdCode trimmed, Weight, DT, Operator)
// and its ledger entry.
// A failure anywhere stores none of them, so no ticket number is used up.
// When the commit fails, a fresh connection looks for the row, so a weighing
// the database did store is reported saved and one it did not is reported
// failed; when it cannot be asked, the error's kind is Uncertain. Waiting for
// other stations' locks takes at most the connection's wait for locks in all.
// whileWaiting runs between short tries while another connection holds a
// SQLite file's write lock (see WriteTransaction).
Result<SavedWeighing> SaveTransaction(QSqlDatabase db, const SaveRequest& request,
                                      const std::function<void()>& whileWaiting = {});

// The same on the station's database. A kept server connection found lost
// before the commit was sent is opened anew and the save run once more.
Result<SavedWeighing> SaveTransaction(const StationDatabase& database, const SaveRequest& request,
                                      const std::function<void()>& whileWaiting = {});
