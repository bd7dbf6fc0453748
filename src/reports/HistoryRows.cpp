/*
 * Reads the ledger's deletions and reprints as report rows. The ledger is wrapped in a subquery
 * whose columns carry the weighing names the selection uses, the selection's condition is
 * appended, and each result row becomes a Report::Row with its HistoryTexts.
 */
#include "reports/HistoryRows.h"

#include "store/DatabaseError.h"
#include "store/Ledger.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool fetchHistoryRows(const QSqlDatabase& db, const SqlSelection& selection,
                      QList<Report::Row>* rows, QString* error, const ReadProgress& progress) {
    // The ledger's columns under the names the selection knows, so the
    // date range and the product filter select history as they select
    // weighings. Only fixed names and "?" marks make up the statement.
    QString sql = QStringLiteral(
        "SELECT RecNo, ProdCode, Weight, DT, Operator, Kind, Unit, Station, Reason FROM "
        "(SELECT Seq, RecNo, ProdCode, Weight, Moment AS DT, Actor AS Operator, Kind, Unit, "
        "Station, Reason FROM tblLedger WHERE Kind = ? OR Kind = ?) history");
    if (!selection.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + selection.where;
    // Seq orders entries that share a moment.
    sql += QStringLiteral(" ORDER BY DT, Seq");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString deletion = LedgerKindText(LedgerEntry::Kind::Delete);
    bool ok = query.prepare(sql);
    if (ok) {
        // The two kind marks are in the inner query, before every "?" of the selection, so they
        // must be bound first.
        query.addBindValue(deletion);
        query.addBindValue(LedgerKindText(LedgerEntry::Kind::Reprint));
        for (const QVariant& value : selection.values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Riwayat tidak dapat dibaca dari buku besar di database. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    rows->clear();
    while (query.next()) {
        // Column 5 is Kind; the inner WHERE admits only deletions and reprints, so anything else
        // is a reprint.
        const bool deleted = query.value(5).toString() == deletion;
        Report::Row row;
        row.recNo = query.value(0).toString();
        // A reprint shows its ticket, when and who; a deletion the row it took.
        if (deleted) {
            row.prodCode = query.value(1).toString();
            const QVariant weight = query.value(2);
            // A null weight leaves hasWeight false rather than showing 0.
            row.hasWeight = !weight.isNull();
            row.weight = weight.toDouble();
        }
        row.dt = readDateTime(query.value(3), &row.dtText);
        row.operatorName = query.value(4).toString();
        row.history = std::make_shared<const Report::HistoryTexts>(
            Report::HistoryTexts{deleted ? QStringLiteral("Hapus") : QStringLiteral("Cetak ulang"),
                                 deleted ? query.value(6).toString() : QString(),
                                 query.value(7).toString(), query.value(8).toString()});
        rows->append(row);
        // A stop by the caller returns false with an empty error, which tells it apart from a
        // database failure.
        if (progress && rows->size() % 2000 == 0 && !progress(int(rows->size()))) {
            if (error)
                *error = QString();
            return false;
        }
    }
    // next() also ends the loop when the read breaks off, so the error is checked here.
    if (query.lastError().isValid()) {
        if (error)
            *error = QStringLiteral("Riwayat terputus saat dibaca dari database. ") +
                     DatabaseErrorText(query.lastError());
        return false;
    }
    return true;
}
