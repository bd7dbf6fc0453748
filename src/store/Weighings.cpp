#include "store/Weighings.h"

#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/Executor.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The columns every read of tblTransactions takes, in this order.
constexpr int ColRecNo = 0, ColProdCode = 1, ColWeight = 2, ColDT = 3, ColOperator = 4;

MomentKey keyOf(const QDate& date, const QTime& time) {
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

int digits(QStringView text, int from, int count, bool* ok) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

void putDigits(QChar* out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
}

// Texts that repeat from row to row (products, operators) share one copy.
class TextPool {
public:
    QString take(const QVariant& value) {
        if (value.isNull())
            return QString();
        QString text = value.toString();
        if (text.isNull())
            text = QLatin1String(""); // an empty text is not a null field
        const auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd())
            return *found;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

void readMoment(const QVariant& value, WeighingRow* row) {
    if (value.isNull())
        return;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        if (moment.isValid() && moment.date().year() > 0) {
            row->Moment = MomentKeyOf(moment);
            return;
        }
    }
    ReadStoredMomentText(value.toString(), row);
}

// One row of a read that takes the columns in the order above.
WeighingRow readRow(const QSqlQuery& query, TextPool& pool) {
    WeighingRow row;
    const QVariant recNo = query.value(ColRecNo);
    row.RecNo = recNo.isNull() ? QString() : recNo.toString();
    row.ProdCode = pool.take(query.value(ColProdCode));
    ReadStoredWeight(query.value(ColWeight), &row);
    readMoment(query.value(ColDT), &row);
    row.Operator = pool.take(query.value(ColOperator));
    return row;
}

Error failed(const QSqlQuery& query, const QSqlDatabase& db) {
    return DatabaseFailure(query.lastError(), db);
}

// Every row of an executed read that takes the columns in the order above;
// a failure part way through the rows is a failure of the whole read.
Result<std::vector<WeighingRow>> readRows(QSqlQuery& query, const QSqlDatabase& db,
                                          const ReadProgress& progress = {},
                                          const FurtherColumns& further = {}) {
    std::vector<WeighingRow> found;
    TextPool pool;
    while (query.next()) {
        found.push_back(readRow(query, pool));
        if (further)
            further(query);
        if (progress && found.size() % ProgressRows == 0 && !progress(int(found.size())))
            return Error{Error::Kind::Stopped, QString(), QString()};
    }
    if (query.lastError().isValid())
        return failed(query, db);
    return found;
}

} // namespace

MomentKey MomentKeyOf(const QDateTime& moment) {
    return keyOf(moment.date(), moment.time());
}

QDateTime MomentDateTime(MomentKey key) {
    // Stored years are positive, so the key is never negative.
    const qint64 day = key / SecondsPerDay;
    const int seconds = int(key % SecondsPerDay);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(seconds * 1000));
}

QString StoredMomentText(MomentKey key) {
    const QDateTime moment = MomentDateTime(key);
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    putDigits(out, date.year(), 4);
    out[4] = QLatin1Char('-');
    putDigits(out + 5, date.month(), 2);
    out[7] = QLatin1Char('-');
    putDigits(out + 8, date.day(), 2);
    out[10] = QLatin1Char(' ');
    putDigits(out + 11, time.hour(), 2);
    out[13] = QLatin1Char(':');
    putDigits(out + 14, time.minute(), 2);
    out[16] = QLatin1Char(':');
    putDigits(out + 17, time.second(), 2);
    return text;
}

QString StoredDateTimeText(const QDateTime& moment) {
    return moment.isValid() ? StoredMomentText(MomentKeyOf(moment)) : QString();
}

QString StoredDayStart(const QDate& day) {
    return StoredDateTimeText(QDateTime(day, QTime(0, 0)));
}

bool ParseStoredMoment(QStringView text, MomentKey* key) {
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return false;
    bool ok = true;
    const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
    const QTime time(digits(text, 11, 2, &ok), digits(text, 14, 2, &ok), digits(text, 17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return false;
    *key = keyOf(date, time);
    return true;
}

QDateTime StoredDateTimeValue(const QVariant& value) {
    WeighingRow row;
    readMoment(value, &row);
    return row.dateTime();
}

WeighingRow WeighingRow::make(const QString& recNo, const QString& prodCode, const QVariant& weight,
                              const QDateTime& dt, const QString& operatorName) {
    WeighingRow row;
    row.RecNo = recNo;
    row.ProdCode = prodCode;
    row.Operator = operatorName;
    if (dt.isValid())
        row.Moment = MomentKeyOf(dt);
    if (!weight.isNull()) {
        row.Weight = weight.toDouble();
        row.WeightIs = WeightKind::Number;
    }
    return row;
}

QDateTime WeighingRow::dateTime() const {
    return Moment == NullMoment || Moment == OddMoment ? QDateTime() : MomentDateTime(Moment);
}

QVariant WeighingRow::weight() const {
    return WeightIs == WeightKind::Number ? QVariant(Weight) : QVariant();
}

Result<std::vector<WeighingRow>> SelectWeighings(const QSqlDatabase& db,
                                                 const WeighingCondition& condition,
                                                 const ReadProgress& progress) {
    QString statement =
        QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions");
    if (!condition.where.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition.where;
    // Ticket numbers are digits, zero-padded to at least four: without the
    // padding, a shorter number is the smaller one, so 9999 comes before
    // 10000 (the same statement on SQLite and PostgreSQL).
    statement +=
        QStringLiteral(" ORDER BY DT, length(ltrim(RecNo, '0')), ltrim(RecNo, '0'), RecNo");
    return ReadWeighingRows(db, statement, condition.values, progress);
}

Result<std::vector<WeighingRow>> ReadWeighingRows(const QSqlDatabase& db, const QString& statement,
                                                  const QVariantList& values,
                                                  const ReadProgress& progress,
                                                  const FurtherColumns& further) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return failed(query, db);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query, db);
    return readRows(query, db, progress, further);
}

Result<std::vector<WeighingRow>> SelectWeighings(const QSqlDatabase& db, const QDateTime& from,
                                                 const QDateTime& toInclusive) {
    return SelectWeighings(
        db, WeighingCondition{QStringLiteral("DT >= ? AND DT <= ?"),
                              {StoredDateTimeText(from), StoredDateTimeText(toInclusive)}});
}

Result<std::vector<WeighingRow>> SelectWeighingsOfDays(const QSqlDatabase& db, const QDate& first,
                                                       const QDate& last) {
    // The bounds alone would still take in a row stamped exactly at midnight
    // of the start day.
    if (first > last)
        return std::vector<WeighingRow>();
    // After the last day a four-digit year can write (the pickers' 31/12/9999)
    // there is no midnight to bound by; its last second does, as moments are
    // stored to the second.
    const QDate after = last.addDays(1);
    return SelectWeighings(db, QDateTime(first, QTime(0, 0)),
                           after.year() <= 9999 ? QDateTime(after, QTime(0, 0))
                                                : QDateTime(last, QTime(23, 59, 59)));
}

Statement<Done> InsertWeighingStatement(const WeighingRow& row) {
    const QDateTime dt = row.dateTime();
    return Command(QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, "
                                  "Operator) VALUES (?, ?, ?, ?, ?)"),
                   {row.RecNo, row.ProdCode, row.weight(),
                    dt.isValid() ? QVariant(StoredDateTimeText(dt)) : QVariant(), row.Operator});
}

Result<> InsertWeighing(const QSqlDatabase& db, const WeighingRow& row) {
    DirectExecutor executor(db);
    return executor.add(InsertWeighingStatement(row)).result();
}

Result<int> DeleteWeighing(const QSqlDatabase& db, const QString& recNo) {
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM tblTransactions WHERE RecNo = ?")))
        return failed(query, db);
    query.addBindValue(recNo);
    if (!query.exec())
        return failed(query, db);
    return query.numRowsAffected();
}

Result<std::vector<WeighingRow>> SelectAllWeighings(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                   "tblTransactions ORDER BY RecNo")))
        return failed(query, db);
    return readRows(query, db);
}

Result<std::optional<WeighingRow>> FindWeighing(const QSqlDatabase& db, const QString& recNo) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                      "tblTransactions WHERE RecNo = ?")))
        return failed(query, db);
    query.addBindValue(recNo);
    if (!query.exec())
        return failed(query, db);
    if (!query.next()) {
        if (query.lastError().isValid())
            return failed(query, db);
        return std::optional<WeighingRow>();
    }
    TextPool pool;
    return std::optional<WeighingRow>(readRow(query, pool));
}

Result<std::vector<WeighingRow>> LoadWeighingsOfDays(const StationDatabase& database,
                                                     const QDate& first, const QDate& last) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return connection.failure();
    return SelectWeighingsOfDays(connection.database(), first, last);
}

void ReadStoredMomentText(const QString& text, WeighingRow* row) {
    if (text.isNull())
        return;
    if (!ParseStoredMoment(text, &row->Moment)) {
        row->Moment = WeighingRow::OddMoment;
        row->OddDT = text;
    }
}

void ReadStoredWeight(const QVariant& value, WeighingRow* row) {
    if (value.isNull())
        return;
    bool ok = false;
    row->Weight = value.toDouble(&ok);
    if (ok) {
        row->WeightIs = WeighingRow::WeightKind::Number;
    } else {
        row->WeightIs = WeighingRow::WeightKind::Text;
        row->OddWeight = value.toString();
    }
}
