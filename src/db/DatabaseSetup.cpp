#include "db/DatabaseSetup.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Executor.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct TableCheck {
    const char* table;
    const char* statement;
};

// Statements that name every field the program reads or writes.
constexpr TableCheck TableChecks[] = {
    {"tblTransactions", "SELECT RecNo, ProdCode, Weight, DT, Operator FROM tblTransactions "
                        "WHERE 1=0"},
    {"tblProducts", "SELECT Code, Name FROM tblProducts WHERE 1=0"},
    {"tblTicketNo", "SELECT No, DT FROM tblTicketNo WHERE 1=0"},
};

// Taken by a station that checks and creates a server's tables ("Brevan"),
// and while it adds a table of a later build.
constexpr qint64 SchemaLockKey = 0x42726576616e;

} // namespace

QStringList SchemaStatements() {
    QFile file(QStringLiteral(":/store/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString statement = part.simplified();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

Result<> CheckTables(QSqlDatabase db) {
    for (const TableCheck& check : TableChecks) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(check.statement))) {
            const Error error = DatabaseFailure(query.lastError(), db);
            if (IsMissingTableError(query.lastError()))
                return error.prefixed(QStringLiteral("Tabel %1 tidak ada atau tidak lengkap. ")
                                          .arg(QLatin1String(check.table)));
            return error;
        }
    }
    return {};
}

Result<> BeginSchemaChange(QSqlDatabase db) {
    QSqlQuery query(db);
    const bool server = db.driverName() == ServerDriverName;
    if (!query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return DatabaseFailure(query.lastError(), db);
    if (server) {
        // Held until the transaction ends.
        DirectExecutor executor(db);
        if (const Result<> locked = executor.add(TransactionLock(SchemaLockKey)).result();
            !locked) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return locked.error();
        }
    }
    return {};
}

Result<bool> ServerHasTable(QSqlDatabase db, const QString& table) {
    // Kept prepared on the connection: every server save asks it (for the
    // registered keys), and a fresh prepare would cost two more round trips.
    PreparedQuery query(db, QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
    if (!query.exec({table.toLower()}) || !query->next())
        return DatabaseFailure(query->lastError(), db);
    return query->value(0).toBool();
}
