#include "ledger/LedgerCheck.h"

#include "core/Clock.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/DatabaseSetup.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"
#include "ledger/LedgerRead.h"
#include "store/TicketCounter.h"
#include "store/Weighings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace {

QString fieldText(const QString& value) {
    return value.isNull() ? QStringLiteral("(kosong)")
                          : QLatin1Char('"') + value + QLatin1Char('"');
}

// A ticket number as the program writes them: digits only, from 1 up; 0
// for any other text ("-1", "0003a", " 7").
qint64 plainTicket(const QString& recNo) {
    if (recNo.isEmpty())
        return 0;
    for (const QChar c : recNo) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return recNo.toLongLong();
}

QString ticketRange(qint64 first, qint64 last, int width) {
    const auto text = [width](qint64 n) {
        return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    };
    return first == last ? text(first) : text(first) + QStringLiteral(" sampai ") + text(last);
}

} // namespace

QString LedgerFinding::line() const {
    return recNo.isEmpty() ? text : QStringLiteral("Tiket %1: %2").arg(recNo, text);
}

QStringList LedgerCheck::lines() const {
    QStringList out;
    for (const LedgerFinding& finding : findings)
        out << finding.line();
    if (settingsChanges > 0)
        out << QStringLiteral("Perubahan setting tercatat di buku besar: %1.").arg(settingsChanges);
    if (unchecked > 0)
        out << QStringLiteral("%1 entri bertanda HMAC (sebelum beralih ke Ed25519) tidak dapat "
                              "diperiksa tanpa kunci rahasia stasiun.")
                   .arg(unchecked);
    if (beforeLedger > 0)
        out << QStringLiteral("Tiket sampai %1 (%2 transaksi): sebelum buku besar, disimpan "
                              "sebelum buku besar dimulai dan tidak diperiksa.")
                   .arg(beforeLedgerHighest)
                   .arg(beforeLedger);
    if (signaturesChecked >= 0)
        out << QStringLiteral("Semua tanda tangan diperiksa: %1 entri dalam %2 detik (%3 "
                              "tanda tangan per detik, %4 inti).")
                   .arg(signaturesChecked)
                   .arg(signatureSeconds, 0, 'f', 2)
                   .arg(signatureSeconds > 0 ? qint64(double(signaturesChecked) / signatureSeconds)
                                             : signaturesChecked)
                   .arg(cores);
    if (momentFindings > 0)
        out << QStringLiteral("%1 temuan soal waktu entri (jam stasiun), bukan tanda isi diubah.")
                   .arg(momentFindings);
    out << QStringLiteral("Buku besar: %1 entri, %2 transaksi, %3 sebelum buku besar, %4 temuan. "
                          "%5")
               .arg(entries)
               .arg(weighings)
               .arg(beforeLedger)
               .arg(findings.size())
               .arg(findings.empty() ? QStringLiteral("Semua cocok.")
                                     : QStringLiteral("Ada yang tidak cocok."));
    return out;
}

namespace {

// What the ledger says of one ticket.
struct TicketHistory {
    QString recNo;
    WeighingRow saved;    // the row its latest save recorded
    qint64 savedSeq = 0;  // that save's entry
    bool hasSave = false; // a save entry (the latest one above)
    bool deleted = false; // a deletion after it (or with no save)
    bool present = false; // a weighing of it is stored
};

// The tickets the ledger names. A ticket number of digits alone is found by
// its value in a table indexed by it (the program's numbers run from 1 up,
// so the table stays as long as the ledger); any other text, and a number
// beyond the table or beside one of the same value ("001" beside "0001"), by
// its text.
class Tickets {
public:
    // Room for count entries' tickets.
    void reserve(qint64 count) {
        m_tickets.reserve(size_t(count));
        m_limit = count + 65536;
    }
    TicketHistory* find(const QString& recNo) {
        const qint64 number = digitsValue(recNo);
        if (number >= 0 && number < qint64(m_byNumber.size())) {
            const qint32 index = m_byNumber[size_t(number)];
            if (index >= 0 && m_tickets[size_t(index)].recNo == recNo)
                return &m_tickets[size_t(index)];
        }
        const qint32 index = m_byText.value(recNo, -1);
        return index < 0 ? nullptr : &m_tickets[size_t(index)];
    }
    TicketHistory& operator[](const QString& recNo) {
        if (TicketHistory* found = find(recNo))
            return *found;
        const auto index = qint32(m_tickets.size());
        m_tickets.push_back(TicketHistory{recNo, {}, 0, false, false, false});
        const qint64 number = digitsValue(recNo);
        if (number >= 0 && number < m_limit) {
            if (number >= qint64(m_byNumber.size()))
                m_byNumber.resize(
                    size_t(std::min(m_limit, std::max(number + 1, qint64(m_byNumber.size()) * 2))),
                    -1);
            if (m_byNumber[size_t(number)] < 0) {
                m_byNumber[size_t(number)] = index;
                return m_tickets.back();
            }
        }
        m_byText.insert(recNo, index);
        return m_tickets.back();
    }
    const std::vector<TicketHistory>& all() const { return m_tickets; }

private:
    // The value of a ticket number of 1 to 17 digits; -1 for any other text.
    static qint64 digitsValue(const QString& recNo) {
        if (recNo.isEmpty() || recNo.size() > 17)
            return -1;
        qint64 number = 0;
        for (const QChar c : recNo) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            number = number * 10 + (c.unicode() - '0');
        }
        return number;
    }

    std::vector<TicketHistory> m_tickets;
    std::vector<qint32> m_byNumber; // index in m_tickets by value; -1 for none
    qint64 m_limit = 65536;
    QHash<QString, qint32> m_byText;
};

// The walk along the chain: numbered 1, 2, 3 ... and each hash over its
// content and the stored hash before it, so one changed entry is one finding.
struct ChainWalk {
    LedgerCheck check;
    qint64 index = 0;
    bool hashesHold = true;
    bool begun = false;
    QString highestBefore;
    QJsonObject beginExtra;
    Tickets history;
    // The ticket numbers issued so far by the ledger's account: the counter a
    // Begin or Restore entry recorded, else the highest save; unknown (-1)
    // before the first save of a ledger begun without its counter.
    qint64 issued = -1;
    int ticketWidth = 4;
    std::vector<QByteArray> deletedBefore; // rows from before removed since
    bool sawEd25519 = false;
    bool sawNamed = false; // an entry that names its scheme
    bool firstIsBegin = false;
    qint64 lastSeq = 0;
    bool lastEd25519 = false;
    // The public key the ledger recorded last (its Begin, a Scheme entry).
    QByteArray recordedKey;
    // Moments: the entry before's, and the check's own clock.
    MomentKey lastMoment = WeighingRow::NullMoment;
    qint64 lastMomentSeq = 0;
    MomentKey now = MomentKeyOf(Clock::now());

    void find(const QString& recNo, const QString& text) {
        check.findings.push_back({recNo, text, LedgerFinding::Kind::Record});
    }
    void findMoment(const QString& recNo, const QString& text) {
        check.findings.push_back({recNo, text, LedgerFinding::Kind::Moment});
        ++check.momentFindings;
    }

    void takeMoment(const CheckedEntry& entry, const QString& name) {
        if (entry.moment == WeighingRow::NullMoment || entry.moment == WeighingRow::OddMoment)
            return;
        if (lastMoment != WeighingRow::NullMoment &&
            entry.moment < lastMoment - LedgerMomentBackTolerance)
            findMoment(QString(), QStringLiteral("Waktu tidak wajar: %1 dicatat %2, lebih awal "
                                                 "dari entri sebelumnya #%3 (%4): jam stasiun "
                                                 "dimundurkan, atau entri sebelumnya bertanggal "
                                                 "maju.")
                                      .arg(name, StoredMomentText(entry.moment))
                                      .arg(lastMomentSeq)
                                      .arg(StoredMomentText(lastMoment)));
        if (entry.moment > now + LedgerMomentAheadTolerance)
            findMoment(QString(),
                       QStringLiteral("Waktu tidak wajar: %1 dicatat %2, sesudah jam pemeriksaan "
                                      "ini (%3): jam stasiun dimajukan.")
                           .arg(name, StoredMomentText(entry.moment), StoredMomentText(now)));
        lastMoment = entry.moment;
        lastMomentSeq = entry.Seq;
    }

    void takeScheme(const CheckedEntry& entry, const QString& recNo, const QString& name) {
        switch (entry.scheme) {
        case LedgerScheme::Unknown:
            find(recNo, name + QStringLiteral(": menyebut skema tanda tangan yang tidak dikenal, "
                                              "jadi tidak dapat diperiksa."));
            break;
        case LedgerScheme::Ed25519:
            if (!entry.ed25519)
                find(recNo, name + QStringLiteral(": menyebut Ed25519 di isinya, tetapi tanda "
                                                  "tangannya tidak utuh (panjangnya salah: "
                                                  "dipotong atau diganti)."));
            break;
        case LedgerScheme::KeyedHash:
            if (entry.ed25519)
                find(recNo, name + QStringLiteral(": menyebut HMAC di isinya, tetapi tanda "
                                                  "tangannya sepanjang Ed25519."));
            break;
        case LedgerScheme::Unnamed:
            if (sawNamed)
                find(recNo, name + QStringLiteral(": tidak menyebut skema tanda tangannya, "
                                                  "padahal entri sebelumnya menyebutnya (entri "
                                                  "disisipkan atau isinya diganti)."));
            break;
        }
        if (entry.scheme != LedgerScheme::Unnamed)
            sawNamed = true;
    }

    void take(const CheckedEntry& entry) {
        const qint64 i = index++;
        const QString& recNo = entry.row.RecNo;
        const auto name = [&entry] {
            return QStringLiteral("Entri buku besar #%1 (%2)")
                .arg(entry.Seq)
                .arg(LedgerKindText(entry.kind));
        };
        if (i == 0)
            firstIsBegin = entry.kind == LedgerEntry::Kind::Begin;
        lastSeq = entry.Seq;
        lastEd25519 = entry.ed25519 && entry.scheme != LedgerScheme::KeyedHash &&
                      entry.scheme != LedgerScheme::Unknown;
        takeScheme(entry, recNo, name());
        takeMoment(entry, name());
        if (entry.Seq != i + 1)
            find(recNo, name() + QStringLiteral(": urutan terputus, diharapkan #%1 (entri "
                                                "dihapus atau ditukar).")
                                     .arg(i + 1));
        const SignatureCheck signature = entry.signature;
        // Without the keyed hash's secret its entries are taken as they are.
        const bool signedHere = signature != SignatureCheck::Fails;
        hashesHold = hashesHold && signedHere;
        if (signature == SignatureCheck::Unchecked)
            ++check.unchecked;
        // Once the ledger turned to Ed25519 (a Scheme entry, or any entry so
        // signed), an entry signed the old way was made by someone else.
        if (!entry.ed25519 && sawEd25519)
            find(recNo, name() + QStringLiteral(": ditandatangani dengan HMAC setelah buku besar "
                                                "beralih ke Ed25519."));
        if (entry.ed25519 || entry.scheme == LedgerScheme::Ed25519 ||
            (entry.kind == LedgerEntry::Kind::Scheme && signedHere))
            sawEd25519 = true;
        if (!signedHere)
            find(recNo, name() + QStringLiteral(": isi atau urutannya tidak cocok dengan "
                                                "kuncinya (entri diubah, dihapus atau "
                                                "ditukar urutannya)."));
        if (i == 0 && entry.kind != LedgerEntry::Kind::Begin)
            find(recNo, name() + QStringLiteral(": awal buku besar tidak ada."));
        if (i > 0 && entry.kind == LedgerEntry::Kind::Begin)
            find(recNo, name() + QStringLiteral(": awal buku besar di tengah buku besar."));
        switch (entry.kind) {
        case LedgerEntry::Kind::Begin:
            // Only the signed first entry says which weighings came before.
            if (i == 0 && entry.Seq == 1 && signedHere) {
                highestBefore = recNo;
                begun = true;
                beginExtra = extraOf(entry);
                recordedKey = QByteArray::fromHex(
                    beginExtra.value(QStringLiteral("publicKey")).toString().toLatin1());
                if (beginExtra.contains(QStringLiteral("counter")))
                    issued = beginExtra.value(QStringLiteral("counter")).toString().toLongLong();
            }
            break;
        case LedgerEntry::Kind::Save: {
            TicketHistory& ticket = history[recNo];
            ticket.saved = entry.row;
            ticket.savedSeq = entry.Seq;
            ticket.hasSave = true;
            ticket.deleted = false;
            const qint64 number = plainTicket(recNo);
            ticketWidth = int(recNo.size());
            // A save draws the next number in its own transaction, so a number
            // between two signed ones that no entry accounts for was issued
            // behind the program's back (the counter raised).
            if (issued >= 0 && number > issued + 1)
                find(QString(), QStringLiteral("Nomor tiket %1 tidak ada di buku besar: terlewati "
                                               "antara tiket yang ditandatangani (penghitung nomor "
                                               "tiket diubah di luar program).")
                                    .arg(ticketRange(issued + 1, number - 1, ticketWidth)));
            issued = qMax(issued, number);
            break;
        }
        case LedgerEntry::Kind::Delete: {
            TicketHistory& ticket = history[recNo];
            if (!ticket.hasSave && !ticket.deleted)
                deletedBefore.push_back(RecordedRowText(entry.row));
            ticket.deleted = true;
            break;
        }
        case LedgerEntry::Kind::Settings:
            ++check.settingsChanges;
            break;
        case LedgerEntry::Kind::Scheme:
            if (signedHere) {
                const QByteArray key = QByteArray::fromHex(
                    extraOf(entry).value(QStringLiteral("publicKey")).toString().toLatin1());
                if (!key.isEmpty())
                    recordedKey = key;
            }
            break;
        case LedgerEntry::Kind::Restore: {
            const QJsonObject extra = extraOf(entry);
            if (extra.contains(QStringLiteral("counter")))
                issued =
                    qMax(issued, extra.value(QStringLiteral("counter")).toString().toLongLong());
            break;
        }
        default:
            break;
        }
    }

    static QJsonObject extraOf(const CheckedEntry& entry) {
        LedgerEntry whole;
        whole.Extra = entry.Extra;
        return whole.extra();
    }
};

QString weightText(const WeighingRow& row) {
    return row.WeightIs == WeighingRow::WeightKind::Null ? QStringLiteral("(kosong)")
                                                         : StoredWeightTextOf(row);
}

// The differences between a stored row and the row its save entry recorded.
QStringList differences(const WeighingRow& row, const WeighingRow& saved) {
    QStringList found;
    if (!SameStoredWeight(row, saved))
        found << QStringLiteral("berat %1 di tabel, %2 di buku besar")
                     .arg(weightText(row), weightText(saved));
    const auto compare = [&found](const char* name, const QString& table, const QString& ledger) {
        if (table != ledger)
            found << QStringLiteral("%1 %2 di tabel, %3 di buku besar")
                         .arg(QLatin1String(name), fieldText(table), fieldText(ledger));
    };
    compare("barang", row.ProdCode, saved.ProdCode);
    if (!SameStoredMoment(row, saved))
        compare("waktu", StoredMomentTextOf(row), StoredMomentTextOf(saved));
    compare("operator", row.Operator, saved.Operator);
    return found;
}

} // namespace

Result<LedgerCheck> VerifyLedger(const QSqlDatabase& db, const LedgerKeys& keys,
                                 const std::optional<LedgerHead>& head, const QString& headPath,
                                 bool allSignatures) {
    // The entries are read once with their hashes checked. An Ed25519
    // entry's hash chains it to all before it, so when every hash holds, the
    // last Ed25519 signature vouches for the whole chain; only when that fails
    // is each signature checked, to name the entries, and the chain walked
    // again with those checks.
    // Room for every ticket from the start, so a long ledger's tickets are
    // not rehashed as they come (the last entry's number: one index lookup,
    // where counting would read the whole table).
    qint64 entryCount = 0;
    {
        QSqlQuery count(db);
        count.setForwardOnly(true);
        if (count.exec(QStringLiteral("SELECT MAX(Seq) FROM tblLedger")) && count.next())
            entryCount = std::clamp<qint64>(count.value(0).toLongLong(), 0, qint64(1) << 24);
    }
    ChainWalk walk;
    walk.history.reserve(entryCount);
    Result<LedgerReadEnd> read = LedgerReadEnd{};
    const auto walkWith = [&](const std::vector<SignatureCheck>& signatures) {
        walk = ChainWalk();
        walk.history.reserve(entryCount);
        read = ReadCheckedLedger(
            db, keys, [&walk](const CheckedEntry& entry) { walk.take(entry); }, &signatures);
    };
    const auto checkEvery = [&]() -> Result<> {
        QElapsedTimer timer;
        timer.start();
        const Result<std::vector<SignatureCheck>> signatures = CheckEverySignature(db, keys);
        if (!signatures)
            return signatures.error();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        walkWith(*signatures);
        walk.check.signaturesChecked = qint64(signatures->size());
        walk.check.signatureSeconds = seconds;
        walk.check.cores = EverySignatureCores();
        return {};
    };
    if (allSignatures && !keys.publicKey.isEmpty()) {
        if (const Result<> checked = checkEvery(); !checked)
            return checked.error();
        if (!read)
            return read.error();
    } else {
        read =
            ReadCheckedLedger(db, keys, [&walk](const CheckedEntry& entry) { walk.take(entry); });
        if (!read)
            return read.error();
        // Under another key than the ledger's every signature fails: that
        // is one finding (below), not one per entry.
        const bool otherKey = !walk.recordedKey.isEmpty() && !keys.publicKey.isEmpty() &&
                              walk.recordedKey != keys.publicKey;
        if (read->anyEd25519 && !keys.publicKey.isEmpty() && !otherKey &&
            (!walk.hashesHold || read->lastSignature == SignatureCheck::Fails)) {
            if (const Result<> checked = checkEvery(); !checked)
                return checked.error();
            walk.check.signaturesChecked = -1;
            if (!read)
                return read.error();
        }
    }
    LedgerCheck& check = walk.check;
    if (walk.sawEd25519 && keys.publicKey.isEmpty()) {
        // A key file of the older keyed hash alone (or no key at all) turns
        // no signature check off: the ledger is not checked.
        check.cannotCheck = QStringLiteral("buku besar ini ditandatangani dengan Ed25519, tetapi "
                                           "kunci yang diberikan tidak berisi kunci Ed25519.");
        return std::move(walk.check);
    }
    if (!keys.publicKey.isEmpty() && !walk.recordedKey.isEmpty() &&
        walk.recordedKey != keys.publicKey)
        check.findings.push_back(
            {QString(),
             QStringLiteral("Kunci yang dipakai memeriksa (kunci publik %1) bukan kunci yang "
                            "dicatat buku besar ini (%2): kunci stasiun lain dipasang, atau "
                            "buku besar ini bukan milik kunci itu.")
                 .arg(QString::fromLatin1(keys.publicKey.toHex()),
                      QString::fromLatin1(walk.recordedKey.toHex()))});
    // With an Ed25519 key every entry after the older keyed hash's ends in an
    // Ed25519 signature that holds; a chain that ends otherwise had its
    // signatures cut or replaced (without the older secret nothing else
    // would tell).
    if (!keys.publicKey.isEmpty() && keys.hmac.isEmpty() && read->entries > 0 && !walk.lastEd25519)
        check.findings.push_back(
            {QString(),
             QStringLiteral("Entri terakhir #%1 tidak bertanda tangan Ed25519, padahal kunci "
                            "buku besar ini Ed25519: tanda tangan entri dipotong atau diganti, "
                            "dan entri-entri yang tidak dapat diperiksa itu tidak dijamin.")
                 .arg(walk.lastSeq)});
    check.entries = int(read->entries);
    const auto find = [&check](const QString& recNo, const QString& text) {
        check.findings.push_back({recNo, text});
    };

    // The table starts with its Begin entry when it is made, so an empty one
    // has lost its entries.
    if (read->entries == 0)
        find(QString(), QStringLiteral("Buku besar kosong: entri awalnya tidak ada (isi tblLedger "
                                       "dihapus)."));

    // The weighings against their entries, as they are read. Without a valid
    // start none of them counts as stored before the ledger. A Begin entry
    // with the digest of the rows before it covers every such row, whatever
    // its number; one without it only plain numbers up to its highest.
    const QString beforeDigest = walk.beginExtra.value(QStringLiteral("digest")).toString();
    const bool digested = walk.begun && !beforeDigest.isEmpty();
    const qint64 highestBefore = plainTicket(walk.highestBefore);
    std::vector<QByteArray> beforeRows = std::move(walk.deletedBefore);
    BeginRowTexts beforeTexts;
    QStringList oddBefore;
    qint64 highestBeforeFound = 0;
    const Result<> weighings = ReadEveryWeighing(db, [&](const WeighingRow& row) {
        ++check.weighings;
        TicketHistory* const it = walk.history.find(row.RecNo);
        if (it)
            it->present = true;
        if (!it || (!it->hasSave && !it->deleted)) {
            const qint64 number = plainTicket(row.RecNo);
            const bool before = digested ? number <= highestBefore // odd texts are 0
                                         : walk.begun && number > 0 && number <= highestBefore;
            if (before) {
                ++check.beforeLedger;
                if (digested) {
                    beforeRows.push_back(beforeTexts.text(row));
                    if (number == 0)
                        oddBefore << row.RecNo;
                }
                if (number > 0 && number > highestBeforeFound) {
                    highestBeforeFound = number;
                    check.beforeLedgerHighest = row.RecNo;
                }
            } else {
                find(row.RecNo, QStringLiteral("ada di tblTransactions tetapi tidak ada di buku "
                                               "besar."));
            }
            return;
        }
        if (it->deleted) {
            find(row.RecNo, QStringLiteral("dihapus menurut buku besar, tetapi masih ada di "
                                           "tblTransactions."));
            return;
        }
        const QStringList differ = differences(row, it->saved);
        if (!differ.isEmpty())
            find(row.RecNo, QStringLiteral("isinya berbeda dengan buku besar: ") +
                                differ.join(QStringLiteral("; ")) + QLatin1Char('.'));
    });
    if (!weighings)
        return weighings.error();
    // Saved tickets no longer stored, in the order of their saves.
    std::vector<std::pair<qint64, QString>> missing;
    for (const TicketHistory& ticket : walk.history.all()) {
        if (ticket.hasSave && !ticket.deleted && !ticket.present)
            missing.emplace_back(ticket.savedSeq, ticket.recNo);
    }
    std::sort(missing.begin(), missing.end());
    for (const auto& [seq, recNo] : missing)
        find(recNo, QStringLiteral("hilang dari tblTransactions tanpa entri penghapusan."));
    if (digested && LedgerRowsDigest(std::move(beforeRows)) != beforeDigest) {
        QString text = QStringLiteral("Transaksi yang disimpan sebelum buku besar dimulai tidak "
                                      "cocok dengan sidiknya di entri awal (%1 transaksi waktu "
                                      "itu): ada yang ditambah, diubah atau dihapus di antaranya.")
                           .arg(walk.beginExtra.value(QStringLiteral("rows")).toString());
        if (!oddBefore.isEmpty())
            text += QStringLiteral(" Nomor tiket tak lazim di antaranya: %1.")
                        .arg(oddBefore.join(QStringLiteral(", ")));
        find(QString(), text);
    }

    // The counter against the numbers the ledger accounts for.
    DirectExecutor executor(db);
    const Result<std::optional<CounterRow>> counter = TicketCounter(executor).read().result();
    if (!counter)
        return counter.error();
    const qint64 counterNo = *counter ? (*counter)->No.toLongLong() : 0;
    check.counter = counterNo;
    if (walk.issued >= 0 && counterNo != walk.issued)
        find(QString(), QStringLiteral("Penghitung nomor tiket (tblTicketNo) %1, padahal nomor "
                                       "tiket terakhir yang tercatat di buku besar %2: penghitung "
                                       "diubah di luar program.")
                            .arg(counterNo)
                            .arg(walk.issued));

    // The chain's end against the station's head file.
    if (head) {
        const QString file = QDir::toNativeSeparators(headPath);
        const QString id =
            read->entries > 0 && walk.firstIsBegin ? LedgerIdentity(read->firstMac) : QString();
        const bool empty = read->entries == 0;
        if (!id.isEmpty() && id != head->id)
            find(QString(),
                 QStringLiteral("Database stasiun lain: buku besar ini (identitas %1) "
                                "bukan buku besar yang dicatat kepala buku besar "
                                "stasiun ini (identitas %2, %3).")
                     .arg(id.isEmpty() ? QStringLiteral("tidak ada") : id, head->id, file));
        else if (empty || walk.lastSeq < head->seq)
            find(QString(), QStringLiteral("Rantai buku besar berakhir di entri #%1, padahal "
                                           "kepala buku besar %2 mencatat entri #%3: entri "
                                           "terakhir dipotong atau database dikembalikan ke "
                                           "salinan lama.")
                                .arg(empty ? 0 : walk.lastSeq)
                                .arg(file)
                                .arg(head->seq));
        else if (walk.lastSeq == head->seq && read->lastMac != head->mac)
            find(QString(), QStringLiteral("Entri #%1 berbeda dengan yang dicatat kepala buku "
                                           "besar %2: entri terakhir diganti.")
                                .arg(walk.lastSeq)
                                .arg(file));
        if ((id.isEmpty() || id == head->id) && counterNo < head->counter)
            find(QString(), QStringLiteral("Penghitung nomor tiket (tblTicketNo) %1 lebih rendah "
                                           "dari nomor tiket tertinggi yang pernah terbit menurut "
                                           "kepala buku besar (%2): nomor itu akan terbit lagi.")
                                .arg(counterNo)
                                .arg(head->counter));
    }
    return std::move(walk.check);
}

Result<std::optional<LedgerEntry>> PaperSaveEntry(const QSqlDatabase& db, const QString& typed) {
    const Result<std::optional<LedgerEntry>> exact = SaveEntryOf(db, typed);
    if (!exact || *exact || typed.isEmpty())
        return exact;
    for (const QChar c : typed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return exact;
    }
    // The number as printed, with the zeros the station writes before it
    // ("2" is ticket 0002): the same value at each width up to the longest
    // a ticket counter gives.
    QString digits = typed;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    constexpr int WidestTicket = 18;
    for (qsizetype width = digits.size(); width <= WidestTicket; ++width) {
        const QString padded = digits.rightJustified(width, QLatin1Char('0'));
        if (padded == typed)
            continue;
        const Result<std::optional<LedgerEntry>> found = SaveEntryOf(db, padded);
        if (!found || *found)
            return found;
    }
    return exact;
}

namespace {

// The Mac of the entry of that number; null when there is none.
Statement<QString> macStatement(qint64 seq) {
    return {QStringLiteral("SELECT Mac FROM tblLedger WHERE Seq = ?"),
            {seq},
            [](const StatementAnswer& answer) {
                return Result<QString>(
                    answer.rows.empty() ? QString() : answer.rows.front().value(0).toString());
            }};
}

// Why an entry's own signature does not vouch for it under the key; empty
// when it does.
QString entrySignatureProblem(const QSqlDatabase& db, const LedgerKeys& keys,
                              const LedgerEntry& entry) {
    QString previousMac;
    if (entry.Seq > 1) {
        DirectExecutor executor(db);
        const Pending<QString> mac = executor.add(macStatement(entry.Seq - 1));
        if (!mac.ok() || mac.answer().rows.empty())
            return QStringLiteral("tidak didahului entri #%1").arg(entry.Seq - 1);
        previousMac = *mac.result();
    }
    const LedgerScheme scheme = LedgerSchemeOf(entry.Extra);
    const bool ed25519 = entry.Mac.size() == Ed25519MacHexSize;
    if (scheme == LedgerScheme::Unknown || (scheme == LedgerScheme::Ed25519 && !ed25519) ||
        (!ed25519 && !keys.publicKey.isEmpty() && keys.hmac.isEmpty()))
        return QStringLiteral("tidak bertanda tangan yang dapat diperiksa (dipotong atau diganti)");
    if (CheckLedgerSignature(keys, entry, previousMac, true) != SignatureCheck::Holds)
        return QStringLiteral("tidak cocok dengan tanda tangannya");
    return QString();
}

// The findings of the head files and the witness: a head that cannot be
// trusted, one missing while the station's entries remain, one not yet
// signed, and the witness against the head and the ledger.
Result<QStringList> headFindings(const QSqlDatabase& db, const CheckedLedgerHead& head,
                                 const QString& headPath, const QByteArray& publicKey,
                                 const std::optional<WitnessCopy>& witness, qint64 entries) {
    QStringList found;
    if (!head.problem.isEmpty()) {
        found << head.problem;
    } else if (!head.head && entries > 0) {
        qint64 own = entries;
        if (db.driverName() == ServerDriverName) {
            DirectExecutor executor(db);
            const Result<qint64> count =
                executor.add(StationEntriesStatement(LedgerStationOf(db))).result();
            if (!count)
                return count.error();
            own = *count;
        }
        if (own > 0)
            found << MissingLedgerHeadText(headPath, own);
    } else if (head.head && head.unsignedHead && !publicKey.isEmpty()) {
        found << QStringLiteral("Berkas kepala buku besar %1 tidak bertanda tangan: kepala itu "
                                "ditulis versi lama program (simpan satu transaksi, maka kepala "
                                "itu ditandatangani), atau dibuat di luar program.")
                     .arg(QDir::toNativeSeparators(headPath));
    }
    if (witness)
        found << WitnessFindings(*witness, publicKey, head.head,
                                 [&](qint64 seq) -> Result<QString> {
                                     DirectExecutor executor(db);
                                     return executor.add(macStatement(seq)).result();
                                 });
    return found;
}

// Every read of a check from one snapshot of the database: a save that
// commits while the check runs is wholly in what it reads or wholly out of
// it, never its row without its entry. Taken after the head file is read, so
// the chain is never behind the head it is held to.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase db) : m_db(std::move(db)) {
        // SQLite's deferred transaction takes its snapshot at the first read.
        m_open = QSqlQuery(m_db).exec(
            m_db.driverName() == ServerDriverName
                ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
                : QStringLiteral("BEGIN"));
    }
    ~ReadSnapshot() {
        if (m_open)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

VerifyStatus VerifyStation(const StationDatabase& database, QStringList* lines,
                           const std::optional<PaperTicket>& paper, const QString& publicKeyFile,
                           bool allSignatures) {
    auto cannot = [lines](const QString& why) {
        *lines << QStringLiteral("Buku besar tidak dapat diperiksa: ") + why;
        return VerifyCouldNotCheck;
    };
    if (!database.isValid())
        return cannot(database.OpenConnection().failure().message());
    const QString databasePath = database.source().database;
    if (!database.isServer() && !QFileInfo::exists(databasePath))
        return cannot(
            QStringLiteral("database %1 tidak ada.").arg(QDir::toNativeSeparators(databasePath)));
    QString keyPath;
    QString headPath;
    QString witnessFolder;
    {
        LedgerContext& context = *database.ledgerContext();
        QMutexLocker lock(&context.mutex);
        keyPath = context.keyFile;
        headPath = context.headFile;
        witnessFolder = context.witnessFolder;
    }
    // A database described without the station's files: the key and head
    // beside a SQLite file.
    if (keyPath.isEmpty() && !database.isServer())
        keyPath = QFileInfo(databasePath).dir().filePath(LedgerKeyFileName);
    if (headPath.isEmpty() && !keyPath.isEmpty())
        headPath = QFileInfo(keyPath).dir().filePath(LedgerHeadFileName);
    Result<LedgerKeys> key = LedgerKeys{};
    if (publicKeyFile.isEmpty()) {
        key = ReadLedgerKey(keyPath);
    } else {
        QFile file(publicKeyFile);
        if (!file.open(QIODevice::ReadOnly))
            return cannot(QStringLiteral("kunci publik %1 tidak dapat dibaca: %2")
                              .arg(QDir::toNativeSeparators(publicKeyFile), file.errorString()));
        LedgerKeys given;
        given.publicKey = PublicKeyFromText(file.read(4096));
        key = given;
        if (given.publicKey.isEmpty())
            return cannot(QStringLiteral("%1 tidak berisi kunci publik Ed25519.")
                              .arg(QDir::toNativeSeparators(publicKeyFile)));
    }
    if (!key)
        return cannot(key.error().message());
    // The head and the witness copy first: the ledger read after them is
    // never behind them, whatever a saving station commits meanwhile.
    const Result<CheckedLedgerHead> headFiles = CheckLedgerHead(headPath, key->publicKey);
    if (!headFiles)
        return cannot(headFiles.error().message());
    std::optional<WitnessCopy> witness;
    if (!witnessFolder.isEmpty())
        witness = ReadWitness(witnessFolder, key->publicKey);
    // Only read: the station's files (a leftover -wal too) stay as they are.
    const Connection connection = database.OpenConnection(OpenMode::ReadOnly);
    if (!connection.isOpen())
        return cannot(connection.failure().message());
    const ReadSnapshot snapshot(connection.database());
    if (const Result<> tables = CheckTables(connection.database()); !tables)
        return cannot(tables.error().message());
    // A head whose signature fails is a finding of its own; what it says is
    // still compared, for what more that tells (another station's ledger).
    const std::optional<LedgerHead>& head = headFiles->head;
    const Result<bool> hasLedger = HasLedgerTables(connection.database());
    if (!hasLedger)
        return cannot(hasLedger.error().message());
    if (!*hasLedger && head) {
        *lines << QStringLiteral("Tabel buku besar (tblLedger) tidak ada, padahal kepala buku "
                                 "besar %1 mencatat buku besar dengan %2 entri: tabel itu dihapus.")
                      .arg(QDir::toNativeSeparators(headPath))
                      .arg(head->seq);
        return VerifyFoundSomething;
    }
    if (!*hasLedger)
        return cannot(QStringLiteral("database itu belum memiliki tabel buku besar (tblLedger); "
                                     "jalankan program sekali agar tabel itu ditambahkan."));
    // On a server site of registered keys each entry is checked with its
    // station's key, and an entry of any other station with the key the
    // ledger's first entry recorded.
    const Result<QHash<QString, QByteArray>> stationKeys =
        RegisteredStationKeys(connection.database());
    if (!stationKeys)
        return cannot(stationKeys.error().message());
    key.value().stationKeys = *stationKeys;
    if (!key->stationKeys.isEmpty()) {
        QSqlQuery first(connection.database());
        if (first.exec(QStringLiteral("SELECT Extra FROM tblLedger WHERE Seq = 1")) &&
            first.next()) {
            LedgerEntry begin;
            begin.Extra = first.value(0).toString();
            const QByteArray recorded = QByteArray::fromHex(
                begin.extra().value(QStringLiteral("publicKey")).toString().toLatin1());
            if (!recorded.isEmpty())
                key.value().publicKey = recorded;
        }
    }
    const Result<LedgerCheck> checked =
        VerifyLedger(connection.database(), *key, head, headPath, allSignatures);
    if (!checked)
        return cannot(checked.error().message());
    if (!checked->cannotCheck.isEmpty())
        return cannot(checked->cannotCheck);
    LedgerCheck check = *checked;
    const Result<QStringList> headFound = headFindings(connection.database(), *headFiles, headPath,
                                                       key->publicKey, witness, check.entries);
    if (!headFound)
        return cannot(headFound.error().message());
    for (const QString& text : *headFound)
        check.findings.push_back({QString(), text});
    *lines << check.lines();
    bool paperMatches = true;
    if (paper) {
        const Result<std::optional<LedgerEntry>> saved =
            PaperSaveEntry(connection.database(), paper->recNo);
        if (!saved)
            return cannot(saved.error().message());
        const QString typed = NormalizedShortCode(paper->code);
        if (!*saved) {
            paperMatches = false;
            *lines << QStringLiteral("Tiket %1 tidak ada di buku besar: kertas itu tidak cocok "
                                     "dengan catatan.")
                          .arg(paper->recNo);
        } else if (const QString why = entrySignatureProblem(connection.database(), *key, **saved);
                   !why.isEmpty()) {
            // The code comes from the signature: one that does not hold
            // vouches for nothing, whatever digits it keeps.
            paperMatches = false;
            *lines << QStringLiteral("Tiket %1 tidak dapat dicocokkan dengan kertasnya: entri "
                                     "#%2 yang memuat kodenya %3.")
                          .arg(paper->recNo)
                          .arg((*saved)->Seq)
                          .arg(why);
        } else {
            const QString code = LedgerShortCode((*saved)->Mac);
            paperMatches = !typed.isEmpty() && typed == code;
            *lines << (paperMatches
                           ? QStringLiteral("Tiket %1 cocok dengan buku besar: entri #%2, kode %3.")
                                 .arg((*saved)->RecNo)
                                 .arg((*saved)->Seq)
                                 .arg(code)
                           : QStringLiteral("Tiket %1 TIDAK cocok dengan buku besar: kode di "
                                            "kertas %2, di buku besar entri #%3 kode %4.")
                                 .arg((*saved)->RecNo, paper->code)
                                 .arg((*saved)->Seq)
                                 .arg(code));
        }
    }
    return check.findings.empty() && paperMatches ? VerifyHolds : VerifyFoundSomething;
}

int RegisterStationKeyAt(const StationDatabase& database, const QString& station,
                         const QString& publicKeyFile, QStringList* lines) {
    const auto cannot = [lines](const QString& why) {
        *lines << QStringLiteral("Kunci tidak didaftarkan: ") + why;
        return int(VerifyCouldNotCheck);
    };
    if (station.trimmed().isEmpty() || station != station.trimmed())
        return cannot(QStringLiteral("nama stasiun kosong atau diawali/diakhiri spasi."));
    QFile file(publicKeyFile);
    if (!QFileInfo(publicKeyFile).isFile() || !file.open(QIODevice::ReadOnly))
        return cannot(QStringLiteral("kunci publik %1 tidak dapat dibaca.")
                          .arg(QDir::toNativeSeparators(publicKeyFile)));
    const QByteArray publicKey = PublicKeyFromText(file.read(4096));
    if (publicKey.isEmpty())
        return cannot(QStringLiteral("%1 tidak berisi kunci publik Ed25519.")
                          .arg(QDir::toNativeSeparators(publicKeyFile)));
    if (!database.isServer())
        return cannot(QStringLiteral("stasiun ini tidak memakai server PostgreSQL; kunci per "
                                     "stasiun hanya untuk situs server."));
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return cannot(connection.failure().message());
    if (const Result<> done = RegisterStationKey(connection.database(), station, publicKey); !done)
        return cannot(done.error().message());
    *lines << QStringLiteral("Kunci publik %1 terdaftar untuk stasiun %2.")
                  .arg(QString::fromLatin1(publicKey.toHex()), station);
    return int(VerifyHolds);
}
