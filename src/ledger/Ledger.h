#pragma once

#include "core/Result.h"
#include "db/Executor.h"
#include "ledger/LedgerHead.h"
#include "ledger/LedgerSignature.h"
#include "store/Weighings.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The ledger: a table beside the weighings' tables (tblLedger) to which every
// save, deletion and ticket print appends one entry, in the same transaction
// as the change it records. Each entry carries a keyed hash (HMAC-SHA-256)
// over its own content and the previous entry's hash, so a changed, removed
// or reordered entry breaks the chain, and a weighing changed or removed
// behind the program's back no longer matches its entry.

// Where a weighing's weight came from.
enum class WeightSource { Indicator, Typed, TypedWhileConnected };
QString WeightSourceText(WeightSource source);

struct LedgerEntry {
    // What an entry records. Begin opens the ledger of a database; its
    // RecNo is the highest ticket number stored before the ledger began.
    // Restore records a backup put in place of the live database, with the
    // ticket counter it set; Scheme the change from the keyed hash to
    // Ed25519 signatures, with the new public key; Settings a save of the
    // station's settings with the keys it changed.
    enum class Kind { Begin, Save, Delete, Print, Reprint, Restore, Scheme, Settings, Unknown };

    qint64 Seq = 0; // 1, 2, 3 ... in order of appending
    Kind kind = Kind::Unknown;
    QString RecNo;
    QString ProdCode;
    QVariant Weight;     // as stored: a number, or null
    QString WeightShown; // the weight box's text when saved
    QString Unit;
    QString DT;       // the weighing's moment in the stored form
    QString Operator; // the weighing's operator
    QString Station;
    QString Source; // WeightSourceText of a save
    QString Moment; // when the entry was made, in the stored form
    QString Actor;  // who deleted or printed
    QString Reason; // a deletion's reason, optional
    // Further fields as a compact JSON object, covered by the hash when
    // present: a Begin's nonce, ticket counter and digest of the rows stored
    // before it, a Restore's counter. Null on most entries.
    QString Extra;
    // Hex signature over the content and the previous Mac: the SHA-256 of
    // both and its Ed25519 signature (192 digits), or HMAC-SHA-256 (64) in
    // ledgers begun before Ed25519.
    QString Mac;

    // The entry's content in one fixed form, the text the hash covers.
    QByteArray canonical() const;
    // Extra read as an object (empty when null).
    QJsonObject extra() const;
};

QString LedgerKindText(LedgerEntry::Kind kind);
// The same as bytes, and the kind a stored text names (Unknown for any other).
const char* LedgerKindName(LedgerEntry::Kind kind);
LedgerEntry::Kind LedgerKindOf(QLatin1StringView text);
LedgerEntry::Kind LedgerKindOf(QStringView text);

// An entry for a weighing: its row's values (ticket, product, weight, moment,
// operator) filled in.
LedgerEntry LedgerEntryFor(LedgerEntry::Kind kind, const WeighingRow& row);

// A weighing's row (ticket, product, weight, moment, operator, as an entry
// holds them) in one fixed form, and the digest of a set of such rows in an
// order of its own: a Begin entry holds that of the rows stored before it.
QByteArray LedgerRowText(const LedgerEntry& row);
QString LedgerRowsDigest(std::vector<QByteArray> rowTexts);

// The chain's signature of an entry that follows previousMac: Ed25519 when
// the keys hold a private key, else the older keyed hash.
QString LedgerMac(const LedgerKeys& keys, const LedgerEntry& entry, const QString& previousMac);

// The scheme an entry names inside the text it signs: the "signedWith" field
// of its Extra. Entries made before entries named it have none (Unnamed) and
// are read by their Mac's length, as they always were; once a ledger holds an
// entry that names Ed25519, or is so signed, every later entry must name it.
enum class LedgerScheme { Unnamed, Ed25519, KeyedHash, Unknown };
LedgerScheme LedgerSchemeOf(QStringView extra);
// The same from Extra's UTF-8 bytes (the check reads them so).
LedgerScheme LedgerSchemeOfBytes(QByteArrayView extra);
// Names the scheme the keys sign with in the entry's Extra, then signs it
// onto previousMac (its Mac).
void SignLedgerEntry(const LedgerKeys& keys, LedgerEntry& entry, const QString& previousMac);

// How far an entry's moment may lie before the one of the entry before it
// (clock corrections, a change of summer time, server stations' clocks that
// differ a little), and after the clock of the check, before it is a finding.
inline constexpr qint64 LedgerMomentBackTolerance = 2 * 3600;
inline constexpr qint64 LedgerMomentAheadTolerance = 10 * 60;
// Checks an entry's signature by its kind (Ed25519 or keyed hash); Unchecked
// when the keys lack the one it needs (the keyed hash without its secret).
enum class SignatureCheck { Holds, Fails, Unchecked };
// Without withSignature an Ed25519 entry's hash alone is checked (the chain
// of hashes, cheap); its signature only with it.
SignatureCheck CheckLedgerSignature(const LedgerKeys& keys, const LedgerEntry& entry,
                                    const QString& previousMac, bool withSignature = true);

// --- The key ----------------------------------------------------------------

inline const QString LedgerKeyFileName = QStringLiteral("ledger.key");

// Reads the key file, or creates it with a new random key when it does not
// exist (readable and writable by its owner only). A file that others can
// read, or that holds no key, is refused with the reason.
Result<LedgerKeys> LoadOrCreateLedgerKey(const QString& path);
// Reads the key file only; a missing file is an error.
Result<LedgerKeys> ReadLedgerKey(const QString& path);
// A key is made only with a new ledger: a ledger that has entries and whose
// key file is gone never gets a new key (its entries could no longer be
// checked), and this is the error that says so.
Error MissingLedgerKeyError(const QString& path);

// The key of the connection's station (read once per station): that of the
// key file its ledger context names, else of the file beside a SQLite
// database. create makes a missing one (only for a new ledger).
Result<LedgerKeys> LedgerKeyFor(const QSqlDatabase& db, bool create = false);
// The path of that key file (empty for a server station that names none).
QString LedgerKeyPathFor(const QSqlDatabase& db);

// --- Keys of a server's stations ---------------------------------------------

// On a server site each station may sign with its own key. The database's
// owner registers each station's public key in tblLedgerKeys, a table the
// stations' role may only read (scripts/server-roles), so no station can
// claim another's entries or register a key of its own.
inline const QString LedgerKeysTableName = QStringLiteral("tblLedgerKeys");
// The registered keys by station; none on SQLite or without the table.
Result<QHash<QString, QByteArray>> RegisteredStationKeys(const QSqlDatabase& db);
// Registers a station's public key (run as the database's owner), making the
// table when it is missing. A station that has another key registered keeps
// it: its entries are checked with that key.
Result<> RegisterStationKey(const QSqlDatabase& db, const QString& station,
                            const QByteArray& publicKey);

// --- The table ------------------------------------------------------------

inline const QString LedgerTableName = QStringLiteral("tblLedger");

// True when the connection's database has the ledger's table.
Result<bool> HasLedgerTables(const QSqlDatabase& db);

// Adds the ledger's table to a database that lacks it, in its own
// transaction under a lock (SQLite: an immediate transaction; a server: an
// advisory lock), so stations starting together add it once. The table
// starts with a signed Begin entry that holds the highest ticket then stored,
// so a ledger emptied later is told from a new one. Nothing else changes; a
// database that has the table is left alone.
Result<> EnsureLedgerTables(QSqlDatabase db);

// Appends an entry over an executor, inside the caller's write transaction:
// takes the chain's lock on a server, numbers it after the last entry and
// chains its hash. Moment and Station are filled in when empty. A ledger that
// disagrees with the station's head file (see LedgerHead.h: emptied, cut,
// rolled back or of another database) or whose key is gone takes no entry:
// the error says what was found and what to do. Once the caller's transaction
// commits, the head file is brought up to the new entry (the transaction's
// end hook does that).
//
// In steps, so that a save shares its sync points with the ledger's:
// prepare() reads the station's key, head and registered keys; queue() hands
// over the chain's lock and the read of its last entries; append(), after the
// sync point that answered them, checks the chain, signs the entry onto it
// and hands over its insert (where the chain still uses the keyed hash, a
// scheme entry's first); stored(), after the next sync point, tells whether
// the inserts were stored. A station without its head counts its own entries
// at a sync point of its own.
class LedgerAppend {
public:
    // Run by queue() when not run before. A pipelined save runs it before its
    // transaction, so the counter's lock is not held while the files are read.
    void prepare(const QSqlDatabase& db);
    void queue(Executor& executor);
    Result<LedgerEntry> append(Executor& executor, LedgerEntry entry);
    Result<> stored() const;

private:
    bool m_prepared = false;
    std::optional<Error> m_problem;
    LedgerKeys m_key;
    std::shared_ptr<struct LedgerChainState> m_state;
    QString m_lockStatement;
    Pending<Done> m_lock;
    Pending<std::vector<QVariantList>> m_read;
    std::vector<Pending<Done>> m_inserts;
};

// The steps above in one go, each sync point its own.
Result<LedgerEntry> AppendLedgerEntry(Executor& executor, LedgerEntry entry);

// How many entries of the ledger name that station.
Statement<qint64> StationEntriesStatement(const QString& station);

// What keeps the station's ledger from taking entries (its key gone, its
// table dropped, its chain behind or beside the head file), read only;
// success when nothing does. Told at start-up, before the first save.
Result<> CheckLedgerState(const QSqlDatabase& db);

// Called when a write transaction on the connection ends: a commit writes
// the head file for the entry appended in it, a rollback forgets that entry.
void LedgerTransactionEnded(const QSqlDatabase& db, bool committed);

// The short code a ticket prints with its entry number: the first 40 bits
// of the entry's hash in Crockford's base 32, "XXXX-XXXX" (no I, L, O or U,
// so it reads aloud without confusion).
QString LedgerShortCode(const QString& mac);
// A code as someone typed it, in the printed form: case, spaces and dashes
// ignored, O read as 0, I and L as 1. Empty when it cannot be one.
QString NormalizedShortCode(const QString& typed);

// The latest save entry of a ticket; none when the ledger has none.
Result<std::optional<LedgerEntry>> SaveEntryOf(const QSqlDatabase& db, const QString& recNo);
// The latest entry of a kind; none when the ledger has none.
Result<std::optional<LedgerEntry>> LastEntryOfKind(const QSqlDatabase& db, LedgerEntry::Kind kind);
// How many entries of a kind the ledger holds.
Result<qint64> CountEntriesOfKind(const QSqlDatabase& db, LedgerEntry::Kind kind);
// The last entry made up to and including the moment; none when there is none.
Result<std::optional<LedgerEntry>> LastEntryUpTo(const QSqlDatabase& db, const QDateTime& moment);

// The ledger's identity: the start of its Begin entry's hash.
QString LedgerIdentity(const QString& beginMac);

// The unit of the ticket's latest save entry; a null text when it has none.
Result<QString> SavedUnit(const QSqlDatabase& db, const QString& recNo);

// Every entry in order of Seq.
Result<std::vector<LedgerEntry>> ReadLedger(const QSqlDatabase& db);

// The history of deletions, reprints, restores and settings changes: one row per such entry in the
// order they happened, laid out as a weighing (RecNo, ProdCode and Weight
// those of the ticket, DT the moment of the entry, Operator who made it), so
// a condition on those columns selects them; and beside each row the
// entry's own fields.
struct HistoryNote {
    LedgerEntry::Kind kind = LedgerEntry::Kind::Unknown;
    QString Unit;
    QString Station;
    QString Reason;
};
struct LedgerHistory {
    std::vector<WeighingRow> rows;
    std::vector<HistoryNote> notes; // one per row
};
Result<LedgerHistory> SelectLedgerHistory(const QSqlDatabase& db,
                                          const WeighingCondition& condition,
                                          const ReadProgress& progress = {});

// The name in the ledger of the connection's station (the Station setting its
// ledger context holds, else the host name).
QString LedgerStationOf(const QSqlDatabase& db);

// Records, in one transaction on db, that a backup was put in place of the
// live database: the ticket counter set to the highest number ever issued
// (by the head file, the counter and the stored tickets), and a Restore
// entry with the reason and details (the counter, the head it replaced).
// The head file then goes back to that entry.
Result<LedgerEntry> RecordRestore(const QSqlDatabase& db, const QString& reason,
                                  const QJsonObject& details);
