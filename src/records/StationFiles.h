#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

// The files a station keeps for itself, which no copy or export may replace:
// its ledger key, head and the head's spare, Setting.dat, the SQLite database
// with its -wal, -shm and -journal files, the password file, the lock files
// and the event log's files.

// The station's own files in programFolder (the key and head where its
// [Database] section names them), as their names are written; the Log folder
// stands for every file in it.
QStringList StationOwnFiles(const QString& programFolder);

// An error naming the file when target is one of the station's own files in
// programFolder, or a file in its Log folder: the names are compared after
// symbolic links and ".." are resolved (a target not yet there by its folder's
// resolved path), and an existing target also by its identity on the disk, so
// a hard link is found too. Done for any other target.
Result<> RefuseStationFileTarget(const QString& target, const QString& programFolder);
