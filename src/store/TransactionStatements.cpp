#include "TransactionStatements.h"

#include "DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
bool failed(const QSqlQuery& query, QString* error) {
    if (error)
        *error = DatabaseErrorText(query.lastError());
    return false;
}
} // namespace

QString StoredDateTimeText(const QDateTime& moment) {
    return moment.toString(StoredDateTimeFormat);
}

QDateTime StoredDateTimeValue(const QVariant& value) {
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    QDateTime moment = QDateTime::fromString(text, StoredDateTimeFormat);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    return moment;
}

bool insertTransaction(QSqlDatabase db, const TransactionRow& row, QString* error) {
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                      "Operator) VALUES (?, ?, ?, ?, ?)")))
        return failed(query, error);
    query.addBindValue(row.RecNo);
    query.addBindValue(row.ProdCode);
    query.addBindValue(row.Weight);
    query.addBindValue(row.DT.isValid() ? QVariant(StoredDateTimeText(row.DT)) : QVariant());
    query.addBindValue(row.Operator);
    if (!query.exec())
        return failed(query, error);
    return true;
}

bool selectTransactions(QSqlDatabase db, const QDateTime& from, const QDateTime& toInclusive,
                        QList<TransactionRow>* rows, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                      "tblTransactions WHERE DT >= ? AND DT <= ? ORDER BY DT, "
                                      "RecNo")))
        return failed(query, error);
    query.addBindValue(StoredDateTimeText(from));
    query.addBindValue(StoredDateTimeText(toInclusive));
    if (!query.exec())
        return failed(query, error);
    QList<TransactionRow> result;
    while (query.next()) {
        TransactionRow row;
        row.RecNo = query.value(0).toString();
        row.ProdCode = query.value(1).toString();
        const QVariant weight = query.value(2);
        row.Weight = weight.isNull() ? QVariant() : QVariant(weight.toDouble());
        row.DT = StoredDateTimeValue(query.value(3));
        row.Operator = query.value(4).toString();
        result.append(row);
    }
    if (query.lastError().isValid())
        return failed(query, error);
    if (rows)
        *rows = result;
    return true;
}

bool deleteTransaction(QSqlDatabase db, const QString& recNo, int* deleted, QString* error) {
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM tblTransactions WHERE RecNo = ?")))
        return failed(query, error);
    query.addBindValue(recNo);
    if (!query.exec())
        return failed(query, error);
    if (deleted)
        *deleted = query.numRowsAffected();
    return true;
}
