#pragma once

#include "core/Result.h"
#include "db/LedgerContext.h"
#include "ledger/LedgerSignature.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The head file: the ledger's last known state kept outside the database,
// beside the key (a server's station keeps its own in its program folder).
// It is replaced whole after every committed entry, so a database whose
// chain ends before it (a cut tail, an older copy put in place), a ledger of
// another database, or a dropped ledger table shows against it. It is signed
// with the station's ledger key, so a head cannot be made up from a database
// without the key; a copy goes to the witness folder, when one is named.

struct LedgerHead {
    QString id;         // the ledger's identity (LedgerIdentity of its Begin entry)
    qint64 seq = 0;     // the last entry this station wrote or saw
    QString mac;        // that entry's hash
    qint64 ticket = 0;  // the highest ticket number signed in a save
    qint64 counter = 0; // the highest ticket counter recorded (never lowered)
    // The Ed25519 signature (hex) of SignedHeadText(); empty in a head written
    // by an older build, which the next write signs.
    QString signature = {};
};

// What a head's signature covers: its fields in one fixed form.
QByteArray SignedHeadText(const LedgerHead& head);

inline const QString LedgerHeadFileName = QStringLiteral("ledger.head");

// The head at path; none when there is no file. A file that cannot be read
// or holds no head is an error. Its signature is read, not checked.
Result<std::optional<LedgerHead>> ReadLedgerHead(const QString& path);

// The head files at path as the station and verify take them: the head read
// only as a regular file (never through a symbolic link), its spare beside it
// a regular file or absent, and the head's signature checked with publicKey
// (not checked when that is empty: a key of the older keyed hash alone).
struct CheckedLedgerHead {
    std::optional<LedgerHead> head; // none when there is no head file
    // For the operator: what is wrong with the files and what to do; empty
    // when nothing is. The head is then not to be trusted or written over.
    QString problem;
    QString detail; // technical detail of the problem
    // A head without a signature (an older build's): taken once while it
    // agrees with the ledger's end, and signed at the next write.
    bool unsignedHead = false;
};
Result<CheckedLedgerHead> CheckLedgerHead(const QString& path, const QByteArray& publicKey);

// For the operator: the head at path is gone while the ledger holds entries
// (count of them) that this station made.
QString MissingLedgerHeadText(const QString& path, qint64 entries);

// Replaces the head at path: the owner-only spare beside it (path + ".spare",
// kept between writes and held alone while written) takes the new text and
// trades names with the head in one step; where the file system cannot trade
// names, a temporary file is renamed over the head. The text is padded to
// whole 512-byte sectors, so a write over the spare never changes its size.
// The disk sync is not waited for. The head is signed with keys' Ed25519
// key (unsigned only for a key of the older keyed hash alone), and a copy
// goes to witnessFolder when one is given.
Result<> WriteLedgerHead(const QString& path, const LedgerHead& head, const LedgerKeys& keys,
                         const QString& witnessFolder = QString());

// Reads the head at path (none when there is none or it cannot be read),
// makes the new one from it with update and writes that, all in one hold of
// the folder: another process's head written between the read and the write
// is never overwritten unseen, so what only grows never goes back.
Result<> UpdateLedgerHead(const QString& path, const LedgerKeys& keys,
                          const std::function<LedgerHead(const std::optional<LedgerHead>&)>& update,
                          const QString& witnessFolder = QString());

// The head file of the connection's station (its ledger context); without
// one, the file beside the key of the connection's database.
QString LedgerHeadPathFor(const QSqlDatabase& db);

// The witness: a folder on another disk or share (LedgerWitness in
// Setting.dat) that receives a copy of every head the station writes, as
// WitnessFileName. A database and head rolled back together no longer reach
// the entry the witness saw. Empty: no witness.
// The heads written above go to witnessFolder too when one is given.
inline const QString WitnessFileName = QStringLiteral("ledger.head");
// The witness folder of the connection's station.
QString LedgerWitnessFolderFor(const QSqlDatabase& db);

// The witness copy in folder as read now, checked with the key.
struct WitnessCopy {
    QString path;
    Result<CheckedLedgerHead> read;
};
WitnessCopy ReadWitness(const QString& folder, const QByteArray& publicKey);

// The findings of the witness copy against the station's head and its
// ledger: entryMac gives the signature of an entry of the ledger (a null text
// when there is none). Empty when the witness agrees. A check reads the copy
// before the ledger, so the ledger it reads is never behind it.
QStringList WitnessFindings(const WitnessCopy& copy, const QByteArray& publicKey,
                            const std::optional<LedgerHead>& head,
                            const std::function<Result<QString>(qint64 seq)>& entryMac);
// The same for the copy in folder, read now (none: no findings).
QStringList WitnessFindings(const QString& folder, const QByteArray& publicKey,
                            const std::optional<LedgerHead>& head,
                            const std::function<Result<QString>(qint64 seq)>& entryMac);
