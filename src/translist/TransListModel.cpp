/*
 * Turns the store's weighing rows into a read-only table model with fixed column titles and
 * widths, cell texts made from a row only when a cell is asked for, and an order for each column.
 * The model owns its rows in one vector. setRows resets the model and puts the rows into the
 * stored sort order, so a sort chosen earlier also applies to rows given later. sort stores the
 * column and direction, reorders through sortRows, and uses the old-to-new position map it returns
 * to move the persistent indexes. removeRowAt drops one row without sorting again, since a removal
 * leaves the rest in order.
 */
#include "translist/TransListModel.h"

#include "core/LocaleText.h"

#include <QVariant>

#include <algorithm>
#include <numeric>

namespace {

struct Column {
    const char* title;
    int width;
};

// Indexed by TransListColumn; the array's length is TransListColumnCount, so each column has one
// entry. Widths are in twips.
constexpr Column Columns[TransListColumnCount] = {
    {"No. Tiket", 1000},  {"Barang", 2000},   {"Tanggal", 2000},
    {"Berat (kg)", 1000}, {"Operator", 1000},
};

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
        // The two sentinel keys come first: a null DT gives an empty cell, an odd one shows the
        // stored text unchanged, and any other key is turned back into a date and time.
        if (row.Moment == TransListRow::NullMoment)
            return QString();
        if (row.Moment == TransListRow::OddMoment)
            return row.OddDT;
        return LocaleText::generalDateTime(MomentDateTime(row.Moment));
    case ColWeight:
        switch (row.WeightIs) {
        case TransListRow::WeightKind::Null:
            return QString();
        case TransListRow::WeightKind::Number:
            return LocaleText::number(row.Weight);
        case TransListRow::WeightKind::Text:
            return row.OddWeight;
        }
        // Reached only when WeightIs holds a value outside the enum.
        return QString();
    case ColOperator:
        return row.Operator;
    default:
        return QString();
    }
}

namespace {

// A ticket number's digits without the zeros that pad it.
QStringView unpadded(const QString& recNo) {
    // Counts the leading '0' characters: "007" gives "7", and "000" or a null text gives an empty
    // view.
    qsizetype zeros = 0;
    while (zeros < recNo.size() && recNo.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return QStringView(recNo).mid(zeros);
}

// -1, 0 or 1 as a is before, alike or after b.
template <typename T> int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Examples: "9999" against "10000" has lengths 4 and 5, so -1. "0012" against "12" unpads alike,
// so the full texts decide: '0' < '1' gives -1, and padded forms never compare as alike. A null
// ticket unpads to length 0 and comes before any number.
int compareRecNo(const QString& a, const QString& b) {
    // A shorter number is the smaller one; numbers of one length compare as
    // text. The same order as the store's query.
    const QStringView ua = unpadded(a);
    const QStringView ub = unpadded(b);
    if (const int byLength = order(ua.size(), ub.size()))
        return byLength;
    if (const int byDigits = ua.compare(ub))
        return byDigits < 0 ? -1 : 1;
    return order(a, b);
}

int compareMoment(const TransListRow& a, const TransListRow& b) {
    // Null first, then the stored texts that are no date, then the moments.
    if (const int byKey = order(a.Moment, b.Moment))
        return byKey;
    // Equal keys mean both rows are null, both are odd, or both hold one moment. Only two odd rows
    // need their texts compared. Because NullMoment is the lowest key and OddMoment the next, the
    // key order alone puts null before odd before every real moment.
    return a.Moment == TransListRow::OddMoment ? order(a.OddDT, b.OddDT) : 0;
}

int compareWeight(const TransListRow& a, const TransListRow& b) {
    auto rank = [](TransListRow::WeightKind kind) {
        switch (kind) {
        case TransListRow::WeightKind::Null:
            return 0;
        case TransListRow::WeightKind::Number:
            return 1;
        case TransListRow::WeightKind::Text:
            return 2;
        }
        return 0;
    };
    // Once the ranks are equal, both rows have the same kind, so switching on a's kind covers b as
    // well.
    if (const int byKind = order(rank(a.WeightIs), rank(b.WeightIs)))
        return byKind;
    switch (a.WeightIs) {
    case TransListRow::WeightKind::Number:
        return order(a.Weight, b.Weight);
    case TransListRow::WeightKind::Text:
        return order(a.OddWeight, b.OddWeight);
    case TransListRow::WeightKind::Null:
        break;
    }
    return 0;
}

// A null and an empty name are treated alike.
int compareName(const QString& a, const QString& b) {
    // A null field (empty cell) before any name.
    if (a.isEmpty() || b.isEmpty())
        return order(!a.isEmpty(), !b.isEmpty());
    const int byLocale = QString::localeAwareCompare(a, b);
    // localeAwareCompare may return any magnitude; it is brought down to -1, 0 or 1.
    return byLocale < 0 ? -1 : (byLocale > 0 ? 1 : 0);
}

} // namespace

bool TransListRowLess(const TransListRow& a, const TransListRow& b, int column) {
    switch (column) {
    case ColRecNo:
        return compareRecNo(a.RecNo, b.RecNo) < 0;
    case ColProdCode:
        return compareName(a.ProdCode, b.ProdCode) < 0;
    case ColDT:
        return compareMoment(a, b) < 0;
    case ColWeight:
        return compareWeight(a, b) < 0;
    case ColOperator:
        return compareName(a.Operator, b.Operator) < 0;
    // An unknown column makes every row alike, and the stable sort then keeps their order.
    default:
        return false;
    }
}

int TransListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TransListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TransListColumnCount;
}

QVariant TransListModel::data(const QModelIndex& index, int role) const {
    // Only display text is given. An out-of-range column is caught by TransactionCellText, which
    // returns an empty text.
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
    // Inside the reset, every index is dropped, so the position map sortRows returns is not needed
    // here.
    sortRows();
    endResetModel();
}

void TransListModel::sort(int column, Qt::SortOrder order) {
    // A column out of range stores -1 and returns with the rows where they are; after that,
    // setRows keeps rows in the order given.
    m_sortColumn = column >= 0 && column < TransListColumnCount ? column : -1;
    m_sortOrder = order;
    if (m_sortColumn < 0)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // now maps each old row to its new one. Example: rows [B, A] sorted ascending give from = [1,
    // 0] and now = [1, 0], so a selection on row 0 (B) moves to row 1.
    const std::vector<int> now = sortRows();
    // The selection and the current row follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << createIndex(now[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<int> TransListModel::sortRows() {
    std::vector<int> from(m_rows.size());
    std::iota(from.begin(), from.end(), 0);
    if (m_sortColumn < 0)
        return from;
    const int column = m_sortColumn;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending swaps the arguments instead of reversing the result, so rows that compare alike
    // keep their earlier order in both directions.
    std::stable_sort(from.begin(), from.end(), [&](int a, int b) {
        return ascending ? TransListRowLess(m_rows[size_t(a)], m_rows[size_t(b)], column)
                         : TransListRowLess(m_rows[size_t(b)], m_rows[size_t(a)], column);
    });
    std::vector<TransListRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> now(m_rows.size());
    for (size_t i = 0; i < from.size(); ++i) {
        // Moved-from entries are left in m_rows only until it is replaced below.
        sorted.push_back(std::move(m_rows[size_t(from[i])]));
        now[size_t(from[i])] = int(i);
    }
    m_rows = std::move(sorted);
    return now;
}

void TransListModel::clear() {
    setRows({});
}

void TransListModel::removeRowAt(int row) {
    // An out-of-range row is ignored.
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}
