#pragma once

#include "core/Result.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerSignature.h"
#include "store/Weighings.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

// The reads of the ledger check, made for a long history: every entry in
// order with its hash checked, and every weighing, each handed on as it is
// read instead of all held at once. On SQLite they read the rows through the
// connection's own handle and hash each entry from the stored bytes; on a
// server they read through Qt SQL. Either way the values are those a read
// through Qt SQL gives, so an entry hashes as it was signed.

// The columns of a read of whole entries, in this order.
inline constexpr int LedgerColumnCount = 16;
extern const char* const LedgerColumnList;
// An entry from the values of one such row, as a read through Qt SQL gives them.
LedgerEntry LedgerEntryFromValues(const std::array<QVariant, LedgerColumnCount>& values);

// The check of an entry's signature from the text it covers (its canonical
// form, a line end and the previous Mac) and its stored Mac: see
// CheckLedgerSignature.
SignatureCheck CheckLedgerMessage(const LedgerKeys& keys, const QByteArray& message,
                                  QStringView mac, bool withSignature);

// An entry as the check takes it.
struct CheckedEntry {
    qint64 Seq = 0;
    LedgerEntry::Kind kind = LedgerEntry::Kind::Unknown;
    // The weighing a save or deletion records, in the form of a stored row
    // (only RecNo for the other kinds).
    WeighingRow row;
    QString Extra;        // begin, restore and scheme entries only
    bool ed25519 = false; // a Mac of Ed25519's length, else of the older keyed hash
    LedgerScheme scheme = LedgerScheme::Unnamed; // the scheme it names in what it signs
    MomentKey moment = WeighingRow::NullMoment;  // when it was made; NullMoment when unreadable
    QString station; // the station that made it (read when stations have keys of their own)
    // The entry checked against the one before it. An Ed25519 entry whose
    // hash holds reads Holds when the key has a public key: its signature is
    // vouched for by the last one (LedgerReadEnd::lastSignature), as the
    // hashes chain every entry to it; Unchecked without a public key.
    SignatureCheck signature = SignatureCheck::Holds;
};

// What a read of the whole ledger found besides its entries.
struct LedgerReadEnd {
    qint64 entries = 0;
    bool anyEd25519 = false;
    // The last Ed25519 entry checked with its signature (Holds when none).
    SignatureCheck lastSignature = SignatureCheck::Holds;
    QString firstMac; // null when there is no entry
    QString lastMac;
};

// Reads every entry in order of Seq, checks each against the one before under
// keys and hands it to take. With given (one check per entry, from
// CheckEverySignature) those are handed on instead.
using TakeEntry = std::function<void(const CheckedEntry& entry)>;
Result<LedgerReadEnd> ReadCheckedLedger(const QSqlDatabase& db, const LedgerKeys& keys,
                                        const TakeEntry& take,
                                        const std::vector<SignatureCheck>* given = nullptr);

// Every entry's check with its own signature, in order of Seq (the slow
// check that names each changed entry), spread over the processor's cores.
Result<std::vector<SignatureCheck>> CheckEverySignature(const QSqlDatabase& db,
                                                        const LedgerKeys& keys);
// How many threads that check runs on: one per core.
int EverySignatureCores();

// Every weighing in order of RecNo, each handed to take as it is read, in
// the form SelectAllWeighings gives.
using TakeWeighing = std::function<void(const WeighingRow& row)>;
Result<> ReadEveryWeighing(const QSqlDatabase& db, const TakeWeighing& take);

// Whether two rows' stored values agree, compared in the stored form (a
// stored text of a moment as it is, no time zone involved).
bool SameStoredMoment(const WeighingRow& a, const WeighingRow& b);
bool SameStoredWeight(const WeighingRow& a, const WeighingRow& b);
// A row's moment as stored: the text (null for a null moment).
QString StoredMomentTextOf(const WeighingRow& row);
// A row's weight as LedgerRowText writes it; null for a null weight.
QString StoredWeightTextOf(const WeighingRow& row);

// LedgerRowText of an entry's recorded row.
QByteArray RecordedRowText(const WeighingRow& row);

// LedgerRowText of stored rows as the ledger's beginning wrote them (through
// LedgerEntryFor, whose moment goes through local time) without a time zone
// conversion for every row: only the days next to a change of the local
// offset are converted.
class BeginRowTexts {
public:
    QByteArray text(const WeighingRow& row);

private:
    QHash<qint64, bool> m_plainDays;
};
