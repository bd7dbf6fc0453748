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

    // Replaces every row at once.
    void setRows(std::vector<TransListRow> rows);
    void clear();
    void removeRowAt(int row);
    const TransListRow& rowAt(int row) const { return m_rows[size_t(row)]; }

private:
    std::vector<TransListRow> m_rows;
};
