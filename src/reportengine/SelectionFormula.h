#pragma once

#include "core/Result.h"
#include "store/Weighings.h"

#include <QString>
#include <QVariantList>

// Record selection formulas of the report printer, such as
//   {tblTransactions.RecNo}='0001'
//   DateTime (Year({tblTransactions.DT}), Month({tblTransactions.DT}), Day({tblTransactions.DT}))
//       In DateTime(2009,3,5) To DateTime(2009,3,7) And {tblTransactions.ProdCode}='A01'
// are parsed, checked against the report's table and translated into a SQL
// condition with bound values. No text of the formula ever reaches the SQL:
// the condition holds only fixed column names, operators and "?" marks.
//
// The language: field references {table.Field}; texts in single or double
// quotes (a doubled quote stands for one quote); numbers; True, False;
// DateTime(y,m,d[,h,mi,s]) and Date(y,m,d); Year, Month, Day and Date of a date
// field; DateTime(Year(f),Month(f),Day(f)) for the day of a date field;
// comparisons = <> < > <= >=; x In a To b (both ends included); And, Or, Not
// and parentheses. Keywords and names are case-insensitive.

// The condition (empty selects every row) and the values bound to its "?"
// marks, as the weighings' repository reads them.
using SqlSelection = WeighingCondition;

// Translates a selection formula. An empty or blank formula selects every
// row. A refused formula fails with a sentence in the program's language that
// names the position (counted from 1) of the fault.
Result<SqlSelection> translateSelectionFormula(const QString& formula);

// The formula syntax's text literal for a value: single quotes, with every
// single quote inside doubled.
QString formulaTextLiteral(const QString& value);

// The stored text just after every moment of a day, for ranges that end with
// that day: the next midnight, or for 31/12/9999 the end of that day (the
// next midnight would need a five-digit year, which sorts before every date).
QString storedDayEnd(const QDate& day);
