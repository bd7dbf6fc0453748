#include "schema/StationSetup.h"

#include "db/DatabaseError.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "store/TicketPrints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

// The tables a database must have. Tables added by later builds (the
// ledger's) are optional: a database without them gets them at start-up, and
// they count neither for "has the tables" nor for "only some tables".
constexpr const char* TableNames[] = {"tblTransactions", "tblProducts", "tblTicketNo"};

void removeSqliteFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

Result<> CreateDatabaseFile(const QString& path, const std::shared_ptr<LedgerContext>& ledger) {
    const QString nativePath = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        return Failure(QStringLiteral("Berkas %1 sudah ada dan tidak ditimpa.").arg(nativePath));
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty())
        return Failure(QStringLiteral("Skema database tidak tersedia di dalam program."));

    const QString temporary =
        path + QStringLiteral(".new-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString connectionName =
        QStringLiteral("brevan-create-") + QFileInfo(temporary).fileName();
    std::optional<Error> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        if (ledger)
            AttachLedgerContext(db, ledger);
        db.setDatabaseName(temporary);
        if (!db.open()) {
            failure = DatabaseFailure(db.lastError(), db);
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
            if (ok) {
                if (const Result<> ledger = EnsureLedgerTables(db); !ledger)
                    failure = ledger.error();
            }
            if (!ok && !failure)
                failure = DatabaseFailure(query.lastError(), db);
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (!failure && !QFile::rename(temporary, path))
        failure = Failure(
            QFileInfo::exists(path)
                ? QStringLiteral("Berkas %1 muncul saat database dibuat dan tidak ditimpa.")
                      .arg(nativePath)
                : QStringLiteral("Berkas database tidak dapat dipindah ke %1.").arg(nativePath));
    removeSqliteFiles(temporary); // the temporary name's leftovers, or all of it
    if (failure)
        return *failure;
    return {};
}

Result<bool> CreateServerTables(QSqlDatabase db) {
    QSqlQuery query(db);
    auto fail = [&](Error error) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    auto failed = [&] { return fail(DatabaseFailure(query.lastError(), db)); };
    if (const Result<> begun = BeginSchemaChange(db); !begun)
        return begun.error();
    QStringList present;
    for (const char* table : TableNames) {
        const Result<bool> has = ServerHasTable(db, QLatin1String(table));
        if (!has)
            return fail(has.error());
        if (*has)
            present << QLatin1String(table);
    }
    if (present.size() == int(std::size(TableNames))) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false; // made a moment ago by another station
    }
    if (!present.isEmpty())
        return fail(
            Failure(QStringLiteral("Database itu hanya memiliki sebagian tabel Brevan (%1). "
                                   "Tabel yang ada tidak diubah; minta pengelola database "
                                   "melengkapi tabel yang kurang menurut "
                                   "resources/schema.sql, atau pakai database yang "
                                   "kosong.")
                        .arg(present.join(QStringLiteral(", ")))));
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty())
        return fail(Failure(QStringLiteral("Skema database tidak tersedia di dalam program.")));
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            Error error = DatabaseFailure(query.lastError(), db)
                              .prefixed(QStringLiteral("Tabel tidak dapat dibuat: "));
            error.text += QStringLiteral(" Pengguna database perlu hak membuat tabel, atau "
                                         "pemilik database membuatnya sekali dengan psql -f "
                                         "schema.sql.");
            return fail(error);
        }
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return failed();
    if (const Result<> ledger = EnsureLedgerTables(db); !ledger)
        return ledger.error();
    return true;
}

namespace {

// A real write that changes nothing: the header's user version written back
// as it was, committed. It needs every file a save needs to be writable (the
// database, its journal in the folder, or its -wal and -shm files). The
// engine's error when it fails; none when it worked.
QSqlError probeWrite(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return query.lastError();
    const qint64 version = query.value(0).toLongLong();
    query.finish();
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return query.lastError();
    // A pragma takes no bound value; the number is the file's own, read above.
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) ||
        !query.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = query.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    return QSqlError();
}

} // namespace

Result<PreparedDatabase> PrepareDatabase(const StationDatabase& database) {
    PreparedDatabase prepared;
    if (!database.isValid())
        return database.OpenConnection().failure();
    const DataSourceInfo& info = database.source();
    const bool sqlite = info.driver == QLatin1String("QSQLITE");
    const QString where = sqlite ? QDir::toNativeSeparators(info.database) : info.serverText();
    if (sqlite && !QFileInfo::exists(info.database)) {
        const Result<> made = CreateDatabaseFile(info.database, database.ledgerContext());
        if (!made)
            return made.error().prefixed(QStringLiteral("Database %1 belum ada dan tidak dapat "
                                                        "dibuat: ")
                                             .arg(where));
        prepared.created = true;
    }
    // The check reads only, so a file that turns out not to be ours stays as
    // it was; the first durable connection then switches a good one to WAL.
    const Connection connection = database.OpenConnection(OpenMode::AsIs);
    if (!connection.isOpen()) {
        // A server's reason names the server already.
        if (!sqlite)
            return connection.failure();
        Error error = connection.failure().prefixed(
            QStringLiteral("Database %1 tidak dapat dipakai: ").arg(where));
        error.text += QStringLiteral(" Berkas itu tidak diubah.");
        return error;
    }
    if (!sqlite && !CheckTables(connection.database())) {
        // An empty server database gets the tables; one that has them is
        // used as it is.
        const Result<bool> created = CreateServerTables(connection.database());
        if (!created)
            return created.error().prefixed(
                QStringLiteral("Database %1 tidak dapat dipakai: ").arg(where));
        prepared.created = *created;
    }
    if (const Result<> tables = CheckTables(connection.database()); !tables) {
        Error error =
            tables.error().prefixed(QStringLiteral("Database %1 tidak dapat dipakai: ").arg(where));
        error.text += sqlite ? QStringLiteral(" Berkas itu tidak diubah; pakai database Brevan "
                                              "yang lengkap (pulihkan dari cadangan, atau "
                                              "pindahkan berkas itu agar program membuat database "
                                              "baru yang kosong).")
                             : QStringLiteral(" Database itu tidak diubah; minta pengelola "
                                              "database memperbaiki tabelnya menurut "
                                              "resources/schema.sql.");
        return error;
    }
    // A file that takes no save is told at start-up rather than at the
    // operator's first save. Another station's lock is no fault of the file.
    if (sqlite) {
        const QSqlError probe = probeWrite(connection.database());
        if (probe.isValid() && !IsLockError(probe)) {
            Error error =
                DatabaseFailure(probe, connection.database())
                    .prefixed(
                        QStringLiteral("Database %1 hanya dapat dibaca, jadi transaksi tidak dapat "
                                       "disimpan. ")
                            .arg(where));
            error.text += QStringLiteral(" Daftar barang dan nomor tiket tetap dapat dibaca; "
                                         "setelah itu diperbaiki, transaksi dapat disimpan lagi "
                                         "tanpa memulai ulang program.");
            return error;
        }
    }
    // A database of an older build gets the ledger's table; one that cannot
    // take it (another station's lock, a file only to read) is told.
    if (const Result<> ledger = EnsureLedgerTables(connection.database()); !ledger)
        return ledger.error().prefixed(QStringLiteral("Database %1: ").arg(where));
    {
        // The record of printed tickets sits beside the three tables; an
        // older database gets it now. Without it a reprint is marked as one.
        // (This first durable connection is the one the station keeps.)
        const Connection writer = database.OpenConnection();
        if (writer.isOpen())
            (void)CreateTicketPrintTable(writer.database());
    }
    if (prepared.created)
        prepared.notice = sqlite ? QStringLiteral("Database belum ada, maka database baru yang "
                                                  "kosong dibuat di %1.")
                                       .arg(where)
                                 : QStringLiteral("Tabel Brevan belum ada di database %1, maka "
                                                  "tabel baru yang kosong dibuat di sana.")
                                       .arg(where);
    return prepared;
}
