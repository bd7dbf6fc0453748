#pragma once

#include "core/Result.h"
#include "store/Weighings.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

// Export of the weighings of whole days to a file a spreadsheet opens: CSV or
// XLSX. The rows and their order are those of the transaction list.

enum class ExportFormat { Csv, Xlsx, Unknown };

// The format named by the file's suffix (".csv" or ".xlsx", any case).
ExportFormat ExportFormatOf(const QString& path);

// The separators a spreadsheet expects under a locale: where the decimal
// separator is a comma, fields are separated by a semicolon; otherwise by a
// comma.
struct CsvSeparators {
    QChar field;
    QChar decimal;
};
CsvSeparators CsvSeparatorsFor(const QLocale& locale);

// The column titles; the weight's names the unit.
QStringList ExportHeader(const QString& unit);

// The whole CSV file: UTF-8 with a byte-order mark, CR LF line ends, a header
// row, one row per weighing. A field holding the field separator, a quote or a
// line break is quoted, its quotes doubled. Dates are "yyyy-MM-dd HH:mm:ss";
// weights use the locale's decimal separator and no grouping. A null field is
// an empty one; a stored value that is no date or no number goes as its text.
// A text starting with "=", "+", "-", "@", a tab or a CR gets a leading
// apostrophe, so a spreadsheet never runs it as a formula; a weight that is a
// number stays a number (-5 stays -5).
QByteArray CsvBytes(const std::vector<WeighingRow>& rows, const QString& unit,
                    const QLocale& locale);

// The CSV file at path, replaced in one step (see OutputFile: a target that
// is not an ordinary file is refused, a failed write leaves no file). The
// error names the file and the reason.
Result<> WriteCsvFile(const QString& path, const std::vector<WeighingRow>& rows,
                      const QString& unit, const QLocale& locale);

// A spreadsheet cell holds at most this many characters.
constexpr qsizetype XlsxCellLimit = 32767;

// text as an XLSX cell holds it: a longer text is cut to the limit, its last
// character "…" marking the cut.
QString XlsxCellText(const QString& text);

// An XLSX workbook with one sheet: a header row, ticket numbers, products and
// operators as text, moments as dates with a date-time format, weights as
// numbers, and a last row with the sum of the weights. A text too long for a
// cell is cut with a mark (XlsxCellText), not refused. Replaced in one step,
// as the CSV file is.
Result<> WriteXlsxFile(const QString& path, const std::vector<WeighingRow>& rows,
                       const QString& unit);

// A finished export.
struct ExportedRows {
    int rows = 0;
    QString message; // for the operator: how many rows went where
};

// Reads the weighings of the days from first to last as the transaction list
// does (from 00:00 of first up to and including 00:00 of the day after last,
// in order of DT, then RecNo; none when first is after last) and writes them
// to path in the format its suffix names. The error's text says the file was
// not written, and why.
Result<ExportedRows> ExportWeighings(const StationDatabase& database, const QDate& first,
                                     const QDate& last, const QString& path, const QString& unit,
                                     const QLocale& locale = QLocale());
