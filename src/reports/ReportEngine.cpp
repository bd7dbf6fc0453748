/*
 * Runs a report from the chosen report file, selection formula and parameter texts. run() loads
 * the template, turns the formula into a SQL condition with bound values, reads the rows and
 * passes them to the layout along with the current time. Rows come from the ledger's history
 * reader or from tblTransactions, depending on the template's source. Every failure returns false
 * with a sentence for the operator in *error, except a read the progress callback stopped, which
 * leaves *error empty.
 */
#include "reports/ReportEngine.h"

#include "core/Clock.h"
#include "reports/HistoryRows.h"
#include "store/DatabaseError.h"
#include "store/Weighings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Clears the report file, formula and parameters, so run() fails at its first check until a report
// file is set again.
void ReportEngine::reset() {
    m_reportFile.clear();
    m_selectionFormula.clear();
    m_parameterFields.clear();
    m_destination = 0;
}

// Splits at the first semicolon into a trimmed name and the rest, and drops one trailing "; True".
// For "pDecDigit; 2; True" the name is "pDecDigit" and the value is " 2", with its leading space
// kept. Text with no semicolon is all name, with an empty value.
void splitParameterText(const QString& text, QString* name, QString* value) {
    static const QString ending = QStringLiteral("; True");
    const int semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon < 0) {
        *name = text.trimmed();
        value->clear();
        return;
    }
    *name = text.left(semicolon).trimmed();
    QString rest = text.mid(semicolon + 1);
    if (rest.endsWith(ending))
        rest.chop(ending.size());
    *value = rest;
}

// Names are lowered so lookups can ignore case. An empty name is dropped, and a later entry whose
// lowered name repeats an earlier one replaces it.
Report::Parameters ReportEngine::parameters() const {
    Report::Parameters parameters;
    for (auto it = m_parameterFields.cbegin(); it != m_parameterFields.cend(); ++it) {
        QString name;
        QString value;
        splitParameterText(it.value(), &name, &value);
        if (!name.isEmpty())
            parameters.insert(name.toLower(), value);
    }
    return parameters;
}

// A native date-time value is taken as it is. Text goes first through the store's parser, then its
// value reader, then plain ISO parsing; an unreadable text gives an invalid QDateTime.
QDateTime readDateTime(const QVariant& value, QString* text) {
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        *text = StoredDateTimeText(moment);
        return moment;
    }
    *text = value.toString();
    // The stored form through the store's reader; the moment is kept as UTC,
    // which holds the same date and time without a time-zone lookup per row
    // (the reports show only the date and the time).
    MomentKey key = 0;
    // key / 86400 is the Julian day and the remainder is the second of that day, so a remainder of
    // 45296 becomes 12:34:56.
    if (ParseStoredMoment(*text, &key))
        return QDateTime(QDate::fromJulianDay(key / 86400),
                         QTime::fromMSecsSinceStartOfDay(int(key % 86400) * 1000), Qt::UTC);
    const QDateTime moment = StoredDateTimeValue(value);
    return moment.isValid() ? moment : QDateTime::fromString(*text, Qt::ISODate);
}

bool fetchReportRows(const QSqlDatabase& db, const SqlSelection& selection,
                     QList<Report::Row>* rows, QString* error, const ReadProgress& progress) {
    // Only fixed column names and the translated condition's "?" marks make
    // up the statement; every value is bound.
    QString sql =
        QStringLiteral("SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions");
    if (!selection.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + selection.where;
    // layoutReport expects its rows in this order.
    sql += QStringLiteral(" ORDER BY DT, RecNo");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : selection.values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Data laporan tidak dapat dibaca dari database. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    rows->clear();
    while (query.next()) {
        Report::Row row;
        row.recNo = query.value(0).toString();
        row.prodCode = query.value(1).toString();
        const QVariant weight = query.value(2);
        row.hasWeight = !weight.isNull();
        row.weight = weight.toDouble();
        row.dt = readDateTime(query.value(3), &row.dtText);
        row.operatorName = query.value(4).toString();
        rows->append(row);
        // The callback runs after every 2000th row with the count so far. When it answers false,
        // the rows read so far stay in *rows but the call fails.
        if (progress && rows->size() % 2000 == 0 && !progress(int(rows->size()))) {
            if (error)
                *error = QString(); // the operator stopped it: nothing to tell
            return false;
        }
    }
    // next() also returns false when the read breaks off, so the error check tells that apart from
    // the end of the rows.
    if (query.lastError().isValid()) {
        if (error)
            *error = QStringLiteral("Data laporan terputus saat dibaca dari database. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    return true;
}

bool ReportEngine::run(const QSqlDatabase& db, Report::Document* out, QString* error,
                       const ReadProgress& progress) const {
    Report::Template tmpl;
    if (m_reportFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("Belum ada berkas laporan yang dipilih.");
        return false;
    }
    if (!Report::loadTemplate(m_reportFile, &tmpl, error))
        return false;
    SqlSelection selection;
    QString fault;
    if (!translateSelectionFormula(m_selectionFormula, &selection, &fault)) {
        if (error)
            *error = QStringLiteral("Pilihan data laporan tidak dapat dipakai. %1").arg(fault);
        return false;
    }
    QList<Report::Row> rows;
    if (!(tmpl.source == Report::Source::Ledger
              ? fetchHistoryRows(db, selection, &rows, error, progress)
              : fetchReportRows(db, selection, &rows, error, progress)))
        return false;
    // An empty result is an error only when the template asks for rows, and the template's own
    // message wins over the general one.
    if (tmpl.requireRows && rows.isEmpty()) {
        if (error)
            *error = tmpl.noRowsMessage.isEmpty()
                         ? QStringLiteral("Tidak ada data yang sesuai untuk laporan ini.")
                         : tmpl.noRowsMessage;
        return false;
    }
    *out = Report::layoutReport(tmpl, rows, parameters(), Clock::now());
    return true;
}
