#include "DatabaseSetup.h"

#include "DataSource.h"
#include "DatabaseError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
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

void removeSqliteFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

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

bool CreateDatabaseFile(const QString& path, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString nativePath = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("Berkas %1 sudah ada dan tidak ditimpa.").arg(nativePath));
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty())
        return fail(QStringLiteral("Skema database tidak tersedia di dalam program."));

    const QString temporary =
        path + QStringLiteral(".new-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString connectionName =
        QStringLiteral("brevan-create-") + QFileInfo(temporary).fileName();
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(temporary);
        if (!db.open()) {
            reason = DatabaseErrorText(db.lastError());
        } else {
            QSqlQuery query(db);
            bool ok = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                      query.exec(QStringLiteral("BEGIN"));
            for (const QString& statement : statements) {
                if (!ok)
                    break;
                ok = query.exec(statement);
            }
            ok = ok && query.exec(QStringLiteral("COMMIT"));
            if (!ok)
                reason = DatabaseErrorText(query.lastError());
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (reason.isEmpty() && !QFile::rename(temporary, path))
        reason =
            QFileInfo::exists(path)
                ? QStringLiteral("Berkas %1 muncul saat database dibuat dan tidak ditimpa.")
                      .arg(nativePath)
                : QStringLiteral("Berkas database tidak dapat dipindah ke %1.").arg(nativePath);
    if (!reason.isEmpty()) {
        removeSqliteFiles(temporary);
        return fail(reason);
    }
    removeSqliteFiles(temporary); // only leftovers of the temporary name
    return true;
}

bool CheckTables(QSqlDatabase db, QString* error) {
    for (const TableCheck& check : TableChecks) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(check.statement))) {
            if (error) {
                *error = DatabaseErrorText(query.lastError());
                if (IsMissingTableError(query.lastError()))
                    *error = QStringLiteral("Tabel %1 tidak ada atau tidak lengkap. ")
                                 .arg(QLatin1String(check.table)) +
                             *error;
            }
            return false;
        }
    }
    return true;
}

DatabaseState PrepareDatabase(const QString& dataSourceName) {
    DatabaseState state;
    const DataSourceInfo info = RegisteredDataSource(dataSourceName);
    if (info.name.isEmpty()) {
        state.message = QStringLiteral("Sumber data \"%1\" belum terdaftar, jadi database tidak "
                                       "dapat dipakai. Periksa folder program lalu mulai ulang "
                                       "program.")
                            .arg(dataSourceName);
        return state;
    }
    const bool sqlite = info.driver == QLatin1String("QSQLITE");
    const QString where = sqlite ? QDir::toNativeSeparators(info.database) : info.database;
    if (sqlite && !QFileInfo::exists(info.database)) {
        QString error;
        if (!CreateDatabaseFile(info.database, &error)) {
            state.message = QStringLiteral("Database %1 belum ada dan tidak dapat dibuat: %2 "
                                           "Periksa hak tulis folder program lalu mulai ulang "
                                           "program.")
                                .arg(where, error);
            return state;
        }
        state.created = true;
    }
    // The check reads only, so a file that turns out not to be ours stays as
    // it was; the first durable connection then switches a good one to WAL.
    const Connection connection = OpenConnection(ConnectionString(), OpenMode::AsIs);
    if (!connection.isOpen()) {
        state.message = QStringLiteral("Database %1 tidak dapat dipakai: %2 Berkas itu tidak "
                                       "diubah.")
                            .arg(where, connection.errorText());
        return state;
    }
    QString error;
    if (!CheckTables(connection.database(), &error)) {
        state.message = QStringLiteral("Database %1 tidak dapat dipakai: %2 Berkas itu tidak "
                                       "diubah; pakai database Brevan yang lengkap (pulihkan dari "
                                       "cadangan, atau pindahkan berkas itu agar program membuat "
                                       "database baru yang kosong).")
                            .arg(where, error);
        return state;
    }
    state.ready = true;
    KeepDataSourceWarm(dataSourceName);
    if (state.created)
        state.message = QStringLiteral("Database belum ada, maka database baru yang kosong dibuat "
                                       "di %1.")
                            .arg(where);
    return state;
}
