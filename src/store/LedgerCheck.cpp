#include "store/LedgerCheck.h"

#include "store/DatabaseSetup.h"
#include "store/Ledger.h"
#include "store/Weighings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// What the ledger says of one ticket.
struct TicketHistory {
    const LedgerEntry* saved = nullptr; // the latest save
    bool deleted = false;               // a deletion after it (or with no save)
};

QString valueText(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("(kosong)");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QString fieldText(const QString& value) {
    return value.isNull() ? QStringLiteral("(kosong)")
                          : QLatin1Char('"') + value + QLatin1Char('"');
}

bool sameWeight(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// The differences between a stored row and its save entry.
QStringList differences(const WeighingRow& row, const LedgerEntry& entry) {
    const LedgerEntry stored = LedgerEntryFor(LedgerEntry::Kind::Save, row);
    QStringList found;
    if (!sameWeight(stored.Weight, entry.Weight))
        found << QStringLiteral("berat %1 di tabel, %2 di buku besar")
                     .arg(valueText(stored.Weight), valueText(entry.Weight));
    const struct {
        const char* name;
        const QString& table;
        const QString& ledger;
    } fields[] = {{"barang", stored.ProdCode, entry.ProdCode},
                  {"waktu", stored.DT, entry.DT},
                  {"operator", stored.Operator, entry.Operator}};
    for (const auto& field : fields) {
        if (field.table != field.ledger)
            found << QStringLiteral("%1 %2 di tabel, %3 di buku besar")
                         .arg(QLatin1String(field.name), fieldText(field.table),
                              fieldText(field.ledger));
    }
    return found;
}

// Whether a ticket number lies at or below the highest one stored before the
// ledger began (by number where both are numbers).
bool atOrBelow(const QString& recNo, const QString& highest) {
    if (highest.isEmpty())
        return false;
    bool ok1 = false, ok2 = false;
    const qint64 a = recNo.toLongLong(&ok1);
    const qint64 b = highest.toLongLong(&ok2);
    return ok1 && ok2 ? a <= b : recNo <= highest;
}

} // namespace

QString LedgerFinding::line() const {
    return recNo.isEmpty() ? text : QStringLiteral("Tiket %1: %2").arg(recNo, text);
}

QStringList LedgerCheck::lines() const {
    QStringList out;
    for (const LedgerFinding& finding : findings)
        out << finding.line();
    if (beforeLedger > 0)
        out << QStringLiteral("Tiket sampai %1 (%2 transaksi): sebelum buku besar, disimpan "
                              "sebelum buku besar dimulai dan tidak diperiksa.")
                   .arg(beforeLedgerHighest)
                   .arg(beforeLedger);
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

Result<LedgerCheck> VerifyLedger(const QSqlDatabase& db, const QByteArray& key) {
    const Result<std::vector<LedgerEntry>> read = ReadLedger(db);
    if (!read)
        return read.error();
    const Result<std::vector<WeighingRow>> rows = SelectAllWeighings(db);
    if (!rows)
        return rows.error();
    const std::vector<LedgerEntry>& entries = *read;
    LedgerCheck check;
    check.entries = int(entries.size());
    check.weighings = int(rows->size());
    auto find = [&check](const QString& recNo, const QString& text) {
        check.findings.push_back({recNo, text});
    };

    // The chain: numbered 1, 2, 3 ... and each hash over its content and the
    // stored hash before it, so one changed entry is one finding.
    QString previousMac;
    bool begun = false;
    QString highestBefore;
    QHash<QString, TicketHistory> history;
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        const LedgerEntry& entry = entries[size_t(i)];
        const QString name = QStringLiteral("Entri buku besar #%1 (%2)")
                                 .arg(entry.Seq)
                                 .arg(LedgerKindText(entry.kind));
        if (entry.Seq != i + 1)
            find(entry.RecNo, name + QStringLiteral(": urutan terputus, diharapkan #%1 (entri "
                                                    "dihapus atau ditukar).")
                                         .arg(i + 1));
        const bool signedHere = LedgerMac(key, entry, previousMac) == entry.Mac;
        if (!signedHere)
            find(entry.RecNo, name + QStringLiteral(": isi atau urutannya tidak cocok dengan "
                                                    "kuncinya (entri diubah, dihapus atau "
                                                    "ditukar urutannya)."));
        if (i == 0 && entry.kind != LedgerEntry::Kind::Begin)
            find(entry.RecNo, name + QStringLiteral(": awal buku besar tidak ada."));
        if (i > 0 && entry.kind == LedgerEntry::Kind::Begin)
            find(entry.RecNo, name + QStringLiteral(": awal buku besar di tengah buku besar."));
        previousMac = entry.Mac;
        switch (entry.kind) {
        case LedgerEntry::Kind::Begin:
            // Only the signed first entry says which weighings came before.
            if (i == 0 && entry.Seq == 1 && signedHere) {
                highestBefore = entry.RecNo;
                begun = true;
            }
            break;
        case LedgerEntry::Kind::Save:
            history[entry.RecNo] = TicketHistory{&entry, false};
            break;
        case LedgerEntry::Kind::Delete:
            history[entry.RecNo].deleted = true;
            break;
        default:
            break;
        }
    }

    // The table starts with its Begin entry when it is made, so an empty one
    // has lost its entries.
    if (entries.empty())
        find(QString(), QStringLiteral("Buku besar kosong: entri awalnya tidak ada (isi tblLedger "
                                       "dihapus)."));

    // The weighings against their entries. Without a valid start none of
    // them counts as stored before the ledger.
    QSet<QString> present;
    for (const WeighingRow& row : *rows) {
        present.insert(row.RecNo);
        const auto it = history.constFind(row.RecNo);
        if (it == history.constEnd() || (!it->saved && !it->deleted)) {
            if (begun && atOrBelow(row.RecNo, highestBefore)) {
                ++check.beforeLedger;
                if (check.beforeLedgerHighest.isEmpty() ||
                    atOrBelow(check.beforeLedgerHighest, row.RecNo))
                    check.beforeLedgerHighest = row.RecNo;
            } else {
                find(row.RecNo, QStringLiteral("ada di tblTransactions tetapi tidak ada di buku "
                                               "besar."));
            }
            continue;
        }
        if (it->deleted) {
            find(row.RecNo, QStringLiteral("dihapus menurut buku besar, tetapi masih ada di "
                                           "tblTransactions."));
            continue;
        }
        const QStringList differ = differences(row, *it->saved);
        if (!differ.isEmpty())
            find(row.RecNo, QStringLiteral("isinya berbeda dengan buku besar: ") +
                                differ.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        if (it->saved && !it->deleted && !present.contains(it.key()))
            find(it.key(), QStringLiteral("hilang dari tblTransactions tanpa entri penghapusan."));
    }
    return check;
}

VerifyStatus VerifyStation(const QString& programFolder, const QString& databasePath,
                           const DatabaseSettingReader& read, QStringList* lines) {
    auto cannot = [lines](const QString& why) {
        *lines << QStringLiteral("Buku besar tidak dapat diperiksa: ") + why;
        return VerifyCouldNotCheck;
    };
    if (const Result<> password = LoadDatabasePassword(programFolder); !password)
        *lines << password.error().message();
    const DatabaseSettings settings = ReadDatabaseSettings(read);
    if (settings.kind == DatabaseSettings::Kind::Invalid)
        return cannot(settings.problem);
    const bool server = settings.kind == DatabaseSettings::Kind::Server;
    if (!server && !QFileInfo::exists(databasePath))
        return cannot(
            QStringLiteral("database %1 tidak ada.").arg(QDir::toNativeSeparators(databasePath)));
    const Result<> registered = server ? RegisterDataSource(ODBC_ADD_SYS_DSN, settings.server)
                                       : RegisterDataSource(ODBC_ADD_SYS_DSN, databasePath);
    if (!registered)
        return cannot(registered.error().message());
    const Result<QByteArray> key =
        ReadLedgerKey(StationLedgerKeyFile(programFolder, databasePath, read));
    if (!key)
        return cannot(key.error().message());
    // Only read: the station's files (a leftover -wal too) stay as they are.
    const Connection connection = OpenConnection(ConnectionString(), OpenMode::ReadOnly);
    if (!connection.isOpen())
        return cannot(connection.failure().message());
    if (const Result<> tables = CheckTables(connection.database()); !tables)
        return cannot(tables.error().message());
    const Result<bool> hasLedger = HasLedgerTables(connection.database());
    if (!hasLedger)
        return cannot(hasLedger.error().message());
    if (!*hasLedger)
        return cannot(QStringLiteral("database itu belum memiliki tabel buku besar (tblLedger); "
                                     "jalankan program sekali agar tabel itu ditambahkan."));
    const Result<LedgerCheck> check = VerifyLedger(connection.database(), *key);
    if (!check)
        return cannot(check.error().message());
    *lines << check->lines();
    return check->findings.empty() ? VerifyHolds : VerifyFoundSomething;
}
