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

// The engine's words as an error; of kind DamagedCopy for a damaged file.
Error engineError(sqlite3* db, int code) {
    Error error = Failure(engineText(db));
    if (isDamage(code))
        error.kind = DamagedCopy;
    return error;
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
    // The first column of every row of a query, or the engine's text (of kind
    // DamagedCopy when the file's pages hold no sound database).
    Result<QStringList> rows(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return engineError(db, sqlite3_errcode(db));
        QStringList values;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            values.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
        const Result<QStringList> read =
            rc == SQLITE_DONE ? Result<QStringList>(values) : engineError(db, rc);
        sqlite3_finalize(statement);
        return read;
    }
};

// The name's parts of a backup of baseName: the moment, and an optional
// number for a second backup within the same second.
QRegularExpression backupNamePattern(const QString& databasePath) {
    const QString base = QFileInfo(databasePath).completeBaseName();
    return QRegularExpression(QStringLiteral("^%1-(\\d{8})-(\\d{6})(?:-(\\d+))?\\.db$")
                                  .arg(QRegularExpression::escape(base)));
}

// Copies source into the file at copyPath, page by page. The copy then
// holds the source as it was at one moment. The error's text is the reason
// alone (the caller names the copy).
Result<> copyPages(const QString& source, const QString& copyPath, const BackupPace& pace) {
    Handle from;
    if (!from.open(source, SQLITE_OPEN_READWRITE))
        return Failure(QStringLiteral("database %1 tidak dapat dibuka (%2).")
                           .arg(nativePath(source), engineText(from.db)));
    sqlite3_busy_timeout(from.db, 5000);
    const Result<QStringList> mode = from.rows("PRAGMA journal_mode");
    if (!mode)
        return mode.error();
    // In WAL mode a read transaction held over the whole copy keeps it on one
    // snapshot while saves go on beside it; without it every save by another
    // connection would start the copy over. (In the other journal modes a
    // held read would stop saves, so the copy restarts there instead.)
    const bool snapshot = mode->value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (snapshot) {
        if (!from.exec("BEGIN"))
            return Failure(engineText(from.db));
        if (const Result<QStringList> read = from.rows("SELECT count(*) FROM sqlite_master"); !read)
            return read.error();
    }
    Handle to;
    if (!to.open(copyPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        return Failure(engineText(to.db));
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        return Failure(engineText(to.db));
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
    if (cancelled)
        return Error{Error::Kind::Stopped, QStringLiteral("pencadangan dihentikan."), {}};
    if (rc != SQLITE_DONE) {
        Error error = Failure(QString::fromUtf8(sqlite3_errstr(rc)));
        if (isDamage(rc))
            error.kind = DamagedCopy;
        return error;
    }
    return {};
}

// Turns the copy into a file of its own (no WAL beside it) and runs the
// engine's integrity check on it: "ok", or the faults found (also when the
// engine finds the file too damaged to check).
Result<QString> checkCopy(const QString& copyPath) {
    Handle copy;
    if (!copy.open(copyPath, SQLITE_OPEN_READWRITE))
        return Failure(engineText(copy.db));
    Result<QStringList> result = copy.rows("PRAGMA journal_mode=DELETE");
    if (result)
        result = copy.rows("PRAGMA integrity_check");
    if (!result) {
        if (result.error().kind != DamagedCopy)
            return result.error();
        return result.error().text;
    }
    return result->join(QLatin1String("; "));
}

} // namespace

Result<BackupCopy> BackupDatabase(const QString& source, const QString& target,
                                  const BackupPace& pace) {
    const auto fail = [&target](const Error& why) {
        return why.prefixed(
            QStringLiteral("Cadangan database tidak dapat dibuat di %1: ").arg(nativePath(target)));
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return fail(Failure(QStringLiteral("database %1 tidak ada.").arg(nativePath(source))));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        return fail(Failure(QStringLiteral("itu database yang sedang dipakai.")));

    // The copy is made under a temporary name beside the target and takes the
    // target's name only once it passed its check and is on the disk.
    OutputFile part(target, OutputFile::Access::OwnerOnly);
    if (const Result<> opened = part.open(); !opened)
        return fail(opened.error());
    const QString partPath = part.temporaryPath();
    // The engine's own files beside the copy (the copy itself goes with part).
    const auto removeEngineFiles = qScopeGuard([&partPath] {
        for (const char* extra : {"-journal", "-wal", "-shm"})
            QFile::remove(partPath + QLatin1String(extra));
    });

    QString faults;
    if (const Result<> copied = copyPages(source, partPath, pace); !copied) {
        if (copied.error().kind != DamagedCopy)
            return fail(copied.error());
        faults = copied.error().text;
    } else if (const Result<QString> checked = checkCopy(partPath); !checked) {
        return fail(checked.error());
    } else {
        faults = *checked;
    }
    if (faults != QLatin1String("ok"))
        return Error{DamagedCopy,
                     QStringLiteral("Salinan database %1 tidak lolos pemeriksaan "
                                    "(integrity_check: %2) dan dihapus. Database itu "
                                    "mungkin rusak: pulihkan dari cadangan sebelumnya.")
                         .arg(nativePath(source), faults.left(500)),
                     {}};
    if (const Result<> committed = part.commit(); !committed)
        return fail(committed.error());
    return BackupCopy{target,
                      QStringLiteral("Cadangan database disimpan di %1.").arg(nativePath(target))};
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

Result<> RotateBackups(const QString& folder, const QString& databasePath, int keep,
                       const QString& justMade) {
    // The copy just made is never a candidate, whatever its name says: a clock
    // that was ahead may have dated older copies after it.
    const QString made = QFileInfo(justMade).absoluteFilePath();
    QStringList others;
    for (const QString& file : BackupFiles(folder, databasePath)) {
        if (justMade.isEmpty() || QFileInfo(file).absoluteFilePath() != made)
            others << file;
    }
    const qsizetype keepOthers = std::max(0, justMade.isEmpty() ? keep : keep - 1);
    Result<> removed;
    for (qsizetype i = 0; i + keepOthers < others.size(); ++i) {
        if (!QFile::remove(others.at(i)))
            removed = Failure(QStringLiteral("Cadangan lama %1 tidak dapat dihapus.")
                                  .arg(nativePath(others.at(i))));
    }
    return removed;
}

Result<BackupCopy> TakeBackup(const QString& databasePath, const QDateTime& moment,
                              const BackupPace& pace) {
    const QString folder = BackupFolderFor(databasePath);
    if (!QDir().mkpath(folder))
        return Failure(QStringLiteral("Cadangan database tidak dapat dibuat: folder %1 tidak "
                                      "dapat dibuat.")
                           .arg(nativePath(folder)));
    const QString name = BackupFileName(databasePath, moment);
    QString target = QDir(folder).filePath(name);
    // A second backup within the same second gets a number of its own.
    for (int number = 2; QFileInfo::exists(target); ++number)
        target = QDir(folder).filePath(QStringLiteral("%1-%2.db").arg(name.chopped(3)).arg(number));
    Result<BackupCopy> copy = BackupDatabase(databasePath, target, pace);
    if (copy) {
        if (const Result<> rotated = RotateBackups(folder, databasePath, BackupsKept, copy->file);
            !rotated)
            copy.value().message += QLatin1Char(' ') + rotated.error().message();
    }
    return copy;
}
