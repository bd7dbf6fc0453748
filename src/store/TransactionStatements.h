#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Dates and times are stored as text in this form, so they sort and compare
// in date order on every engine.
inline const QString StoredDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A moment in the stored form (to the second).
QString StoredDateTimeText(const QDateTime& moment);
// A stored DT value (text in the stored form, or a timestamp) as a moment;
// invalid for an empty value.
QDateTime StoredDateTimeValue(const QVariant& value);

// One row of tblTransactions.
struct TransactionRow {
    QString RecNo;
    QString ProdCode;
    QVariant Weight; // a number, or null
    QDateTime DT;    // invalid when empty
    QString Operator;
};

// Appends one row to tblTransactions.
bool insertTransaction(QSqlDatabase db, const TransactionRow& row, QString* error = nullptr);

// The rows whose DT lies between from and toInclusive (both included), in
// order of DT, then RecNo.
bool selectTransactions(QSqlDatabase db, const QDateTime& from, const QDateTime& toInclusive,
                        QList<TransactionRow>* rows, QString* error = nullptr);

// Deletes the transaction with that ticket number; *deleted tells how many
// rows went (0 when it was not there).
bool deleteTransaction(QSqlDatabase db, const QString& recNo, int* deleted = nullptr,
                       QString* error = nullptr);
