#include "records/DatabaseRestore.h"

#include "db/DataSource.h"
#include "db/DatabaseSetup.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerCheck.h"
#include "ledger/LedgerHead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const Companions[] = {"-wal", "-shm"};

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The identity of the ledger in a backup, read without changing it, once
// the whole ledger of the backup has been checked with the station's key
// (the check "brevan verify" makes, without the head: a backup is older than
// the head). An error when it is no Brevan database with a ledger, or its
// ledger has findings: changed after it was taken, or signed with another
// station's key.
Result<QString> checkedLedgerIdentityOf(const QString& path, const LedgerKeys& keys) {
    const QString name = QStringLiteral("restore-check-") + QUuid::createUuid().toString();
    Result<QString> identity = QString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            identity = Failure(QStringLiteral("Cadangan %1 tidak dapat dibuka.").arg(shown(path)));
        } else if (const Result<> tables = CheckTables(db); !tables) {
            identity = tables.error().prefixed(
                QStringLiteral("Cadangan %1 bukan database Brevan: ").arg(shown(path)));
        } else {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT Mac FROM tblLedger WHERE Seq = 1 AND "
                                          "Kind = 'begin'")) &&
                query.next())
                identity = LedgerIdentity(query.value(0).toString());
            else
                identity = Failure(QStringLiteral("Cadangan %1 tidak memiliki buku besar yang "
                                                  "utuh (entri awalnya tidak ada).")
                                       .arg(shown(path)));
        }
        if (identity) {
            const Result<LedgerCheck> check = VerifyLedger(db, keys);
            if (!check)
                identity = check.error().prefixed(
                    QStringLiteral("Buku besar cadangan %1 tidak dapat diperiksa: ")
                        .arg(shown(path)));
            else if (!check->findings.empty())
                identity = Failure(
                    QStringLiteral("buku besar cadangan %1 tidak lolos pemeriksaan dengan kunci "
                                   "stasiun ini (cadangan itu diubah setelah diambil, atau "
                                   "cadangan stasiun lain):\n%2")
                        .arg(shown(path), check->lines().mid(0, 10).join(QLatin1Char('\n'))));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return identity;
}

// The name the live database goes aside under: dated to the second, with
// "-2", "-3" ... after it when a restore in the same second took that name,
// so that no earlier set-aside file (nor its -wal or -shm) is ever in the way.
QString freeAsideName(const QString& databasePath, const QDateTime& now) {
    const QString dated =
        databasePath + now.toString(QStringLiteral("'.sebelum-pemulihan-'yyyyMMdd-HHmmss"));
    const auto taken = [](const QString& name) {
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink())
            return true;
        for (const char* companion : Companions) {
            const QFileInfo file(name + QLatin1String(companion));
            if (file.exists() || file.isSymLink())
                return true;
        }
        return false;
    };
    QString name = dated;
    for (int n = 2; taken(name); ++n)
        name = dated + QLatin1Char('-') + QString::number(n);
    return name;
}

// Copies source to target through a temporary file in target's folder,
// synced before it is renamed into place. The error's text is the reason alone.
Result<> copyWhole(const QString& source, const QString& target) {
    const QString temporary = target + QStringLiteral(".restore-new");
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        return Failure(QStringLiteral("salinan tidak dapat ditulis"));
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced || !QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return Failure(QStringLiteral("salinan tidak dapat disimpan di tempatnya"));
    }
    return {};
}

} // namespace

Result<RestoredDatabase> RestoreDatabase(const StationDatabase& database, const QString& backupPath,
                                         const QDateTime& now) {
    RestoredDatabase outcome;
    const QString notRestored = QStringLiteral("Database tidak dipulihkan: ");
    if (!database.isValid())
        return database.OpenConnection().failure().prefixed(notRestored);
    const QString databasePath = database.source().database;
    const auto refuse = [&notRestored](const QString& why) { return Failure(notRestored + why); };
    if (!QFileInfo(backupPath).isFile())
        return refuse(QStringLiteral("cadangan %1 tidak ada.").arg(shown(backupPath)));
    if (QFileInfo(backupPath).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
        return refuse(QStringLiteral("cadangan itu adalah database yang sedang dipakai."));

    // The live database is opened only to learn the station's key and head
    // files.
    QString headPath;
    QString keyPath;
    {
        const Connection connection = database.reopened().OpenConnection(OpenMode::AsIs);
        if (connection.isOpen()) {
            headPath = LedgerHeadPathFor(connection.database());
            keyPath = LedgerKeyPathFor(connection.database());
        }
    }
    // Only a backup whose ledger holds under this station's key goes in
    // place: without the key it cannot be checked, so it is not restored.
    const Result<LedgerKeys> keys =
        keyPath.isEmpty() ? Result<LedgerKeys>(Failure(
                                QStringLiteral("kunci buku besar stasiun ini tidak ditemukan.")))
                          : ReadLedgerKey(keyPath);
    if (!keys)
        return keys.error().prefixed(
            notRestored + QStringLiteral("cadangan tidak dapat diperiksa tanpa kunci buku besar "
                                         "stasiun ini. "));
    const Result<QString> identity = checkedLedgerIdentityOf(backupPath, *keys);
    if (!identity)
        return identity.error().prefixed(notRestored);
    if (!headPath.isEmpty()) {
        const Result<std::optional<LedgerHead>> head = ReadLedgerHead(headPath);
        if (!head)
            return head.error().prefixed(notRestored);
        if (*head && (*head)->id != *identity)
            return refuse(QStringLiteral("cadangan %1 berisi buku besar lain (identitas %2) "
                                         "daripada buku besar stasiun ini (identitas %3, %4): "
                                         "itu cadangan database stasiun lain.")
                              .arg(shown(backupPath), *identity, (*head)->id, shown(headPath)));
    }

    // The live database and its companions go aside under one dated name.
    const QString aside = freeAsideName(databasePath, now);
    if (QFileInfo::exists(databasePath)) {
        if (!QFile::rename(databasePath, aside))
            return refuse(QStringLiteral("database %1 tidak dapat dipindahkan ke %2.")
                              .arg(shown(databasePath), shown(aside)));
        for (const char* companion : Companions) {
            const QString from = databasePath + QLatin1String(companion);
            if (QFileInfo::exists(from))
                QFile::rename(from, aside + QLatin1String(companion));
        }
        outcome.setAside = aside;
    }
    auto putBack = [&] {
        QFile::remove(databasePath);
        for (const char* companion : Companions)
            QFile::remove(databasePath + QLatin1String(companion));
        if (outcome.setAside.isEmpty())
            return;
        QFile::rename(aside, databasePath);
        for (const char* companion : Companions) {
            if (QFileInfo::exists(aside + QLatin1String(companion)))
                QFile::rename(aside + QLatin1String(companion),
                              databasePath + QLatin1String(companion));
        }
        outcome.setAside.clear();
    };
    if (const Result<> copied = copyWhole(backupPath, databasePath); !copied) {
        putBack();
        return refuse(copied.error().text + QLatin1Char('.'));
    }

    const QString reason =
        QStringLiteral("Dipulihkan dari cadangan %1; database sebelumnya disimpan sebagai %2.")
            .arg(QFileInfo(backupPath).fileName(), outcome.setAside.isEmpty()
                                                       ? QStringLiteral("(tidak ada)")
                                                       : QFileInfo(outcome.setAside).fileName());
    Result<LedgerEntry> recorded = Failure(QStringLiteral("database tidak dapat dibuka."));
    {
        // Closed at the end of this block: the restored file is left whole.
        const StationDatabase restored = database.reopened();
        const Connection connection = restored.OpenConnection();
        if (connection.isOpen())
            recorded = RecordRestore(
                connection.database(), reason,
                QJsonObject{{QStringLiteral("backup"), QFileInfo(backupPath).fileName()}});
        else
            recorded = connection.failure();
    }
    if (!recorded) {
        putBack();
        return recorded.error().prefixed(notRestored);
    }
    const qint64 counter =
        recorded->extra().value(QStringLiteral("counter")).toString().toLongLong();
    outcome.message =
        QStringLiteral("Database dipulihkan dari %1. Database sebelumnya disimpan sebagai %2. "
                       "Nomor tiket berikutnya %3; pemulihan dicatat di buku besar sebagai "
                       "entri #%4.")
            .arg(shown(backupPath), outcome.setAside.isEmpty() ? QStringLiteral("(tidak ada)")
                                                               : shown(outcome.setAside))
            .arg(counter + 1)
            .arg(recorded->Seq);
    return outcome;
}
