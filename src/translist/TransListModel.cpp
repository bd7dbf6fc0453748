#include "TransListModel.h"

#include "LocaleText.h"

#include <QDateTime>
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

// Reads the stored "yyyy-MM-dd HH:mm:ss" form; an invalid moment otherwise.
QDateTime storedMoment(const QString& text) {
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return {};
    bool ok = true;
    const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
    const QTime time(digits(text, 11, 2, &ok), digits(text, 14, 2, &ok), digits(text, 17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString textField(const QVariant& value) {
    if (value.isNull())
        return QString();
    QString text = value.toString();
    if (text.isNull())
        text = QLatin1String(""); // an empty text is not a null field
    return text;
}

QString dateField(const QVariant& value) {
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return textField(value);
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
    case ColDT: {
        if (row.DT.isEmpty())
            return QString();
        const QDateTime moment = storedMoment(row.DT);
        return moment.isValid() ? LocaleText::generalDateTime(moment) : row.DT;
    }
    case ColWeight:
        switch (row.WeightIs) {
        case TransListRow::WeightKind::Null:
            return QString();
        case TransListRow::WeightKind::Number:
            return LocaleText::number(row.Weight);
        case TransListRow::WeightKind::Text:
            return row.WeightText;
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
    while (query.next()) {
        TransListRow& row = found.emplace_back();
        row.RecNo = textField(query.value(0));
        row.ProdCode = textField(query.value(1));
        row.DT = dateField(query.value(2));
        const QVariant weight = query.value(3);
        if (!weight.isNull()) {
            bool ok = false;
            row.Weight = weight.toDouble(&ok);
            if (ok) {
                row.WeightIs = TransListRow::WeightKind::Number;
            } else {
                row.WeightIs = TransListRow::WeightKind::Text;
                row.WeightText = weight.toString();
            }
        }
        row.Operator = textField(query.value(4));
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
