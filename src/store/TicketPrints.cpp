#include "store/TicketPrints.h"

#include "db/DatabaseError.h"
#include "db/DatabaseSetup.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

Error printRecordError(const QSqlQuery& query) {
    return Failure(QStringLiteral("Catatan cetak tiket tidak dapat dibaca atau disimpan."),
                   DatabaseErrorText(query.lastError()));
}

} // namespace

Result<> CreateTicketPrintTable(QSqlDatabase db) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT RecNo, DT FROM tblTicketPrints WHERE 1=0")))
        return {};
    if (!IsMissingTableError(query.lastError()))
        return printRecordError(query);
    if (const Result<> begun = BeginSchemaChange(db); !begun)
        return begun.error();
    auto fail = [&] {
        const Error error = printRecordError(query);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Result<>(error);
    };
    // The statements go as they are, not prepared: a server prepares reads
    // and writes only, never a statement that makes a table.
    for (const char* statement :
         {"CREATE TABLE IF NOT EXISTS tblTicketPrints (RecNo TEXT NOT NULL, DT TEXT NOT NULL)",
          "CREATE INDEX IF NOT EXISTS idxTicketPrintsRecNo ON tblTicketPrints (RecNo)"}) {
        if (!query.exec(QLatin1String(statement)))
            return fail();
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail();
    return {};
}

Result<> RecordTicketPrint(QSqlDatabase db, const QString& recNo, const QDateTime& moment) {
    // The table is there: the database's preparation makes it, and the print's
    // record makes it before its transaction for a database that predates it.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tblTicketPrints (RecNo, DT) VALUES (?, ?)"));
    query.addBindValue(recNo);
    query.addBindValue(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!query.exec())
        return printRecordError(query);
    return {};
}

Result<int> TicketPrintCount(QSqlDatabase db, const QString& recNo) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM tblTicketPrints WHERE RecNo = ?"));
    query.addBindValue(recNo);
    if (!query.exec() || !query.next())
        return printRecordError(query);
    return query.value(0).toInt();
}
