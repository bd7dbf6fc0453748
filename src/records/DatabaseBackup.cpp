#include "records/DatabaseBackup.h"

#include "records/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString BackupFolderName = QStringLiteral("Backup");
// A step that finds the database busy is tried again; this many times at most.
constexpr int BusyRetries = 2000;

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString engineText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// The engine's answer for a file whose pages do not hold a sound database.
bool isDamage(int code) {
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// An open sqlite3 handle that closes itself.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
    bool open(const QString& path, int flags) {
        return sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) == SQLITE_OK;
    }
    bool exec(const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of every row of a query, or false with the engine's text.
    bool rows(const char* sql, QStringList* values, QString* error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            *error = engineText(db);
            damaged = isDamage(sqlite3_errcode(db));
            return false;
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            values->append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
        if (rc != SQLITE_DONE) {
            *error = engineText(db);
            damaged = isDamage(rc);
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }
    // Set when the last failure of rows() came from a damaged file.
    bool damaged = false;
};

// The name's parts of a backup of baseName: the moment, and an optional
// number for a second backup within the same second.
QRegularExpression backupNamePattern(const QString& databasePath) {
    const QString base = QFileInfo(databasePath).completeBaseName();
    return QRegularExpression(QStringLiteral("^%1-(\\d{8})-(\\d{6})(?:-(\\d+))?\\.db$")
                                  .arg(QRegularExpression::escape(base)));
}

// Copies source into the file at copyPath, page by page. The copy then
// holds the source as it was at one moment.
bool copyPages(const QString& source, const QString& copyPath, const BackupPace& pace,
               QString* error, bool* damaged) {
    Handle from;
    if (!from.open(source, SQLITE_OPEN_READWRITE)) {
        *error = QStringLiteral("database %1 tidak dapat dibuka (%2).")
                     .arg(nativePath(source), engineText(from.db));
        return false;
    }
    sqlite3_busy_timeout(from.db, 5000);
    QStringList mode;
    if (!from.rows("PRAGMA journal_mode", &mode, error)) {
        *damaged = from.damaged;
        return false;
    }
    // In WAL mode a read transaction held over the whole copy keeps it on one
    // snapshot while saves go on beside it; without it every save by another
    // connection would start the copy over. (In the other journal modes a
    // held read would stop saves, so the copy restarts there instead.)
    const bool snapshot = mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    QStringList ignored;
    if (snapshot && (!from.exec("BEGIN") ||
                     !from.rows("SELECT count(*) FROM sqlite_master", &ignored, error))) {
        if (error->isEmpty())
            *error = engineText(from.db);
        *damaged = from.damaged;
        return false;
    }
    Handle to;
    if (!to.open(copyPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        *error = engineText(to.db);
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup) {
        *error = engineText(to.db);
        return false;
    }
    int rc = SQLITE_OK;
    int busy = 0;
    bool cancelled = false;
    for (;;) {
        rc = sqlite3_backup_step(backup, std::max(1, pace.pagesPerStep));
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > BusyRetries)
                break;
        } else if (rc != SQLITE_OK) {
            break;
        }
        if (pace.cancel && pace.cancel->load()) {
            cancelled = true;
            break;
        }
        if (pace.pauseMilliseconds > 0)
            QThread::msleep(ulong(pace.pauseMilliseconds));
    }
    sqlite3_backup_finish(backup);
    if (snapshot)
        from.exec("COMMIT");
    if (cancelled) {
        *error = QStringLiteral("pencadangan dihentikan.");
        return false;
    }
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        *damaged = isDamage(rc);
        return false;
    }
    return true;
}

// Turns the copy into a file of its own (no WAL beside it) and runs the
// engine's integrity check on it: "ok", or the faults found (also when the
// engine finds the file too damaged to check).
bool checkCopy(const QString& copyPath, QString* faults, QString* error) {
    Handle copy;
    if (!copy.open(copyPath, SQLITE_OPEN_READWRITE)) {
        *error = engineText(copy.db);
        return false;
    }
    QStringList mode;
    QStringList result;
    if (!copy.rows("PRAGMA journal_mode=DELETE", &mode, error) ||
        !copy.rows("PRAGMA integrity_check", &result, error)) {
        if (!copy.damaged)
            return false;
        result = QStringList{*error};
    }
    *faults = result.join(QLatin1String("; "));
    return true;
}

} // namespace

BackupOutcome BackupDatabase(const QString& source, const QString& target, const BackupPace& pace) {
    BackupOutcome outcome;
    const auto fail = [&outcome, &target](const QString& reason) {
        outcome.message = QStringLiteral("Cadangan database tidak dapat dibuat di %1: %2")
                              .arg(nativePath(target), reason);
        return outcome;
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return fail(QStringLiteral("database %1 tidak ada.").arg(nativePath(source)));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        return fail(QStringLiteral("itu database yang sedang dipakai."));

    // The copy is made under a temporary name beside the target and takes the
    // target's name only once it passed its check and is on the disk.
    OutputFile part(target, OutputFile::Access::OwnerOnly);
    if (!part.open())
        return fail(part.errorString());
    const QString partPath = part.temporaryPath();
    // The engine's own files beside the copy (the copy itself goes with part).
    const auto removeEngineFiles = qScopeGuard([&partPath] {
        for (const char* extra : {"-journal", "-wal", "-shm"})
            QFile::remove(partPath + QLatin1String(extra));
    });

    QString error;
    QString faults;
    bool damaged = false;
    if (!copyPages(source, partPath, pace, &error, &damaged)) {
        if (!damaged)
            return fail(error);
        faults = error;
    } else if (!checkCopy(partPath, &faults, &error)) {
        return fail(error);
    }
    if (faults != QLatin1String("ok")) {
        outcome.status = BackupOutcome::Status::Damaged;
        outcome.message = QStringLiteral("Salinan database %1 tidak lolos pemeriksaan "
                                         "(integrity_check: %2) dan dihapus. Database itu "
                                         "mungkin rusak: pulihkan dari cadangan sebelumnya.")
                              .arg(nativePath(source), faults.left(500));
        return outcome;
    }
    if (!part.commit())
        return fail(part.errorString());
    outcome.status = BackupOutcome::Status::Done;
    outcome.file = target;
    outcome.message = QStringLiteral("Cadangan database disimpan di %1.").arg(nativePath(target));
    return outcome;
}

QString BackupFolderFor(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(BackupFolderName);
}

QString BackupFileName(const QString& databasePath, const QDateTime& moment) {
    return QStringLiteral("%1-%2.db")
        .arg(QFileInfo(databasePath).completeBaseName(),
             moment.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QStringList BackupFiles(const QString& folder, const QString& databasePath) {
    const QRegularExpression pattern = backupNamePattern(databasePath);
    QList<std::pair<QString, QString>> found; // sort key, name
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch()) {
            const QString number = match.captured(3).rightJustified(9, QLatin1Char('0'));
            found.append({match.captured(1) + match.captured(2) + number, name});
        }
    }
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& entry : found)
        names << QDir(folder).filePath(entry.second);
    return names;
}

bool RotateBackups(const QString& folder, const QString& databasePath, int keep,
                   const QString& justMade, QString* error) {
    // The copy just made is never a candidate, whatever its name says: a clock
    // that was ahead may have dated older copies after it.
    const QString made = QFileInfo(justMade).absoluteFilePath();
    QStringList others;
    for (const QString& file : BackupFiles(folder, databasePath)) {
        if (justMade.isEmpty() || QFileInfo(file).absoluteFilePath() != made)
            others << file;
    }
    const qsizetype keepOthers = std::max(0, justMade.isEmpty() ? keep : keep - 1);
    bool removed = true;
    for (qsizetype i = 0; i + keepOthers < others.size(); ++i) {
        if (!QFile::remove(others.at(i))) {
            removed = false;
            if (error)
                *error = QStringLiteral("Cadangan lama %1 tidak dapat dihapus.")
                             .arg(nativePath(others.at(i)));
        }
    }
    return removed;
}

BackupOutcome TakeBackup(const QString& databasePath, const QDateTime& moment,
                         const BackupPace& pace) {
    const QString folder = BackupFolderFor(databasePath);
    if (!QDir().mkpath(folder)) {
        BackupOutcome outcome;
        outcome.message = QStringLiteral("Cadangan database tidak dapat dibuat: folder %1 tidak "
                                         "dapat dibuat.")
                              .arg(nativePath(folder));
        return outcome;
    }
    const QString name = BackupFileName(databasePath, moment);
    QString target = QDir(folder).filePath(name);
    // A second backup within the same second gets a number of its own.
    for (int number = 2; QFileInfo::exists(target); ++number)
        target = QDir(folder).filePath(QStringLiteral("%1-%2.db").arg(name.chopped(3)).arg(number));
    BackupOutcome outcome = BackupDatabase(databasePath, target, pace);
    if (outcome.ok()) {
        QString error;
        if (!RotateBackups(folder, databasePath, BackupsKept, outcome.file, &error))
            outcome.message += QLatin1Char(' ') + error;
    }
    return outcome;
}
