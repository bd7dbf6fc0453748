#pragma once

#include "core/Result.h"
#include "db/Statement.h"
#include "db/StationDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QSqlQuery;

// The weighings' repository: the stored date form, the row of
// tblTransactions, the range query, the insert and the delete. Every other part reads and writes
// weighings through here.

// --- Stored moments ------------------------------------------------------
// DT is stored as text "yyyy-MM-dd HH:mm:ss" (local time, to the second), which
// sorts and compares in date order on every engine. In memory a moment is a
// key: Julian day * 86400 + seconds of the day, cheap to read and compare.

using MomentKey = qint64;
inline constexpr MomentKey SecondsPerDay = 86400;

MomentKey MomentKeyOf(const QDateTime& moment);
QDateTime MomentDateTime(MomentKey key);

// A moment in the stored form; a key of a date before year 1 gives "".
QString StoredDateTimeText(const QDateTime& moment);
QString StoredMomentText(MomentKey key);
// Midnight at the start of a day, in the stored form.
QString StoredDayStart(const QDate& day);

// Reads the stored form exactly (no other form); false for any other text.
bool ParseStoredMoment(QStringView text, MomentKey* key);
// A stored DT value (text in the stored form, or a timestamp a server column
// gives back) as a moment; invalid for a null or odd value.
QDateTime StoredDateTimeValue(const QVariant& value);

// --- Rows ----------------------------------------------------------------

// One row of tblTransactions as read: the fields as stored, turned into texts
// only when shown, so a long history reads quickly and takes little memory.
struct WeighingRow {
    QString RecNo;    // null QString for a null field
    QString ProdCode; // likewise; equal texts of one read share their storage
    QString Operator; // likewise
    // NullMoment for a null DT, OddMoment when the stored text is not a date
    // in the stored form (kept in OddDT).
    MomentKey Moment = NullMoment;
    double Weight = 0;
    enum class WeightKind : quint8 { Null, Number, Text } WeightIs = WeightKind::Null;
    QString OddDT;     // a stored DT text that is no date in the stored form
    QString OddWeight; // a stored weight that is no number

    static constexpr MomentKey NullMoment = std::numeric_limits<MomentKey>::min();
    static constexpr MomentKey OddMoment = NullMoment + 1;

    // A row to store: DT to the second, a weight (null when weight is null).
    static WeighingRow make(const QString& recNo, const QString& prodCode, const QVariant& weight,
                            const QDateTime& dt, const QString& operatorName);
    // DT as a moment; invalid when null or odd.
    QDateTime dateTime() const;
    // The weight as a number, or null.
    QVariant weight() const;
};
// A stored moment's text put into the row (an odd text is kept as it is; a
// null one leaves the row without a moment), and a stored weight likewise.
void ReadStoredMomentText(const QString& text, WeighingRow* row);
void ReadStoredWeight(const QVariant& value, WeighingRow* row);

// --- Reads by condition -------------------------------------------------

// A condition on the columns of tblTransactions: fixed column names,
// operators and "?" marks only, never a value written into it; the values are
// bound to the marks in order. An empty condition takes every row.
struct WeighingCondition {
    QString where;
    QVariantList values;
};

// Told how many rows a long read has taken so far, every ProgressRows rows;
// false stops the read, which then fails with Error::Kind::Stopped.
using ReadProgress = std::function<bool(int rowsRead)>;
inline constexpr int ProgressRows = 2000;

// --- Statements on the caller's connection --------------------------------
// They run inside whatever transaction the caller holds, so a caller can add
// statements of its own and commit them all together.

// The rows that meet the condition, in order of DT, then of the ticket number
// as a number (9999 before 10000).
Result<std::vector<WeighingRow>> SelectWeighings(const QSqlDatabase& db,
                                                 const WeighingCondition& condition,
                                                 const ReadProgress& progress = {});
// The rows with from <= DT <= toInclusive, in order of DT, then RecNo.
// Runs a read of the program's own making whose first columns are those of
// tblTransactions in the order RecNo, ProdCode, Weight, DT, Operator, with
// values bound to its "?" marks in order. further, when given, reads the
// row's columns after those, once for each row as it is read.
using FurtherColumns = std::function<void(const QSqlQuery& query)>;
Result<std::vector<WeighingRow>> ReadWeighingRows(const QSqlDatabase& db, const QString& statement,
                                                  const QVariantList& values,
                                                  const ReadProgress& progress = {},
                                                  const FurtherColumns& further = {});

Result<std::vector<WeighingRow>> SelectWeighings(const QSqlDatabase& db, const QDateTime& from,
                                                 const QDateTime& toInclusive);
// The rows of whole days: from 00:00 of first up to and including 00:00 of the
// day after last. A range that ends before it starts holds no row.
Result<std::vector<WeighingRow>> SelectWeighingsOfDays(const QSqlDatabase& db, const QDate& first,
                                                       const QDate& last);

// Appends one row. A refused row keeps the engine's error for the caller.
Statement<Done> InsertWeighingStatement(const WeighingRow& row);
Result<> InsertWeighing(const QSqlDatabase& db, const WeighingRow& row);

// Deletes the weighing with that ticket number; the value is the number of
// rows that went (0 when it was not there).
Result<int> DeleteWeighing(const QSqlDatabase& db, const QString& recNo);

// Every row, in order of RecNo.
Result<std::vector<WeighingRow>> SelectAllWeighings(const QSqlDatabase& db);

// The row with that ticket number, or none.
Result<std::optional<WeighingRow>> FindWeighing(const QSqlDatabase& db, const QString& recNo);

// --- On a connection of their own ------------------------------------------

// The whole days' rows, read on a fresh connection.
Result<std::vector<WeighingRow>> LoadWeighingsOfDays(const StationDatabase& database,
                                                     const QDate& first, const QDate& last);
