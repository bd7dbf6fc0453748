#pragma once

#include "store/StoreResult.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The head file: the ledger's last known state kept outside the database,
// beside the key (a server's station keeps its own in its program folder).
// It is replaced whole after every committed entry, so a database whose
// chain ends before it (a cut tail, an older copy put in place), a ledger of
// another database, or a dropped ledger table shows against it.

struct LedgerHead {
    QString id;         // the ledger's identity (LedgerIdentity of its Begin entry)
    qint64 seq = 0;     // the last entry this station wrote or saw
    QString mac;        // that entry's hash
    qint64 ticket = 0;  // the highest ticket number signed in a save
    qint64 counter = 0; // the highest ticket counter recorded (never lowered)
};

inline const QString LedgerHeadFileName = QStringLiteral("ledger.head");

// The head at path; none when there is no file. A file that cannot be read
// or holds no head is an error.
Result<std::optional<LedgerHead>> ReadLedgerHead(const QString& path);

// Replaces the head at path: the owner-only spare beside it (path + ".spare",
// kept between writes and held alone while written) takes the new text and
// trades names with the head in one step; where the file system cannot trade
// names, a temporary file is renamed over the head. The text is padded to
// whole 512-byte sectors, so a write over the spare never changes its size.
// The disk sync is not waited for.
Result<> WriteLedgerHead(const QString& path, const LedgerHead& head);

// Reads the head at path (none when there is none or it cannot be read),
// makes the new one from it with update and writes that, all in one hold of
// the folder: another process's head written between the read and the write
// is never overwritten unseen, so what only grows never goes back.
Result<>
UpdateLedgerHead(const QString& path,
                 const std::function<LedgerHead(const std::optional<LedgerHead>&)>& update);

// The head file the station uses; without one, the file beside the key of
// the connection's database.
void SetLedgerHeadFile(const QString& path);
QString LedgerHeadPathFor(const QSqlDatabase& db);
