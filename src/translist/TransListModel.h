#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>

#include <limits>
#include <vector>

class QSqlDatabase;
class QSqlError;

// One transaction as the list holds it: the fields as read, turned into the
// cell texts only when a cell is shown, so a long history lists quickly and
// takes little memory.
struct TransListRow {
    QString RecNo;    // null QString for a null field
    QString ProdCode; // likewise; equal texts of one search share their storage
    QString Operator; // likewise
    // DT as Julian day * 86400 + seconds of the day; NullMoment for a null
    // field, OddMoment when the stored text is not a date (kept in OddDT).
    qint64 Moment = NullMoment;
    double Weight = 0;
    enum class WeightKind : quint8 { Null, Number, Text } WeightIs = WeightKind::Null;
    QString OddDT;     // a stored DT text that is no date in the stored form
    QString OddWeight; // a stored weight that is no number

    static constexpr qint64 NullMoment = std::numeric_limits<qint64>::min();
    static constexpr qint64 OddMoment = NullMoment + 1;
};

// The list's columns, left to right.
enum TransListColumn { ColRecNo, ColProdCode, ColDT, ColWeight, ColOperator, TransListColumnCount };

// The column titles and widths (twips).
QString TransListColumnTitle(int column);
int TransListColumnWidth(int column);

// The text of one cell: the ticket number, the product, the general date and
// time, the weight as plain number text, the operator; empty for a null field.
QString TransactionCellText(const TransListRow& row, int column);

// The transactions of whole days: from 00:00 of first up to and including
// 00:00 of the day after last, ordered by DT then RecNo. The bounds are bound
// values. On failure returns false, leaves rows untouched and sets error.
// (The rows are read as stored and formatted only when shown, which keeps a
// range of 100,000 weighings well under a second.)
bool SelectTransactions(const QSqlDatabase& db, const QDate& first, const QDate& last,
                        std::vector<TransListRow>* rows, QSqlError* error);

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
