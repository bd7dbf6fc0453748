#include "store/TicketPrints.h"

#include "store/DatabaseError.h"
#include "store/DatabaseSetup.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool run(QSqlQuery& query, QString* error) {
    if (query.exec())
        return true;
    if (error)
        *error = DatabaseErrorText(query.lastError());
    return false;
}

} // namespace

bool CreateTicketPrintTable(QSqlDatabase db, QString* error) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT RecNo, DT FROM tblTicketPrints WHERE 1=0")))
        return true;
    if (!IsMissingTableError(query.lastError())) {
        if (error)
            *error = DatabaseErrorText(query.lastError());
        return false;
    }
    auto fail = [&] {
        if (error)
            *error = DatabaseErrorText(query.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (const Result<> begun = BeginSchemaChange(db); !begun) {
        if (error)
            *error = begun.error().message();
        return false;
    }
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
    return true;
}

bool RecordTicketPrint(QSqlDatabase db, const QString& recNo, const QDateTime& moment,
                       QString* error) {
    // A database that predates the table gets it here at the latest.
    if (!CreateTicketPrintTable(db, error))
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tblTicketPrints (RecNo, DT) VALUES (?, ?)"));
    query.addBindValue(recNo);
    query.addBindValue(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return run(query, error);
}

int TicketPrintCount(QSqlDatabase db, const QString& recNo, QString* error) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM tblTicketPrints WHERE RecNo = ?"));
    query.addBindValue(recNo);
    if (!run(query, error) || !query.next())
        return -1;
    return query.value(0).toInt();
}
