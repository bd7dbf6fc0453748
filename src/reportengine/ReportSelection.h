#pragma once

#include "core/Result.h"
#include "reportengine/SelectionFormula.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Which weighings a report reads, as values: one ticket, the days of a range
// (with the products to keep), every row, or a selection formula for the
// callers that hand over formula text.
struct ReportSelection {
    enum class Kind { All, Ticket, Days, Formula };
    Kind kind = Kind::All;
    QString recNo;        // Ticket: the ticket number, compared as stored
    QDate first;          // Days: the first day and the last, both included,
    QDate last;           //   in the order given
    QStringList products; // Days: the product codes a row may have; empty for any
    QString formula;      // Formula: the formula text

    static ReportSelection ticket(const QString& recNo);
    static ReportSelection days(const QDate& first, const QDate& last,
                                const QStringList& products = {});
    static ReportSelection fromFormula(const QString& formula);

    // The selection written as a selection formula (what the report printer
    // shows as its formula); nothing reads it back.
    QString formulaText() const;
};

// The weighings' condition for a selection: built from the values for a
// ticket and for days, translated for a formula (a wrong formula is refused
// with the position of its fault).
Result<SqlSelection> selectionCondition(const ReportSelection& selection);
