#include "SaveTransaction.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "Products.h"
#include "TicketCounter.h"
#include "TransactionStatements.h"

#include <QSqlQuery>

namespace {
SaveResult failure(const QString& text) {
    SaveResult result;
    result.error = text;
    return result;
}

// Whether a row with that ticket number is already stored.
bool recNoTaken(QSqlDatabase db, const QString& recNo) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM tblTransactions WHERE RecNo = ?"));
    query.addBindValue(recNo);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}
} // namespace

SaveResult SaveTransaction(QSqlDatabase db, const SaveRequest& request) {
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return failure(DatabaseErrorText(transaction.error()));

    const TicketNumber ticket = DrawTicketNo(db, true);
    if (!ticket.ok()) {
        SaveResult result = failure(ticket.error);
        if (ticket.status == TicketNumber::Status::LimitReached)
            result.status = SaveResult::Status::LimitReached;
        return result;
    }
    QString error;
    if (request.productIsNew && !insertProduct(db, request.productText, &error))
        return failure(error);

    TransactionRow row;
    row.RecNo = TicketText(ticket.number);
    row.ProdCode = request.productText.trimmed();
    row.Weight = request.weight;
    QDateTime moment = request.moment;
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    row.DT = moment;
    row.Operator = request.operatorName;
    if (!insertTransaction(db, row, &error)) {
        // Asked after the rollback: some engines refuse every statement of a
        // transaction once one of them failed.
        transaction.rollback();
        if (recNoTaken(db, row.RecNo))
            return failure(QStringLiteral("Nomor tiket %1 sudah dipakai transaksi lain di "
                                          "database, karena penghitung nomor tiket (tblTicketNo) "
                                          "tertinggal. Minta pengelola database menyesuaikan "
                                          "penghitung itu dengan nomor tiket terakhir.")
                               .arg(row.RecNo));
        return failure(QStringLiteral("Transaksi %1 tidak dapat disimpan. ").arg(row.RecNo) +
                       error);
    }
    if (!transaction.commit())
        return failure(DatabaseErrorText(transaction.error()));

    SaveResult result;
    result.status = SaveResult::Status::Saved;
    result.ticketNo = ticket.number;
    result.recNo = row.RecNo;
    const TicketNumber next = PeekTicketNo(db);
    if (next.ok())
        result.nextTicketNo = next.number;
    return result;
}

SaveResult SaveTransaction(const SaveRequest& request) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen())
        return failure(connection.errorText());
    return SaveTransaction(connection.database(), request);
}
