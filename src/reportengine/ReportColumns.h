#pragma once

#include <QString>

// The table the reports read and its columns, in the order the report query
// reads them: the one list that templates, selection formulas and field texts
// name columns from.
namespace ReportTable {

inline constexpr const char* Name = "tblTransactions";

enum class ColumnType { Text, Number, DateTime };

struct Column {
    const char* name;
    ColumnType type;
};

inline constexpr Column Columns[] = {{"RecNo", ColumnType::Text},
                                     {"ProdCode", ColumnType::Text},
                                     {"Weight", ColumnType::Number},
                                     {"DT", ColumnType::DateTime},
                                     {"Operator", ColumnType::Text}};

// The column a field name names, without regard to case; nullptr for none.
inline const Column* findColumn(QStringView field) {
    for (const Column& column : Columns) {
        if (field.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

// The column a reference "table.Field" names, in its own spelling; empty for
// another table or an unknown field.
inline QString columnOf(const QString& reference) {
    const qsizetype dot = reference.indexOf(QLatin1Char('.'));
    if (dot < 0 || reference.left(dot).compare(QLatin1String(Name), Qt::CaseInsensitive) != 0)
        return {};
    const Column* column = findColumn(QStringView(reference).mid(dot + 1));
    return column ? QLatin1String(column->name) : QString();
}

} // namespace ReportTable
