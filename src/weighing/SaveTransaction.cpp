#include "SaveTransaction.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "Products.h"
#include "TicketCounter.h"
#include "TransactionStatements.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
SaveResult failure(const QString& text) {
    SaveResult result;
    result.error = text;
    return result;
}

enum class Stored { Yes, No, Unknown };

// After a failed commit: whether this very row is stored, asked on a fresh
// connection to the same database. A row with the ticket number but another
// product, moment or operator belongs to another station, so ours is not
// stored. (The weight is not compared: a column of fewer decimals may hold it
// rounded.)
Stored rowStored(const QSqlDatabase& db, const TransactionRow& row) {
    const QString name = db.connectionName() + QStringLiteral("-check");
    Stored answer = Stored::Unknown;
    {
        QSqlDatabase check = QSqlDatabase::cloneDatabase(db, name);
        if (check.open()) {
            QSqlQuery query(check);
            query.setForwardOnly(true);
            if (query.prepare(QStringLiteral("SELECT ProdCode, DT, Operator FROM tblTransactions "
                                             "WHERE RecNo = ?"))) {
                query.addBindValue(row.RecNo);
                if (query.exec()) {
                    answer = Stored::No;
                    while (query.next()) {
                        if (query.value(0).toString() == row.ProdCode &&
                            StoredDateTimeValue(query.value(1)) == row.DT &&
                            query.value(2).toString() == row.Operator)
                            answer = Stored::Yes;
                    }
                    if (query.lastError().isValid())
                        answer = Stored::Unknown;
                }
            }
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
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
    SaveResult result;
    result.ticketNo = ticket.number;
    result.recNo = row.RecNo;
    if (!transaction.commit()) {
        const QString reason = DatabaseErrorText(transaction.error());
        switch (rowStored(db, row)) {
        case Stored::Yes:
            result.status = SaveResult::Status::Saved;
            return result; // the old connection is gone; no preview from it
        case Stored::No:
            return failure(reason);
        case Stored::Unknown:
            result.status = SaveResult::Status::Uncertain;
            result.error =
                QStringLiteral("Transaksi %1 mungkin sudah tersimpan: hubungan ke database "
                               "terputus saat penyimpanan diselesaikan, jadi hasilnya belum dapat "
                               "dipastikan. Setelah database dapat dihubungi lagi, periksa tiket "
                               "%1 di Daftar Transaksi sebelum menekan \"Simpan\" lagi, agar "
                               "penimbangan ini tidak tersimpan dua kali. %2")
                    .arg(row.RecNo, reason);
            return result;
        }
    }

    result.status = SaveResult::Status::Saved;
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
