#pragma once

#include "core/Result.h"
#include "db/DataSource.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "ledger/LedgerSignature.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The check of a database's ledger: the chain of entries under the key, and
// the weighings of tblTransactions against their entries.

struct LedgerFinding {
    // A moment out of order tells of a clock, not of a changed record: it is
    // named apart.
    enum class Kind { Record, Moment };
    QString recNo; // the ticket concerned; empty for an entry without one
    QString text;  // what differs
    Kind kind = Kind::Record;
    QString line() const;
};

struct LedgerCheck {
    std::vector<LedgerFinding> findings;
    int entries = 0;
    int weighings = 0;
    // Weighings stored before the ledger began: not checked, not findings.
    int beforeLedger = 0;
    QString beforeLedgerHighest; // the highest such ticket number
    qint64 counter = 0;          // tblTicketNo as found
    int settingsChanges = 0;     // saves of the settings on record
    int unchecked = 0;           // keyed-hash entries checked with the public key alone
    int momentFindings = 0;      // findings of the Moment kind among findings
    // Why the ledger could not be checked with the key given (a key file
    // without the Ed25519 key its entries need); empty when it could.
    QString cannotCheck;
    // With every signature checked: how many, in how long, on how many cores.
    qint64 signaturesChecked = -1; // -1 when only the last one was
    double signatureSeconds = 0;
    int cores = 0;
    // One line per finding, the weighings before the ledger, and a summary.
    QStringList lines() const;
};

// Checks the ledger of the connection's database with the key: the chain,
// the weighings against their entries, the rows from before the ledger
// against the Begin entry's digest, the ticket counter and gaps between
// signed ticket numbers, and, given the station's head (read from
// headPath), the chain's identity and end against it.
// The quick way checks the hashes, the last signature and the head: sound,
// since a station checks the entry before each one it signs. With
// allSignatures every signature is checked, on all cores.
Result<LedgerCheck> VerifyLedger(const QSqlDatabase& db, const LedgerKeys& keys,
                                 const std::optional<LedgerHead>& head = std::nullopt,
                                 const QString& headPath = QString(), bool allSignatures = false);

// The exit status of "brevan verify".
enum VerifyStatus { VerifyHolds = 0, VerifyFoundSomething = 1, VerifyCouldNotCheck = 2 };

// A paper ticket to hold against the ledger: its number and the code printed on it.
struct PaperTicket {
    QString recNo;
    QString code;
};

// The save entry of the ticket a paper names: its number as typed, or, for
// a number of digits alone, the ticket of the same value with the zeros the
// station printed before it ("2" finds 0002). None when no save has it.
Result<std::optional<LedgerEntry>> PaperSaveEntry(const QSqlDatabase& db, const QString& typed);

// Checks a station's database with the key, head and witness its ledger
// context names, leaving database and key as they are. The lines to print go to lines.
// With a public key file, the signatures are checked with that key alone
// (no secret needed). With a paper ticket, the last line says whether its code matches the
// ticket's save entry; a paper that does not match is a finding.
VerifyStatus VerifyStation(const StationDatabase& database, QStringList* lines,
                           const std::optional<PaperTicket>& paper = std::nullopt,
                           const QString& publicKeyFile = QString(), bool allSignatures = false);

// "brevan ledger register-key STATION FILE", run with the settings of the
// database's owner: registers the station's public key (the file "brevan
// ledger public-key" printed at that station) on the server. 0 when it is
// registered, 2 when it could not be, with the lines to print.
int RegisterStationKeyAt(const StationDatabase& database, const QString& station,
                         const QString& publicKeyFile, QStringList* lines);
