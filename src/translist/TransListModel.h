#pragma once

#include "store/Weighings.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// One transaction as the list holds it: the store's row, turned into the
// cell texts only when a cell is shown, so a long history lists quickly and
// takes little memory.
using TransListRow = WeighingRow;

// The list's columns, left to right.
enum TransListColumn { ColRecNo, ColProdCode, ColDT, ColWeight, ColOperator, TransListColumnCount };

// The column titles and widths (twips).
QString TransListColumnTitle(int column);
int TransListColumnWidth(int column);

// The text of one cell: the ticket number, the product, the general date and
// time, the weight as plain number text, the operator; empty for a null field.
QString TransactionCellText(const TransListRow& row, int column);

// Whether row a comes before row b in the column's ascending order: ticket
// numbers as numbers (9999 before 10000), moments and weights by value (an
// empty cell first, a stored text that is no date or number after the
// values), names by the regional rules.
bool TransListRowLess(const TransListRow& a, const TransListRow& b, int column);

// The list's rows as a table model for the view lvTrans.
class TransListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Sorts the rows by a column (stable: rows alike keep their order). A
    // column below 0 keeps the rows in the order they were given. The order
    // holds for rows given later.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every row at once.
    void setRows(std::vector<TransListRow> rows);
    void clear();
    void removeRowAt(int row);
    const TransListRow& rowAt(int row) const { return m_rows[size_t(row)]; }

private:
    // Puts the rows in the chosen order; for each row before, where it is now.
    std::vector<int> sortRows();

    std::vector<TransListRow> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
