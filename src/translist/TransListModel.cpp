#include "translist/TransListModel.h"

#include "core/LocaleText.h"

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
        return QString();
    case ColOperator:
        return row.Operator;
    default:
        return QString();
    }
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
