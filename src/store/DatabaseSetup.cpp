#include "DatabaseSetup.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "TicketPrints.h"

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

// Taken by a station that checks and creates a server's tables ("Brevan").
constexpr qint64 SchemaLockKey = 0x42726576616e;

constexpr const char* TableNames[] = {"tblTransactions", "tblProducts", "tblTicketNo"};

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

bool CreateServerTables(QSqlDatabase db, bool* created, QString* error) {
    *created = false;
    QSqlQuery query(db);
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!query.exec(QStringLiteral("BEGIN")))
        return fail(DatabaseErrorText(query.lastError()));
    // Held until the transaction ends.
    if (!query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
        return fail(DatabaseErrorText(query.lastError()));
    query.addBindValue(SchemaLockKey);
    if (!query.exec())
        return fail(DatabaseErrorText(query.lastError()));
    QStringList present;
    for (const char* table : TableNames) {
        if (!query.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL")))
            return fail(DatabaseErrorText(query.lastError()));
        query.addBindValue(QLatin1String(table));
        if (!query.exec() || !query.next())
            return fail(DatabaseErrorText(query.lastError()));
        if (query.value(0).toBool())
            present << QLatin1String(table);
    }
    if (present.size() == int(std::size(TableNames))) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return true; // made a moment ago by another station
    }
    if (!present.isEmpty())
        return fail(QStringLiteral("Database itu hanya memiliki sebagian tabel Brevan (%1). "
                                   "Tabel yang ada tidak diubah; minta pengelola database "
                                   "melengkapi tabel yang kurang menurut resources/schema.sql, "
                                   "atau pakai database yang kosong.")
                        .arg(present.join(QStringLiteral(", "))));
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty())
        return fail(QStringLiteral("Skema database tidak tersedia di dalam program."));
    for (const QString& statement : statements) {
        if (!query.exec(statement))
            return fail(QStringLiteral("Tabel tidak dapat dibuat: ") +
                        DatabaseErrorText(query.lastError()) +
                        QStringLiteral(" Pengguna database perlu hak membuat tabel, atau "
                                       "pemilik database membuatnya sekali dengan psql -f "
                                       "schema.sql."));
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(DatabaseErrorText(query.lastError()));
    *created = true;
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
    const QString where = sqlite ? QDir::toNativeSeparators(info.database) : info.serverText();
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
        // A server's reason names the server already.
        state.message = sqlite ? QStringLiteral("Database %1 tidak dapat dipakai: %2 Berkas itu "
                                                "tidak diubah.")
                                     .arg(where, connection.errorText())
                               : connection.errorText();
        return state;
    }
    // A file the engine may only read takes no save: found here, it is told
    // at start-up rather than at the operator's first save. The engine notices
    // it when the write lock is asked for before anything is read; taking the
    // lock and letting it go changes nothing in the file.
    bool readOnly = false;
    if (sqlite) {
        QSqlQuery probe(connection.database());
        if (probe.exec(QStringLiteral("BEGIN IMMEDIATE")))
            probe.exec(QStringLiteral("ROLLBACK"));
        else
            readOnly = IsReadOnlyError(probe.lastError());
    }
    QString error;
    if (!sqlite && !CheckTables(connection.database(), &error)) {
        // An empty server database gets the tables; one that has them is
        // used as it is.
        bool created = false;
        if (!CreateServerTables(connection.database(), &created, &error)) {
            state.message = QStringLiteral("Database %1 tidak dapat dipakai: %2").arg(where, error);
            return state;
        }
        state.created = created;
    }
    if (!CheckTables(connection.database(), &error)) {
        if (!sqlite) {
            state.message = QStringLiteral("Database %1 tidak dapat dipakai: %2 Database itu "
                                           "tidak diubah; minta pengelola database memperbaiki "
                                           "tabelnya menurut resources/schema.sql.")
                                .arg(where, error);
            return state;
        }
        state.message = QStringLiteral("Database %1 tidak dapat dipakai: %2 Berkas itu tidak "
                                       "diubah; pakai database Brevan yang lengkap (pulihkan dari "
                                       "cadangan, atau pindahkan berkas itu agar program membuat "
                                       "database baru yang kosong).")
                            .arg(where, error);
        return state;
    }
    if (readOnly) {
        state.message = QStringLiteral("Database %1 hanya dapat dibaca, jadi transaksi tidak "
                                       "dapat disimpan. Berkas itu tidak diubah. Beri hak "
                                       "tulis pada berkas database dan foldernya (atau "
                                       "pulihkan berkas itu dari cadangan), lalu mulai ulang "
                                       "program.")
                            .arg(where);
        return state;
    }
    {
        // The record of printed tickets sits beside the three tables; an
        // older database gets it now. Without it a reprint is marked as one.
        const Connection writer = OpenConnection(ConnectionString());
        if (writer.isOpen())
            CreateTicketPrintTable(writer.database());
    }
    state.ready = true;
    KeepDataSourceWarm(dataSourceName);
    if (state.created)
        state.message = sqlite ? QStringLiteral("Database belum ada, maka database baru yang "
                                                "kosong dibuat di %1.")
                                     .arg(where)
                               : QStringLiteral("Tabel Brevan belum ada di database %1, maka "
                                                "tabel baru yang kosong dibuat di sana.")
                                     .arg(where);
    return state;
}

QStringList PrepareStationDatabase(const QString& programFolder, const QString& databasePath,
                                   const DatabaseSettingReader& read) {
    QStringList problems;
    QString problem;
    if (!LoadDatabasePassword(programFolder, &problem))
        problems << problem;
    const DatabaseSettings settings = ReadDatabaseSettings(read);
    if (settings.kind == DatabaseSettings::Kind::Invalid) {
        // Never the local file instead: this station's weighings belong with
        // the other stations' on the server.
        UnregisterDataSource(DataSourceName, settings.problem);
        problems << settings.problem;
        return problems;
    }
    if (!settings.problem.isEmpty())
        problems << settings.problem;
    const bool registered = settings.kind == DatabaseSettings::Kind::Server
                                ? RegisterDataSource(ODBC_ADD_SYS_DSN, settings.server)
                                : RegisterDataSource(ODBC_ADD_SYS_DSN, databasePath);
    if (!registered)
        return problems;
    const DatabaseState state = PrepareDatabase(DataSourceName);
    if (!state.message.isEmpty())
        problems << state.message;
    return problems;
}
