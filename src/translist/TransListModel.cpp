#include "TransListModel.h"

#include "LocaleText.h"

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

struct Column {
    const char* title;
    int width;
};

constexpr Column Columns[TransListColumnCount] = {
    {"No. Tiket", 1000},  {"Barang", 2000},   {"Tanggal", 2000},
    {"Berat (kg)", 1000}, {"Operator", 1000},
};

// The bound text of midnight at the start of a day, in the stored DT form.
QString dayStart(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

int digits(const QString& text, int from, int count, bool* ok) {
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

constexpr qint64 SecondsPerDay = 86400;

qint64 momentKey(const QDate& date, const QTime& time) {
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

// Reads the stored "yyyy-MM-dd HH:mm:ss" form; false for any other text.
bool storedMoment(const QString& text, qint64* key) {
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return false;
    bool ok = true;
    const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
    const QTime time(digits(text, 11, 2, &ok), digits(text, 14, 2, &ok), digits(text, 17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return false;
    *key = momentKey(date, time);
    return true;
}

QDateTime momentOf(qint64 key) {
    // Stored years are positive, so the key is never negative.
    const qint64 day = key / SecondsPerDay;
    const int seconds = int(key % SecondsPerDay);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(seconds * 1000));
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

void readMoment(const QVariant& value, TransListRow* row) {
    if (value.isNull())
        return;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        if (moment.isValid() && moment.date().year() > 0) {
            row->Moment = momentKey(moment.date(), moment.time());
            return;
        }
    }
    const QString text = value.toString();
    if (!storedMoment(text, &row->Moment)) {
        row->Moment = TransListRow::OddMoment;
        row->OddDT = text;
    }
}

} // namespace

QString TransListColumnTitle(int column) {
    return column >= 0 && column < TransListColumnCount ? QString::fromLatin1(Columns[column].title)
                                                        : QString();
}

int TransListColumnWidth(int column) {
    return column >= 0 && column < TransListColumnCount ? Columns[column].width : 0;
}

QString TransactionCellText(const TransListRow& row, int column) {
    switch (column) {
    case ColRecNo:
        return row.RecNo;
    case ColProdCode:
        return row.ProdCode;
    case ColDT:
        if (row.Moment == TransListRow::NullMoment)
            return QString();
        if (row.Moment == TransListRow::OddMoment)
            return row.OddDT;
        return LocaleText::generalDateTime(momentOf(row.Moment));
    case ColWeight:
        switch (row.WeightIs) {
        case TransListRow::WeightKind::Null:
            return QString();
        case TransListRow::WeightKind::Number:
            return LocaleText::number(row.Weight);
        case TransListRow::WeightKind::Text:
            return row.OddWeight;
        }
        return QString();
    case ColOperator:
        return row.Operator;
    default:
        return QString();
    }
}

bool SelectTransactions(const QSqlDatabase& db, const QDate& first, const QDate& last,
                        std::vector<TransListRow>* rows, QSqlError* error) {
    // A range that ends before it starts holds no day (the bounds alone would
    // still take in a row stamped exactly at midnight of the start day).
    if (first > last) {
        rows->clear();
        return true;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT RecNo, ProdCode, DT, Weight, Operator "
                                      "FROM tblTransactions WHERE DT >= ? AND DT <= ? "
                                      "ORDER BY DT, RecNo"))) {
        *error = query.lastError();
        return false;
    }
    query.addBindValue(dayStart(first));
    query.addBindValue(dayStart(last.addDays(1)));
    if (!query.exec()) {
        *error = query.lastError();
        return false;
    }
    std::vector<TransListRow> found;
    TextPool pool;
    while (query.next()) {
        TransListRow& row = found.emplace_back();
        const QVariant recNo = query.value(0);
        row.RecNo = recNo.isNull() ? QString() : recNo.toString();
        row.ProdCode = pool.take(query.value(1));
        readMoment(query.value(2), &row);
        const QVariant weight = query.value(3);
        if (!weight.isNull()) {
            bool ok = false;
            row.Weight = weight.toDouble(&ok);
            if (ok) {
                row.WeightIs = TransListRow::WeightKind::Number;
            } else {
                row.WeightIs = TransListRow::WeightKind::Text;
                row.OddWeight = weight.toString();
            }
        }
        row.Operator = pool.take(query.value(4));
    }
    // A failure part way through the rows is a failure of the whole search.
    if (query.lastError().isValid()) {
        *error = query.lastError();
        return false;
    }
    *rows = std::move(found);
    return true;
}

int TransListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TransListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TransListColumnCount;
}

QVariant TransListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    return TransactionCellText(m_rows[size_t(index.row())], index.column());
}

QVariant TransListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return TransListColumnTitle(section);
}

void TransListModel::setRows(std::vector<TransListRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TransListModel::clear() {
    setRows({});
}

void TransListModel::removeRowAt(int row) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}
