#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

// Copies of the SQLite database file, taken with the engine's online backup
// while the program (or another station) keeps saving.

// How a copy is taken: a few pages at a time with a short pause between, so
// a save waiting for the disk is never held up long. cancel, when set, stops
// the copy between two steps (the copy then fails with Error::Kind::Stopped
// and is removed).
struct BackupPace {
    int pagesPerStep = 256;
    int pauseMilliseconds = 5;
    const std::atomic<bool>* cancel = nullptr;
};

// A finished copy.
struct BackupCopy {
    QString file;    // the copy
    QString message; // for the operator: where the copy went (and a rotation left undone)
};

// The kind of the error of a copy that failed its integrity check: the copy
// was taken, but the database it came from may be damaged.
constexpr Error::Kind DamagedCopy = Error::Kind::Refused;

// Copies the database file source into target. The copy is made under a
// temporary name beside target, made a self-contained file, and checked with
// PRAGMA integrity_check; only a sound copy, synced to the disk, replaces
// target. A copy that fails is removed (DamagedCopy: the check found faults). The
// live database itself is never a target, nor is anything but an ordinary
// file (a device, a FIFO, a symbolic link is refused before anything is
// written).
Result<BackupCopy> BackupDatabase(const QString& source, const QString& target,
                                  const BackupPace& pace = {});

// Backups kept in the backup folder.
constexpr int BackupsKept = 30;

// The folder "Backup" beside the database file.
QString BackupFolderFor(const QString& databasePath);

// "<database name>-YYYYMMDD-HHMMSS.db", for the moment given.
QString BackupFileName(const QString& databasePath, const QDateTime& moment);

// The backups of that database in folder, oldest first (by the moment in
// their names); other files are not counted.
QStringList BackupFiles(const QString& folder, const QString& databasePath);

// Removes the oldest backups beyond keep. justMade, the copy just taken, is
// always kept (even when its name dates it before the others) and counts as
// one of keep. An error naming a backup that could not be removed (the others
// are removed all the same).
Result<> RotateBackups(const QString& folder, const QString& databasePath, int keep,
                       const QString& justMade);

// One backup into the backup folder (made when missing), named for the moment,
// then the oldest beyond BackupsKept removed. A failed backup removes nothing;
// a rotation that failed is told in the copy's message.
Result<BackupCopy> TakeBackup(const QString& databasePath, const QDateTime& moment,
                              const BackupPace& pace = {});
