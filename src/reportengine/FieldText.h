#pragma once

#include "reportengine/ReportDocument.h"
#include "reportengine/RowGrouping.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>

#include <vector>

namespace Report {

// The rows of one group (or of the whole report): indices first..last.
struct Scope {
    int first = 0;
    int last = -1;
    int row = -1; // the row whose fields are shown; -1 for none
};

// What a text stands on besides its rows: its page, and whether its section
// is a group heading repeated on a page that goes on with the group.
struct PageContext {
    int page = 0;
    bool continued = false;
};

// Stands for the number of pages while they are still being counted.
inline const QChar PageCountMark(0xE000);

// The texts of a report's placeholders: parameters, fields, dates, counts
// and sums written the way the reports show them. Weights and dates repeat
// across rows, so each text is written once and kept.
class FieldTexts {
public:
    FieldTexts(const GroupedRows& rows, const Parameters& parameters, const QDateTime& printedAt);

    // The text of pieces for the rows of scope on a page ({PageCount} stays
    // PageCountMark until the pages are counted).
    QString expand(const QList<Piece>& pieces, const Scope& scope, const PageContext& page) const;

private:
    QString weightText(double weight) const;
    QString sumText(const Scope& scope) const;
    const QString& storedWeightText(double weight) const;
    const QString& dateText(MomentKey moment) const;
    const QString& timeText(MomentKey moment) const;
    QString fieldText(const WeighingRow& row, const QString& column) const;

    const GroupedRows& m_rows;
    const Parameters m_parameters;
    const QDateTime m_printedAt;
    int m_decimals = 0;
    std::vector<quint8> m_rowDecimals; // each row's own decimals
    // The regional settings, read once for the whole report.
    const QLocale m_locale;
    const QString m_timeFormat;
    // Texts written once and shown many times.
    mutable QHash<double, QString> m_weightTexts;
    mutable QHash<qint64, QString> m_dateTexts;
    mutable std::vector<QString> m_timeTexts;
};

// A moment as the reports write it: the date, and the time unless it is
// midnight.
QString fullDateTime(const QDateTime& moment);

// Whether the element's parameter conditions hold.
bool conditionsHold(const Element& e, const Parameters& parameters);

} // namespace Report
