/*
 * Builds report selections as plain values and renders them two ways: as formula text for display,
 * and as an SQL condition with bound values for the read. Each factory sets the kind and only the
 * fields that kind uses, leaving the rest at their defaults. Both renderings switch on the kind,
 * treat All as no condition at all, and build the Days case after the switch.
 */
#include "reportengine/ReportSelection.h"

#include "store/Weighings.h"

ReportSelection ReportSelection::ticket(const QString& recNo) {
    ReportSelection selection;
    selection.kind = Kind::Ticket;
    selection.recNo = recNo;
    return selection;
}

ReportSelection ReportSelection::days(const QDate& first, const QDate& last,
                                      const QStringList& products) {
    ReportSelection selection;
    selection.kind = Kind::Days;
    selection.first = first;
    selection.last = last;
    selection.products = products;
    return selection;
}

ReportSelection ReportSelection::fromFormula(const QString& formula) {
    ReportSelection selection;
    selection.kind = Kind::Formula;
    selection.formula = formula;
    return selection;
}

namespace {

// Writes a day as DateTime followed by year, month and day in brackets, with no zero padding. The
// space text goes between the word and the bracket, so the range's first day is written without a
// blank and its last day with one.
QString dateLiteral(const QDate& day, const char* space) {
    return QStringLiteral("DateTime%1(%2,%3,%4)")
        .arg(QLatin1String(space))
        .arg(day.year())
        .arg(day.month())
        .arg(day.day());
}

} // namespace

QString ReportSelection::formulaText() const {
    switch (kind) {
    case Kind::All:
        return {};
    case Kind::Formula:
        return formula;
    case Kind::Ticket:
        return QStringLiteral("{tblTransactions.RecNo}=") + formulaTextLiteral(recNo);
    case Kind::Days:
        break;
    }
    // The row's date is rebuilt from its year, month and day, so the time of day plays no part in
    // the range test.
    QString text =
        QStringLiteral("DateTime (Year({tblTransactions.DT} ) , "
                       "month({tblTransactions.DT} ), Day({tblTransactions.DT} ))  In ") +
        dateLiteral(first, "") + QStringLiteral(" To ") + dateLiteral(last, " ");
    if (products.isEmpty())
        return text;
    // One product gives a bare term; several are joined with Or inside brackets, so the And takes
    // the whole choice.
    QStringList terms;
    for (const QString& code : products)
        terms << QStringLiteral("{tblTransactions.ProdCode}=") + formulaTextLiteral(code);
    return text + QStringLiteral(" And ") +
           (terms.size() == 1
                ? terms.first()
                : QLatin1Char('(') + terms.join(QStringLiteral(" Or ")) + QLatin1Char(')'));
}

Result<SqlSelection> selectionCondition(const ReportSelection& selection) {
    SqlSelection condition;
    switch (selection.kind) {
    case ReportSelection::Kind::All:
        return condition;
    case ReportSelection::Kind::Formula:
        return translateSelectionFormula(selection.formula);
    case ReportSelection::Kind::Ticket:
        condition.where = QStringLiteral("RecNo = ?");
        condition.values << selection.recNo;
        return condition;
    case ReportSelection::Kind::Days:
        break;
    }
    // Days need both dates valid; a default QDate on either end is refused with a failure.
    if (!selection.first.isValid() || !selection.last.isValid())
        return Failure(QStringLiteral("Tanggal laporan tidak sah."));
    // Both days included: from the first day's midnight to the midnight
    // after the last day, so the index on DT serves the read.
    condition.where = QStringLiteral("(DT >= ? AND DT < ?)");
    // Values are appended in the order of the ? marks: the two bounds first, then one code per
    // product term.
    condition.values << StoredDayStart(selection.first) << storedDayEnd(selection.last);
    if (selection.products.isEmpty())
        return condition;
    QStringList terms;
    for (const QString& code : selection.products) {
        terms << QStringLiteral("ProdCode = ?");
        condition.values << code;
    }
    // Two products give ((DT >= ? AND DT < ?) AND (ProdCode = ? OR ProdCode = ?)) with four
    // values; a single product keeps its term without brackets.
    condition.where =
        QStringLiteral("(%1 AND %2)")
            .arg(condition.where,
                 terms.size() == 1
                     ? terms.first()
                     : QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    return condition;
}
