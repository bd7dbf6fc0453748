#include "ledger/Ledger.h"

#include "core/Clock.h"
#include "core/EventLog.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "db/DatabaseSetup.h"
#include "db/SecretFile.h"
#include "ledger/LedgerHead.h"
#include "ledger/LedgerRead.h"
#include "ledger/LedgerSignature.h"
#include "store/TicketCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

// Held by a server station from reading the last entry to its commit, so two
// stations never chain onto the same entry ("Ledger").
constexpr qint64 ChainLockKey = 0x4c6564676572;

const char* const CreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS tblLedger ("
    "Seq BIGINT NOT NULL UNIQUE, Kind TEXT NOT NULL, RecNo TEXT, ProdCode TEXT, "
    "Weight DOUBLE PRECISION, WeightShown TEXT, Unit TEXT, DT TEXT, Operator TEXT, "
    "Station TEXT, Source TEXT, Moment TEXT, Actor TEXT, Reason TEXT, Mac TEXT NOT NULL, "
    "Extra TEXT)",
    "CREATE INDEX IF NOT EXISTS idxLedgerRecNo ON tblLedger (RecNo)",
};

const char* const KindTexts[] = {"begin",   "save",    "delete", "print",
                                 "reprint", "restore", "scheme", "settings"};

// The head each connection's open transaction will leave, written at its commit.
struct PendingHead {
    QString path;
    LedgerHead head;
    LedgerKeys keys;     // the head's signing key
    bool rewind = false; // a restore: the head goes back to this entry
    QString witnessFolder;
};

// What the ledger keeps for one station, in the station's ledger context
// (guarded by the context's mutex).
struct LedgerState {
    LedgerKeys key; // read once
    QString keyLoadedFrom;
    QHash<QString, PendingHead> pendingHeads; // by connection name
};

// The station's state; the caller holds context.mutex.
LedgerState& stateOf(LedgerContext& context) {
    if (!context.ledgerState)
        context.ledgerState = std::make_shared<LedgerState>();
    return *std::static_pointer_cast<LedgerState>(context.ledgerState);
}

bool isServer(const QSqlDatabase& db) {
    return db.driverName() == ServerDriverName;
}

Error failed(const QSqlQuery& query, const QSqlDatabase& db) {
    return DatabaseFailure(query.lastError(), db);
}

QJsonValue text(const QString& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(value);
}

Result<LedgerKeys> readKey(const QString& path, bool create);

QString nullable(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

const QString InsertEntryStatement = QStringLiteral("INSERT INTO tblLedger (") +
                                     QLatin1String(LedgerColumnList) +
                                     QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                                    "?, ?, ?, ?, ?)");

QVariantList entryValues(const LedgerEntry& entry) {
    return {entry.Seq,      LedgerKindText(entry.kind),
            entry.RecNo,    entry.ProdCode,
            entry.Weight,   entry.WeightShown,
            entry.Unit,     entry.DT,
            entry.Operator, entry.Station,
            entry.Source,   entry.Moment,
            entry.Actor,    entry.Reason,
            entry.Mac,      entry.Extra};
}

Statement<Done> insertEntryStatement(const LedgerEntry& entry) {
    return Command(InsertEntryStatement, entryValues(entry));
}

} // namespace

QString WeightSourceText(WeightSource source) {
    switch (source) {
    case WeightSource::Indicator:
        return QStringLiteral("indicator");
    case WeightSource::Typed:
        return QStringLiteral("typed");
    case WeightSource::TypedWhileConnected:
        return QStringLiteral("typed-while-connected");
    }
    return QString();
}

const char* LedgerKindName(LedgerEntry::Kind kind) {
    const int index = int(kind);
    return index < int(std::size(KindTexts)) ? KindTexts[index] : "unknown";
}

QString LedgerKindText(LedgerEntry::Kind kind) {
    return QString::fromLatin1(LedgerKindName(kind));
}

namespace {

template <typename Text> LedgerEntry::Kind kindNamed(Text text) {
    for (int i = 0; i < int(std::size(KindTexts)); ++i) {
        if (text == QLatin1StringView(KindTexts[i]))
            return LedgerEntry::Kind(i);
    }
    return LedgerEntry::Kind::Unknown;
}

} // namespace

LedgerEntry::Kind LedgerKindOf(QLatin1StringView text) {
    return kindNamed(text);
}

LedgerEntry::Kind LedgerKindOf(QStringView text) {
    return kindNamed(text);
}

QByteArray LedgerEntry::canonical() const {
    // A number is written with every digit it holds, so a weight changed in
    // its last place changes the text.
    const QJsonValue weight = Weight.isNull() ? QJsonValue()
                              : Weight.typeId() == QMetaType::Double
                                  ? QJsonValue(QString::number(Weight.toDouble(), 'g', 17))
                                  : QJsonValue(Weight.toString());
    const QJsonArray fields{
        QString::number(Seq), LedgerKindText(kind), text(RecNo), text(ProdCode), weight,
        text(WeightShown),    text(Unit),           text(DT),    text(Operator), text(Station),
        text(Source),         text(Moment),         text(Actor), text(Reason)};
    // Entries without further fields keep the form they were signed in.
    QJsonArray all = fields;
    if (!Extra.isNull())
        all.append(Extra);
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

LedgerEntry LedgerEntryFor(LedgerEntry::Kind kind, const WeighingRow& row) {
    LedgerEntry entry;
    entry.kind = kind;
    entry.RecNo = row.RecNo;
    entry.ProdCode = row.ProdCode;
    entry.Weight =
        row.WeightIs == WeighingRow::WeightKind::Text ? QVariant(row.OddWeight) : row.weight();
    entry.DT = row.Moment == WeighingRow::OddMoment ? row.OddDT : StoredMomentText(row.Moment);
    if (row.Moment == WeighingRow::NullMoment)
        entry.DT = QString();
    entry.Operator = row.Operator;
    return entry;
}

QString LedgerMac(const LedgerKeys& keys, const LedgerEntry& entry, const QString& previousMac) {
    QByteArray message = entry.canonical();
    message += '\n';
    message += previousMac.toLatin1();
    if (!keys.seed.isEmpty()) {
        const QByteArray hash = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
        return QString::fromLatin1(hash.toHex()) + Ed25519Sign(keys.seed, hash);
    }
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, keys.hmac);
    mac.addData(message);
    return QString::fromLatin1(mac.result().toHex());
}

namespace {

const QString SignedWithField = QStringLiteral("signedWith");
const char* const Ed25519SchemeName = "ed25519";
const char* const KeyedHashSchemeName = "hmac-sha256";

LedgerScheme schemeOfObject(const QJsonObject& extra) {
    const QJsonValue named = extra.value(SignedWithField);
    if (named.isUndefined())
        return LedgerScheme::Unnamed;
    if (named == QLatin1String(Ed25519SchemeName))
        return LedgerScheme::Ed25519;
    if (named == QLatin1String(KeyedHashSchemeName))
        return LedgerScheme::KeyedHash;
    return LedgerScheme::Unknown;
}

} // namespace

LedgerScheme LedgerSchemeOfBytes(QByteArrayView extra) {
    // Most entries hold nothing else: read without a parse.
    if (extra == QByteArrayView("{\"signedWith\":\"ed25519\"}"))
        return LedgerScheme::Ed25519;
    if (extra.isNull() || !extra.contains(QByteArrayView("signedWith")))
        return LedgerScheme::Unnamed;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(extra.toByteArray(), &error);
    // A field that is not an object of fields names a scheme no one can check.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return LedgerScheme::Unknown;
    return schemeOfObject(document.object());
}

LedgerScheme LedgerSchemeOf(QStringView extra) {
    if (extra.isNull())
        return LedgerScheme::Unnamed;
    return LedgerSchemeOfBytes(extra.toUtf8());
}

void SignLedgerEntry(const LedgerKeys& keys, LedgerEntry& entry, const QString& previousMac) {
    QJsonObject extra = entry.extra();
    extra.insert(SignedWithField,
                 QLatin1String(keys.seed.isEmpty() ? KeyedHashSchemeName : Ed25519SchemeName));
    entry.Extra = QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
    entry.Mac = LedgerMac(keys, entry, previousMac);
}

SignatureCheck CheckLedgerSignature(const LedgerKeys& keys, const LedgerEntry& entry,
                                    const QString& previousMac, bool withSignature) {
    QByteArray message = entry.canonical();
    message += '\n';
    message += previousMac.toLatin1();
    if (keys.stationKeys.isEmpty())
        return CheckLedgerMessage(keys, message, entry.Mac, withSignature);
    LedgerKeys own = keys;
    own.publicKey = keys.publicKeyOf(entry.Station);
    return CheckLedgerMessage(own, message, entry.Mac, withSignature);
}

Result<LedgerKeys> LoadOrCreateLedgerKey(const QString& path) {
    return readKey(path, true);
}

Result<LedgerKeys> ReadLedgerKey(const QString& path) {
    return readKey(path, false);
}

namespace {

// Writes the key file under a temporary name, owner-only before the key goes
// in, synced, and moved into place whole: no one else ever reads it, and a
// start cut short never leaves a half-written key. A new file never replaces
// one that appeared meanwhile; replace is for adding a key to the same file.
Result<> writeKeyFile(const QString& path, const LedgerKeys& keys, bool replace) {
    QFile temporary(path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid()));
    const QByteArray text = KeyFileText(keys);
    const bool written =
        temporary.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        temporary.write(text) == text.size() && temporary.flush() &&
        ::fsync(temporary.handle()) == 0;
    const QString why = temporary.errorString();
    temporary.close();
    const bool moved =
        written && (replace ? ::rename(QFile::encodeName(temporary.fileName()).constData(),
                                       QFile::encodeName(path).constData()) == 0
                            : temporary.rename(path));
    if (moved)
        return {};
    temporary.remove();
    return Failure(QStringLiteral("Kunci buku besar %1 tidak dapat ditulis, jadi transaksi tidak "
                                  "dapat dicatat.")
                       .arg(QDir::toNativeSeparators(path)),
                   why);
}

Result<LedgerKeys> readKey(const QString& path, bool create) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists() && !create)
        return Failure(QStringLiteral("Kunci buku besar %1 tidak ada.").arg(shown));
    if (!file.exists()) {
        const LedgerKeys keys = NewEd25519Keys();
        const Result<> written = writeKeyFile(path, keys, false);
        if (written)
            return keys;
        if (!file.exists())
            return written.error();
        // Made a moment ago by another start: that one is the key.
    }
    const SecretFileRead read = ReadOwnerOnlyFile(path);
    if (read.state == SecretFileRead::State::Missing)
        return Failure(QStringLiteral("Kunci buku besar %1 tidak ada.").arg(shown));
    if (read.state == SecretFileRead::State::OthersMayRead)
        return Failure(QStringLiteral("Kunci buku besar %1 dapat dibaca pengguna lain, jadi tidak "
                                      "dipakai. Batasi hak bacanya untuk pemiliknya saja (chmod "
                                      "600), lalu mulai ulang program.")
                           .arg(shown));
    if (read.state == SecretFileRead::State::Unreadable)
        return Failure(QStringLiteral("Kunci buku besar %1 tidak dapat dibaca.").arg(shown),
                       read.why);
    const LedgerKeys keys = KeysFromFileText(read.bytes);
    if (keys.hmac.isEmpty() && keys.seed.isEmpty())
        return Failure(QStringLiteral("Kunci buku besar %1 tidak berisi kunci. Pulihkan berkas itu "
                                      "dari cadangan.")
                           .arg(shown));
    return keys;
}

// Adds a new Ed25519 key to a key file of the keyed hash alone, keeping
// that secret so the older entries stay checkable.
Result<LedgerKeys> upgradeKey(const QSqlDatabase& db, const QString& path, LedgerKeys keys) {
    const LedgerKeys fresh = NewEd25519Keys();
    keys.seed = fresh.seed;
    keys.publicKey = fresh.publicKey;
    if (const Result<> written = writeKeyFile(path, keys, true); !written)
        return written.error();
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    QMutexLocker lock(&context->mutex);
    LedgerState& state = stateOf(*context);
    state.key = keys;
    state.keyLoadedFrom = path;
    return keys;
}

Result<LedgerKeys> keyAt(const QSqlDatabase& db, const QString& path, bool create) {
    if (path.isEmpty())
        return Failure(QStringLiteral("Kunci buku besar belum ditentukan, jadi transaksi tidak "
                                      "dapat dicatat. Isi LedgerKeyFile di bagian [Database] "
                                      "Setting.dat."));
    // A key taken away while the program runs stops its entries too.
    if (!create && !QFileInfo::exists(path))
        return MissingLedgerKeyError(path);
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    QMutexLocker lock(&context->mutex);
    LedgerState& state = stateOf(*context);
    if (state.keyLoadedFrom == path && !state.key.isEmpty())
        return state.key;
    const Result<LedgerKeys> key = create ? LoadOrCreateLedgerKey(path) : ReadLedgerKey(path);
    if (key) {
        state.key = *key;
        state.keyLoadedFrom = path;
    }
    return key;
}

} // namespace

QString LedgerKeyPathFor(const QSqlDatabase& db) {
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    {
        QMutexLocker lock(&context->mutex);
        if (!context->keyFile.isEmpty())
            return context->keyFile;
    }
    if (isServer(db))
        return QString();
    // A file may be opened by its URI (file:///...?options).
    QString path = db.databaseName();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    return QFileInfo(path).dir().filePath(LedgerKeyFileName);
}

Result<LedgerKeys> LedgerKeyFor(const QSqlDatabase& db, bool create) {
    return keyAt(db, LedgerKeyPathFor(db), create);
}

Error MissingLedgerKeyError(const QString& path) {
    return Failure(QStringLiteral("Kunci buku besar %1 tidak ada, padahal buku besar database ini "
                                  "sudah berisi entri. Kunci baru tidak dibuat, karena entri yang "
                                  "ada tidak dapat diperiksa dengan kunci baru; sampai kunci itu "
                                  "kembali, transaksi tidak dapat disimpan. Pulihkan berkas itu "
                                  "dari salinan kunci yang disimpan terpisah (hanya untuk "
                                  "pemiliknya: chmod 600; stasiun server memakai salinan kunci "
                                  "bersama dari stasiun pertama), lalu mulai ulang program.")
                       .arg(QDir::toNativeSeparators(path)));
}

Result<QHash<QString, QByteArray>> RegisteredStationKeys(const QSqlDatabase& db) {
    QHash<QString, QByteArray> keys;
    if (!isServer(db))
        return keys;
    // Asked first: a failed read would end the caller's transaction.
    const Result<bool> present = ServerHasTable(db, LedgerKeysTableName);
    if (!present)
        return present.error();
    if (!*present)
        return keys;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Station, PublicKey FROM tblLedgerKeys"))) {
        if (IsMissingTableError(query.lastError()))
            return keys;
        return failed(query, db);
    }
    while (query.next())
        keys.insert(query.value(0).toString(),
                    QByteArray::fromHex(query.value(1).toString().toLatin1()));
    if (query.lastError().isValid())
        return failed(query, db);
    return keys;
}

Result<> RegisterStationKey(const QSqlDatabase& db, const QString& station,
                            const QByteArray& publicKey) {
    if (!isServer(db))
        return Failure(QStringLiteral("Kunci per stasiun hanya untuk stasiun yang memakai server "
                                      "PostgreSQL; stasiun SQLite memakai kunci buku besarnya "
                                      "sendiri."));
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tblLedgerKeys (Station TEXT NOT "
                                   "NULL UNIQUE, PublicKey TEXT NOT NULL, Registered TEXT NOT "
                                   "NULL, RegisteredBy TEXT NOT NULL DEFAULT CURRENT_USER)")))
        return failed(query, db);
    const Result<QHash<QString, QByteArray>> registered = RegisteredStationKeys(db);
    if (!registered)
        return registered.error();
    const auto found = registered->constFind(station);
    if (found != registered->constEnd()) {
        if (*found == publicKey)
            return {};
        return Failure(QStringLiteral("Stasiun %1 sudah memiliki kunci terdaftar (%2): entri "
                                      "buku besarnya diperiksa dengan kunci itu, jadi kunci lain "
                                      "tidak didaftarkan.")
                           .arg(station, QString::fromLatin1(found->toHex())));
    }
    PreparedQuery insert(db, QStringLiteral("INSERT INTO tblLedgerKeys (Station, PublicKey, "
                                            "Registered) VALUES (?, ?, ?)"));
    if (!insert.exec(
            {station, QString::fromLatin1(publicKey.toHex()), StoredDateTimeText(Clock::now())}))
        return failed(*insert, db);
    return {};
}

Result<bool> HasLedgerTables(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT Seq, Mac FROM tblLedger WHERE 1=0")))
        return true;
    if (IsMissingTableError(query.lastError()))
        return false;
    return failed(query, db);
}

namespace {

const QString RestoreAdvice = QStringLiteral(
    " Jangan ubah database lagi: salin database (dengan berkas -wal-nya) dan berkas kepala itu "
    "sebagai bukti, jalankan \"brevan verify\", lalu pulihkan database dari cadangan dengan "
    "\"brevan restore\".");

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Error droppedLedgerError(const QString& headPath, const LedgerHead& head) {
    return Failure(
        QStringLiteral("Tabel buku besar (tblLedger) tidak ada di database ini, padahal "
                       "berkas kepala buku besar %1 mencatat buku besar dengan %2 entri: "
                       "tabel itu dihapus di luar program. Buku besar baru tidak dibuat, "
                       "dan transaksi tidak dapat disimpan.")
            .arg(shownPath(headPath))
            .arg(head.seq) +
        RestoreAdvice);
}

} // namespace

// How the chain of a database stands against the station's head.
struct LedgerChainState {
    bool hasTable = true;
    qint64 lastSeq = 0;
    QString lastMac;
    QString beginMac; // null when there is no entry #1
    QString headPath;
    std::optional<LedgerHead> head;
    // The last entry whole, and the Mac of the one before it (checked before
    // anything is signed onto them); null when there is none.
    std::optional<LedgerEntry> last;
    std::optional<QString> beforeLastMac;
    QByteArray beginPublicKey;              // the key the Begin entry recorded
    QHash<QString, QByteArray> stationKeys; // registered on a server site
    QString headProblem;                    // the head files cannot be trusted (CheckLedgerHead)
    QString headDetail;
    bool unsignedHead = false;
    qint64 stationEntries = 0; // entries of this station, counted only without a head
    bool onServer = false;     // other stations append too: the head may lag the chain
};

namespace {

using ChainState = LedgerChainState;

// The last two entries and the first, in one statement; and, on a server,
// the chain's lock (the key is the program's own constant), taken before it.
const QString ChainReadStatement = QStringLiteral("SELECT ") + QLatin1String(LedgerColumnList) +
                                   QStringLiteral(" FROM tblLedger WHERE Seq >= (SELECT MAX(Seq) "
                                                  "FROM tblLedger) - 1 OR Seq = 1 ORDER BY Seq "
                                                  "DESC");
const QString ChainLockStatement =
    QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(ChainLockKey);
// On a site given its roles (scripts/server-roles) the chain's lock is a row
// that only the owner may lock, taken through this function, which lasts as
// long as the save's transaction: anyone may hold an advisory lock of a
// known key, for as long as a session lasts.
const QString ChainLockFunctionStatement = QStringLiteral("SELECT brevan_chain_lock()");

// The statement that takes the chain's lock on the connection's server,
// asked once per database (the function is there or not for all stations).
QString chainLockStatement(const QSqlDatabase& db) {
    static QMutex mutex;
    static QHash<QString, bool> byFunction;
    const QString server = db.hostName() + QLatin1Char(':') + QString::number(db.port()) +
                           QLatin1Char('/') + db.databaseName();
    {
        QMutexLocker lock(&mutex);
        if (const auto it = byFunction.constFind(server); it != byFunction.constEnd())
            return *it ? ChainLockFunctionStatement : ChainLockStatement;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT to_regprocedure('brevan_chain_lock()') IS NOT NULL")) ||
        !query.next())
        return ChainLockStatement; // told by the lock's own statement, asked again next time
    const bool function = query.value(0).toBool();
    QMutexLocker lock(&mutex);
    byFunction.insert(server, function);
    return function ? ChainLockFunctionStatement : ChainLockStatement;
}

// The head file of the connection's station, when it keeps one, checked
// with the station's key (a key that cannot be read is told by the caller).
Result<ChainState> readHead(const QSqlDatabase& db) {
    ChainState state;
    state.headPath = LedgerHeadPathFor(db);
    state.onServer = isServer(db);
    if (!state.headPath.isEmpty()) {
        const Result<LedgerKeys> key = LedgerKeyFor(db, false);
        const Result<CheckedLedgerHead> head =
            CheckLedgerHead(state.headPath, key ? key->publicKey : QByteArray());
        if (!head)
            return head.error();
        state.head = head->head;
        state.headProblem = head->problem;
        state.headDetail = head->detail;
        state.unsignedHead = head->unsignedHead;
    }
    return state;
}

// Takes the chain read's rows (whole entries, the last first).
void takeChainRows(ChainState& state, const std::vector<QVariantList>& rows) {
    std::optional<LedgerEntry> first;
    for (const QVariantList& row : rows) {
        std::array<QVariant, LedgerColumnCount> values;
        for (int i = 0; i < LedgerColumnCount && i < row.size(); ++i)
            values[size_t(i)] = row.at(i);
        const LedgerEntry entry = LedgerEntryFromValues(values);
        if (&row == &rows.front()) {
            state.lastSeq = entry.Seq;
            state.lastMac = entry.Mac;
            state.last = entry;
        } else if (entry.Seq == state.lastSeq - 1) {
            state.beforeLastMac = entry.Mac;
        }
        if (entry.Seq == 1)
            first = entry;
    }
    if (state.lastSeq == 1)
        state.beforeLastMac = QString();
    if (state.lastSeq > 0 && first && first->kind == LedgerEntry::Kind::Begin) {
        state.beginMac = first->Mac;
        state.beginPublicKey = QByteArray::fromHex(
            first->extra().value(QStringLiteral("publicKey")).toString().toLatin1());
    }
}

Statement<std::vector<QVariantList>> chainReadStatement() {
    return {ChainReadStatement, {}, [](const StatementAnswer& answer) {
                return Result<std::vector<QVariantList>>(answer.rows);
            }};
}

// The head and the registered keys, read before the chain itself.
Result<ChainState> readChainContext(const QSqlDatabase& db) {
    Result<ChainState> state = readHead(db);
    if (!state)
        return state;
    const Result<QHash<QString, QByteArray>> stationKeys = RegisteredStationKeys(db);
    if (!stationKeys)
        return stationKeys.error();
    state.value().stationKeys = *stationKeys;
    return state;
}

// Takes the answers of the chain's lock and read into state. Without a
// head, the entries this station made are counted: every entry of a file's
// ledger; on a server those that name this station (a station new to a site
// has none, and makes its head with its first entry), at a sync point of
// their own.
Result<> takeChainRead(Executor& executor, ChainState& state, const Pending<Done>& lock,
                       const Pending<std::vector<QVariantList>>& read) {
    if (lock.isValid())
        if (const Result<> locked = lock.result(); !locked)
            return locked.error();
    if (!read.ok() && read.answer().error.isValid() && IsMissingTableError(read.answer().error)) {
        state.hasTable = false;
        return {};
    }
    const Result<std::vector<QVariantList>> rows = read.result();
    if (!rows)
        return rows.error();
    takeChainRows(state, *rows);
    if (!state.head && !state.headPath.isEmpty() && state.headProblem.isEmpty()) {
        state.stationEntries = state.lastSeq;
        if (state.onServer && state.lastSeq > 0) {
            const Pending<qint64> own =
                executor.add(StationEntriesStatement(LedgerStationOf(executor.database())));
            if (const Result<> synced = executor.sync(); !synced)
                return synced.error();
            const Result<qint64> count = own.result();
            if (!count)
                return count.error();
            state.stationEntries = *count;
        }
    }
    return {};
}

// Reads the last entry, the first one and the head, outside a transaction.
Result<ChainState> readChainState(const QSqlDatabase& db) {
    Result<ChainState> state = readChainContext(db);
    if (!state)
        return state;
    DirectExecutor executor(db);
    const Pending<std::vector<QVariantList>> read = executor.add(chainReadStatement());
    if (const Result<> synced = executor.sync(); !synced)
        return synced.error();
    if (const Result<> taken = takeChainRead(executor, state.value(), Pending<Done>(), read);
        !taken)
        return taken.error();
    return state;
}

// What keeps the chain from taking an entry, against the head. A restore
// may take the ledger back to an earlier entry of the same ledger.
Result<> chainProblem(const ChainState& state, bool restoring = false) {
    if (!state.headProblem.isEmpty())
        return Failure(state.headProblem, state.headDetail);
    // A head gone while the station's entries remain: without it a cut or
    // rolled-back ledger would pass. A restore writes a new one.
    if (!state.head && state.stationEntries > 0 && !restoring)
        return Failure(MissingLedgerHeadText(state.headPath, state.stationEntries));
    if (!state.head)
        return {};
    const LedgerHead& head = *state.head;
    const QString headFile = shownPath(state.headPath);
    if (!state.hasTable)
        return droppedLedgerError(state.headPath, head);
    if (state.lastSeq == 0)
        return Failure(QStringLiteral("Buku besar database ini kosong, padahal berkas kepala buku "
                                      "besar %1 mencatat %2 entri: isi tblLedger dihapus di luar "
                                      "program. Transaksi tidak dapat disimpan.")
                           .arg(headFile)
                           .arg(head.seq) +
                       RestoreAdvice);
    const QString id = LedgerIdentity(state.beginMac);
    if (id != head.id)
        return Failure(
            QStringLiteral(
                "Buku besar database ini (identitas %1) bukan buku besar yang dicatat "
                "berkas kepala buku besar %2 (identitas %3): ini database stasiun lain, "
                "atau buku besarnya dibuat ulang. Transaksi tidak disimpan ke database "
                "ini. Pakai database stasiun ini (pulihkan dari cadangan dengan \"brevan "
                "restore\" bila perlu); bila database ini memang sengaja dipindahkan ke "
                "sini, bawa juga berkas kepala buku besar dan kuncinya dari stasiun "
                "asalnya.")
                .arg(id.isEmpty() ? QStringLiteral("tidak ada") : id, headFile, head.id));
    if (restoring)
        return {};
    if (state.lastSeq < head.seq)
        return Failure(
            QStringLiteral("Buku besar database ini berakhir di entri #%1, padahal berkas "
                           "kepala buku besar %2 mencatat entri #%3: entri terakhir "
                           "dipotong, atau database diganti dengan salinan lama di luar "
                           "program. Transaksi tidak disimpan, agar nomor tiket yang "
                           "sudah terbit tidak terbit lagi.")
                .arg(state.lastSeq)
                .arg(headFile)
                .arg(head.seq) +
            RestoreAdvice);
    if (state.lastSeq == head.seq && state.lastMac != head.mac)
        return Failure(
            QStringLiteral("Entri #%1 buku besar database ini berbeda dengan yang dicatat "
                           "berkas kepala buku besar %2: entri terakhir diganti di luar "
                           "program. Transaksi tidak dapat disimpan.")
                .arg(state.lastSeq)
                .arg(headFile) +
            RestoreAdvice);
    // A head of an older build, not yet signed, is taken once, and on a file
    // only where it names the ledger's last entry (a server's other stations
    // append after it): the head written next is signed.
    if (state.unsignedHead && !state.onServer && state.lastSeq != head.seq)
        return Failure(
            QStringLiteral("Berkas kepala buku besar %1 tidak bertanda tangan dan mencatat entri "
                           "#%2, padahal buku besar database ini berakhir di entri #%3: kepala "
                           "itu dibuat di luar program, atau tertinggal dari versi lama program. "
                           "Transaksi tidak disimpan.")
                .arg(headFile)
                .arg(head.seq)
                .arg(state.lastSeq) +
            RestoreAdvice);
    return {};
}

Result<qint64> countWeighings(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")) || !query.next())
        return failed(query, db);
    return query.value(0).toLongLong();
}

// The ticket counter as a number; 0 when empty or unreadable as one.
Result<qint64> counterValue(const QSqlDatabase& db) {
    DirectExecutor executor(db);
    const Result<std::optional<CounterRow>> counter = TicketCounter(executor).read().result();
    if (!counter)
        return counter.error();
    return *counter ? (*counter)->No.toLongLong() : 0;
}

// Older ledgers lack the column of further fields; it is added once, under
// the schema-change lock.
Result<> ensureExtraColumn(QSqlDatabase db) {
    const QString probe = QStringLiteral("SELECT Extra FROM tblLedger WHERE 1=0");
    if (QSqlQuery(db).exec(probe))
        return {};
    if (const Result<> begun = BeginSchemaChange(db); !begun)
        return begun.error();
    QSqlQuery alter(db);
    if (!alter.exec(QStringLiteral("ALTER TABLE tblLedger ADD COLUMN Extra TEXT"))) {
        const Error error = failed(alter, db);
        alter.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        // Another station may have added it meanwhile.
        if (QSqlQuery(db).exec(probe))
            return {};
        return error;
    }
    if (!alter.exec(QStringLiteral("COMMIT"))) {
        const Error error = failed(alter, db);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    return {};
}

qint64 ticketNumber(const QString& recNo) {
    bool ok = false;
    const qint64 number = recNo.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

namespace {

const char CrockfordDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Reads the entry of the first row of a query of all columns.
LedgerEntry entryFrom(const QSqlQuery& query);

Result<std::optional<LedgerEntry>> oneEntry(const QSqlDatabase& db, const QString& where,
                                            const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT ") + QLatin1String(LedgerColumnList) +
                       QStringLiteral(" FROM tblLedger WHERE ") + where +
                       QStringLiteral(" ORDER BY Seq DESC LIMIT 1")))
        return failed(query, db);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query, db);
    if (query.next())
        return std::optional<LedgerEntry>(entryFrom(query));
    if (query.lastError().isValid())
        return failed(query, db);
    return std::optional<LedgerEntry>();
}

} // namespace

QString LedgerShortCode(const QString& mac) {
    // From the signature itself: only the key's holder can make it.
    const QString signature = mac.size() == Ed25519MacHexSize ? mac.mid(64) : mac;
    const QByteArray bytes = QByteArray::fromHex(signature.left(10).toLatin1());
    if (bytes.size() < 5)
        return QString();
    quint64 bits = 0;
    for (const char byte : bytes)
        bits = (bits << 8) | quint8(byte);
    QString code;
    for (int i = 7; i >= 0; --i)
        code += QLatin1Char(CrockfordDigits[(bits >> (5 * i)) & 31]);
    return code.left(4) + QLatin1Char('-') + code.mid(4);
}

QString NormalizedShortCode(const QString& typed) {
    QString code;
    for (const QChar c : typed.toUpper()) {
        if (c == QLatin1Char('-') || c.isSpace())
            continue;
        const QChar read = c == QLatin1Char('O')                            ? QLatin1Char('0')
                           : c == QLatin1Char('I') || c == QLatin1Char('L') ? QLatin1Char('1')
                                                                            : c;
        if (!std::strchr(CrockfordDigits, read.toLatin1()) || read.unicode() > 127)
            return QString();
        code += read;
    }
    if (code.size() != 8)
        return QString();
    return code.left(4) + QLatin1Char('-') + code.mid(4);
}

Result<std::optional<LedgerEntry>> SaveEntryOf(const QSqlDatabase& db, const QString& recNo) {
    return oneEntry(db, QStringLiteral("RecNo = ? AND Kind = ?"),
                    {recNo, LedgerKindText(LedgerEntry::Kind::Save)});
}

Result<std::optional<LedgerEntry>> LastEntryOfKind(const QSqlDatabase& db, LedgerEntry::Kind kind) {
    return oneEntry(db, QStringLiteral("Kind = ?"), {LedgerKindText(kind)});
}

Result<qint64> CountEntriesOfKind(const QSqlDatabase& db, LedgerEntry::Kind kind) {
    DirectExecutor executor(db);
    return executor
        .add(Statement<qint64>{
            QStringLiteral("SELECT COUNT(*) FROM tblLedger WHERE Kind = ?"),
            {LedgerKindText(kind)},
            [](const StatementAnswer& answer) {
                return Result<qint64>(
                    answer.rows.empty() ? 0 : answer.rows.front().value(0).toLongLong());
            }})
        .result();
}

Result<std::optional<LedgerEntry>> LastEntryUpTo(const QSqlDatabase& db, const QDateTime& moment) {
    return oneEntry(db, QStringLiteral("Moment <= ?"), {StoredDateTimeText(moment)});
}

QString LedgerIdentity(const QString& beginMac) {
    return beginMac.left(32);
}

QJsonObject LedgerEntry::extra() const {
    return Extra.isNull() ? QJsonObject() : QJsonDocument::fromJson(Extra.toUtf8()).object();
}

QByteArray LedgerRowText(const LedgerEntry& row) {
    // Each field with its length first, so no text can pass for two fields.
    QByteArray text;
    const QString weight = row.Weight.isNull() ? QStringLiteral("\x01")
                           : row.Weight.typeId() == QMetaType::Double
                               ? QString::number(row.Weight.toDouble(), 'g', 17)
                               : row.Weight.toString();
    for (const QString& field : {row.RecNo, row.ProdCode, weight, row.DT, row.Operator}) {
        const QByteArray bytes = field.isNull() ? QByteArray("\x01") : field.toUtf8();
        text += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return text;
}

QString LedgerRowsDigest(std::vector<QByteArray> rowTexts) {
    std::sort(rowTexts.begin(), rowTexts.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& row : rowTexts) {
        hash.addData(row);
        hash.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

Result<> EnsureLedgerTables(QSqlDatabase db) {
    const Result<bool> present = HasLedgerTables(db);
    if (!present)
        return present.error();
    if (*present)
        return ensureExtraColumn(db);
    // A database that has weighings and a head of this station's ledger had
    // its ledger dropped: a new one would bless whatever was done meanwhile.
    const QString headPath = LedgerHeadPathFor(db);
    std::optional<LedgerHead> oldHead;
    if (!headPath.isEmpty()) {
        const Result<std::optional<LedgerHead>> head = ReadLedgerHead(headPath);
        if (!head)
            return head.error();
        oldHead = *head;
    }
    if (oldHead) {
        const Result<qint64> weighings = countWeighings(db);
        if (!weighings)
            return weighings.error();
        if (*weighings > 0)
            return droppedLedgerError(headPath, *oldHead);
    }
    const Result<LedgerKeys> key = LedgerKeyFor(db, true);
    if (!key)
        return key.error();
    QSqlQuery query(db);
    auto named = [](const Error& error) {
        return error.prefixed(QStringLiteral("Tabel buku besar (tblLedger) tidak dapat "
                                             "ditambahkan: "));
    };
    auto fail = [&](const Error& error) {
        query.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return named(error);
    };
    // A failed begin leaves no transaction to roll back.
    if (const Result<> begun = BeginSchemaChange(db); !begun)
        return named(begun.error());
    // Another station may have added it while this one waited for the lock.
    const Result<bool> added =
        isServer(db) ? ServerHasTable(db, LedgerTableName) : HasLedgerTables(db);
    if (!added)
        return fail(added.error());
    if (*added) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return ensureExtraColumn(db);
    }
    for (const char* statement : CreateStatements) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(failed(query, db));
    }
    // The Begin entry: weighings at or below its ticket were stored before
    // the ledger existed; the digest of those rows finds one added, changed
    // or removed among them later, and the counter is where numbering goes on.
    const Result<std::vector<WeighingRow>> rows = SelectAllWeighings(db);
    if (!rows)
        return fail(rows.error());
    const Result<qint64> counter = counterValue(db);
    if (!counter)
        return fail(counter.error());
    QString highest;
    qint64 highestNumber = -1;
    std::vector<QByteArray> rowTexts;
    rowTexts.reserve(rows->size());
    for (const WeighingRow& row : *rows) {
        rowTexts.push_back(LedgerRowText(LedgerEntryFor(LedgerEntry::Kind::Save, row)));
        bool ok = false;
        const qint64 number = row.RecNo.toLongLong(&ok);
        if (ok && number > highestNumber) {
            highestNumber = number;
            highest = row.RecNo;
        }
    }
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    LedgerEntry begin;
    begin.kind = LedgerEntry::Kind::Begin;
    begin.Seq = 1;
    begin.RecNo = highest;
    begin.Moment = StoredDateTimeText(Clock::now());
    begin.Station = LedgerStationOf(db);
    begin.Extra = QString::fromUtf8(
        QJsonDocument(
            QJsonObject{{QStringLiteral("nonce"), QString::fromLatin1(nonce.toHex())},
                        {QStringLiteral("counter"), QString::number(*counter)},
                        {QStringLiteral("rows"), QString::number(rows->size())},
                        {QStringLiteral("digest"), LedgerRowsDigest(rowTexts)},
                        {QStringLiteral("publicKey"), QString::fromLatin1(key->publicKey.toHex())}})
            .toJson(QJsonDocument::Compact));
    SignLedgerEntry(*key, begin, QString());
    DirectExecutor executor(db);
    if (const Result<> inserted = executor.add(insertEntryStatement(begin)).result(); !inserted)
        return fail(inserted.error());
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(failed(query, db));
    if (!headPath.isEmpty()) {
        // A head of an earlier, empty database is kept aside, not lost.
        if (oldHead)
            QFile::rename(headPath, headPath + QLatin1Char('.') + oldHead->id.left(8));
        LedgerHead head;
        head.id = LedgerIdentity(begin.Mac);
        head.seq = 1;
        head.mac = begin.Mac;
        head.ticket = qMax<qint64>(0, highestNumber);
        head.counter = *counter;
        if (const Result<> written =
                WriteLedgerHead(headPath, head, *key, LedgerWitnessFolderFor(db));
            !written)
            qWarning("%s", qPrintable(written.error().message()));
    }
    return {};
}

Result<> CheckLedgerState(const QSqlDatabase& db) {
    const Result<ChainState> state = readChainState(db);
    if (!state)
        return state.error();
    if (const Result<> problem = chainProblem(*state); !problem)
        return problem;
    if (state->hasTable && state->lastSeq > 0) {
        if (const Result<LedgerKeys> key = LedgerKeyFor(db, false); !key)
            return key.error();
    }
    return {};
}

namespace {

// The keys an entry of the chain is checked with: each station's registered
// key, and for any other the key the ledger's first entry recorded (else the
// station's own).
LedgerKeys checkingKeys(const LedgerKeys& key, const ChainState& state) {
    LedgerKeys checking = key;
    checking.stationKeys = state.stationKeys;
    if (!state.stationKeys.isEmpty() && !state.beginPublicKey.isEmpty())
        checking.publicKey = state.beginPublicKey;
    return checking;
}

// The entry a new one is signed onto, checked with the station's key first:
// a station never vouches for an entry it has not checked, so a chain whose
// hashes were recomputed without the key, or whose signatures were cut, takes
// no entry, and the check's quick way (the hashes and the last signature)
// stays sound.
Result<> lastEntryProblem(const LedgerKeys& key, const ChainState& state, const QString& keyPath,
                          const QString& station) {
    if (!state.last)
        return {};
    const LedgerEntry& last = *state.last;
    // On a site of registered keys a station signs with its own (or, not
    // registered, with the ledger's first key); elsewhere with the key the
    // ledger's first entry recorded.
    const auto registered = state.stationKeys.constFind(station);
    if (registered != state.stationKeys.constEnd() && !key.publicKey.isEmpty() &&
        *registered != key.publicKey)
        return Failure(
            QStringLiteral("Kunci buku besar %1 bukan kunci yang didaftarkan pemilik database "
                           "untuk stasiun %2 (kunci publik %3, kunci itu %4). Transaksi tidak "
                           "disimpan. Pasang kembali berkas kunci stasiun ini, atau minta pemilik "
                           "database mendaftarkan kuncinya (brevan ledger register-key).")
                .arg(shownPath(keyPath), station, QString::fromLatin1(registered->toHex()),
                     QString::fromLatin1(key.publicKey.toHex())));
    if (registered == state.stationKeys.constEnd() && !state.beginPublicKey.isEmpty() &&
        !key.publicKey.isEmpty() && state.beginPublicKey != key.publicKey)
        return Failure(
            QStringLiteral("Kunci buku besar %1 bukan kunci buku besar database ini: entri "
                           "awalnya mencatat kunci publik %2, kunci itu %3. Transaksi tidak "
                           "disimpan. Pasang kembali berkas kunci stasiun ini (hanya untuk "
                           "pemiliknya: chmod 600), lalu mulai ulang program.")
                .arg(shownPath(keyPath), QString::fromLatin1(state.beginPublicKey.toHex()),
                     QString::fromLatin1(key.publicKey.toHex())));
    const QString name = QStringLiteral("Entri #%1 buku besar (%2), entri terakhir sebelum "
                                        "transaksi ini,")
                             .arg(last.Seq)
                             .arg(LedgerKindText(last.kind));
    QString why;
    const LedgerScheme scheme = LedgerSchemeOf(last.Extra);
    const bool ed25519 = scheme == LedgerScheme::Ed25519 ||
                         (scheme == LedgerScheme::Unnamed && last.Mac.size() == Ed25519MacHexSize);
    if (!state.beforeLastMac)
        why = QStringLiteral("tidak didahului entri #%1 (entri dihapus)").arg(last.Seq - 1);
    else if (scheme == LedgerScheme::Unknown)
        why = QStringLiteral("menyebut skema tanda tangan yang tidak dikenal");
    else if (ed25519 && last.Mac.size() != Ed25519MacHexSize)
        why = QStringLiteral("tanda tangan Ed25519-nya tidak utuh (panjangnya salah: dipotong "
                             "atau diganti)");
    else if (ed25519 && key.publicKey.isEmpty())
        why = QStringLiteral("tidak dapat diperiksa: kunci stasiun tidak berisi kunci Ed25519");
    else if (!ed25519 && key.hmac.isEmpty())
        why = QStringLiteral("tidak bertanda tangan Ed25519 dan tidak dapat diperiksa dengan "
                             "kunci stasiun ini (tanda tangan dipotong atau diganti)");
    else if (CheckLedgerSignature(checkingKeys(key, state), last, *state.beforeLastMac, true) !=
             SignatureCheck::Holds)
        why = QStringLiteral("tidak cocok dengan tanda tangannya di bawah kunci stasiun ini "
                             "(entri diubah, rantainya dihitung ulang tanpa kunci, atau kunci "
                             "itu bukan kunci buku besar ini)");
    if (why.isEmpty())
        return {};
    return Failure(name + QLatin1Char(' ') + why +
                   QStringLiteral(". Transaksi tidak disimpan, agar stasiun tidak menandatangani "
                                  "di atas entri yang tidak sah.") +
                   RestoreAdvice);
}

// Logs an entry whose moment lies well before the entry before it (the
// station's clock set back, or the one before dated ahead); the check
// reports it as a finding of its own.
void logOddMoment(const ChainState& state, const LedgerEntry& entry) {
    MomentKey before = 0;
    MomentKey now = 0;
    if (!state.last || !ParseStoredMoment(state.last->Moment, &before) ||
        !ParseStoredMoment(entry.Moment, &now) || now >= before - LedgerMomentBackTolerance)
        return;
    logWarning(QStringLiteral("Waktu buku besar mundur: entri #%1 dicatat %2, padahal entri "
                              "sebelumnya #%3 dicatat %4. Periksa jam stasiun.")
                   .arg(entry.Seq)
                   .arg(entry.Moment)
                   .arg(state.last->Seq)
                   .arg(state.last->Moment));
}

// Signs the entry onto the chain that state found, after checking that chain
// against the head; insert stores each entry (a scheme entry first, where the
// chain still uses the keyed hash). The head the entry leaves waits for the
// transaction's end.
Result<LedgerEntry> appendOnChain(const QSqlDatabase& db, LedgerKeys key, const ChainState& state,
                                  LedgerEntry entry,
                                  const std::function<Result<>(const LedgerEntry&)>& insert) {
    const bool restoring = entry.kind == LedgerEntry::Kind::Restore;
    QString previousMac = state.lastMac;
    qint64 lastSeq = state.lastSeq;
    const bool chainSignedEd25519 = previousMac.size() == Ed25519MacHexSize;
    // The last entry first: what was done to it is told whatever the head
    // says (a forger may have rewritten the head as well). A key without the
    // Ed25519 key the chain needs is told below.
    if (!(key.seed.isEmpty() && chainSignedEd25519)) {
        const QString station = entry.Station.isEmpty() ? LedgerStationOf(db) : entry.Station;
        if (const Result<> problem = lastEntryProblem(key, state, LedgerKeyPathFor(db), station);
            !problem)
            return problem.error();
    }
    if (const Result<> problem = chainProblem(state, restoring); !problem)
        return problem.error();
    if (!state.hasTable)
        return Failure(QStringLiteral("Tabel buku besar (tblLedger) tidak ada di database ini."));
    if (key.seed.isEmpty()) {
        // A key file of the keyed hash alone. A ledger already signed with
        // Ed25519 needs that key (a server station given only the old file);
        // else the station gains its Ed25519 key now.
        if (chainSignedEd25519)
            return Failure(QStringLiteral("Kunci buku besar %1 tidak memuat kunci Ed25519 yang "
                                          "dipakai buku besar database ini, jadi transaksi tidak "
                                          "dapat disimpan. Salin lagi berkas kunci dari stasiun "
                                          "yang pertama beralih (hanya untuk pemiliknya: chmod "
                                          "600), lalu mulai ulang program.")
                               .arg(QDir::toNativeSeparators(LedgerKeyPathFor(db))));
        const Result<LedgerKeys> upgraded = upgradeKey(db, LedgerKeyPathFor(db), key);
        if (!upgraded)
            return upgraded.error();
        key = *upgraded;
    }
    if (lastSeq > 0 && !chainSignedEd25519) {
        // The change of scheme is itself an entry, signed the old way, that
        // names the new public key.
        LedgerEntry scheme;
        scheme.kind = LedgerEntry::Kind::Scheme;
        scheme.Seq = lastSeq + 1;
        scheme.Moment = StoredDateTimeText(Clock::now());
        scheme.Station = LedgerStationOf(db);
        scheme.Extra = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("scheme"), QStringLiteral("ed25519")},
                                      {QStringLiteral("publicKey"),
                                       QString::fromLatin1(key.publicKey.toHex())}})
                .toJson(QJsonDocument::Compact));
        LedgerKeys old = key;
        old.seed.clear();
        SignLedgerEntry(old, scheme, previousMac);
        if (const Result<> inserted = insert(scheme); !inserted)
            return inserted.error();
        previousMac = scheme.Mac;
        lastSeq = scheme.Seq;
    }
    // An empty ledger (its entries deleted behind the program's back, with no
    // head to tell) gets no new Begin entry: the chain goes on from nothing,
    // and the check finds the start missing.
    entry.Seq = lastSeq + 1;
    if (entry.Moment.isEmpty())
        entry.Moment = StoredDateTimeText(Clock::now());
    if (entry.Station.isEmpty())
        entry.Station = LedgerStationOf(db);
    SignLedgerEntry(key, entry, previousMac);
    logOddMoment(state, entry);
    if (const Result<> inserted = insert(entry); !inserted)
        return inserted.error();

    // The head this entry leaves once committed.
    if (!state.headPath.isEmpty() && !state.beginMac.isEmpty()) {
        LedgerHead head = state.head.value_or(LedgerHead{});
        head.id = LedgerIdentity(state.beginMac);
        head.seq = entry.Seq;
        head.mac = entry.Mac;
        if (entry.kind == LedgerEntry::Kind::Save) {
            head.ticket = qMax(head.ticket, ticketNumber(entry.RecNo));
            head.counter = qMax(head.counter, ticketNumber(entry.RecNo));
        }
        const QJsonObject extra = entry.extra();
        if (extra.contains(QStringLiteral("counter")))
            head.counter =
                qMax(head.counter, extra.value(QStringLiteral("counter")).toString().toLongLong());
        // The head is written when the transaction commits: the transaction
        // tells the ledger through the station's end hook.
        const QString witness = LedgerWitnessFolderFor(db);
        const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
        QMutexLocker lock(&context->mutex);
        context->transactionEnded = LedgerTransactionEnded;
        stateOf(*context).pendingHeads.insert(
            db.connectionName(), PendingHead{state.headPath, head, key, restoring, witness});
    }
    return entry;
}

} // namespace

void LedgerAppend::prepare(const QSqlDatabase& db) {
    if (m_prepared)
        return;
    m_prepared = true;
    const Result<LedgerKeys> key = LedgerKeyFor(db, false);
    if (!key) {
        m_problem = key.error();
        return;
    }
    m_key = *key;
    Result<ChainState> state = readChainContext(db);
    if (!state) {
        m_problem = state.error();
        return;
    }
    m_state = std::make_shared<ChainState>(std::move(state.value()));
    if (m_state->onServer)
        m_lockStatement = chainLockStatement(db);
}

void LedgerAppend::queue(Executor& executor) {
    prepare(executor.database());
    if (m_problem)
        return;
    if (!m_lockStatement.isEmpty())
        m_lock = executor.add(Command(m_lockStatement));
    m_read = executor.add(chainReadStatement());
}

Result<LedgerEntry> LedgerAppend::append(Executor& executor, LedgerEntry entry) {
    if (m_problem)
        return *m_problem;
    if (!m_read.isValid())
        return Failure(QStringLiteral("Buku besar belum dibaca."));
    if (const Result<> taken = takeChainRead(executor, *m_state, m_lock, m_read); !taken)
        return taken.error();
    return appendOnChain(executor.database(), m_key, *m_state, std::move(entry),
                         [&](const LedgerEntry& made) {
                             m_inserts.push_back(executor.add(insertEntryStatement(made)));
                             return Result<>();
                         });
}

Result<> LedgerAppend::stored() const {
    for (const Pending<Done>& insert : m_inserts)
        if (const Result<> inserted = insert.result(); !inserted)
            return inserted;
    return {};
}

Result<LedgerEntry> AppendLedgerEntry(Executor& executor, LedgerEntry entry) {
    LedgerAppend ledger;
    ledger.queue(executor);
    if (const Result<> synced = executor.sync(); !synced)
        return synced.error();
    const Result<LedgerEntry> appended = ledger.append(executor, std::move(entry));
    if (!appended)
        return appended;
    if (const Result<> synced = executor.sync(); !synced)
        return synced.error();
    if (const Result<> stored = ledger.stored(); !stored)
        return stored.error();
    return appended;
}

Statement<qint64> StationEntriesStatement(const QString& station) {
    return {QStringLiteral("SELECT COUNT(*) FROM tblLedger WHERE Station = ?"),
            {station},
            [](const StatementAnswer& answer) {
                return Result<qint64>(
                    answer.rows.empty() ? 0 : answer.rows.front().value(0).toLongLong());
            }};
}

void LedgerTransactionEnded(const QSqlDatabase& db, bool committed) {
    PendingHead pending;
    {
        const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
        QMutexLocker lock(&context->mutex);
        if (!context->ledgerState)
            return;
        QHash<QString, PendingHead>& pendingHeads = stateOf(*context).pendingHeads;
        const auto it = pendingHeads.find(db.connectionName());
        if (it == pendingHeads.end())
            return;
        pending = *it;
        pendingHeads.erase(it);
    }
    if (!committed)
        return;
    // Another process of the station may have written a later entry's head
    // meanwhile: the head only moves forward.
    const Result<> written = UpdateLedgerHead(
        pending.path, pending.keys,
        [&pending](const std::optional<LedgerHead>& current) {
            LedgerHead head = pending.head;
            if (current && current->id == head.id) {
                if (current->seq > head.seq && !pending.rewind) {
                    head.seq = current->seq;
                    head.mac = current->mac;
                }
                head.ticket = qMax(head.ticket, current->ticket);
                head.counter = qMax(head.counter, current->counter);
            }
            return head;
        },
        pending.witnessFolder);
    if (!written)
        qWarning("%s", qPrintable(written.error().message()));
}

Result<QString> SavedUnit(const QSqlDatabase& db, const QString& recNo) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT Unit FROM tblLedger WHERE RecNo = ? AND Kind = ? "
                                      "ORDER BY Seq DESC LIMIT 1")))
        return failed(query, db);
    query.addBindValue(recNo);
    query.addBindValue(LedgerKindText(LedgerEntry::Kind::Save));
    if (!query.exec())
        return failed(query, db);
    if (query.next())
        return nullable(query.value(0));
    if (query.lastError().isValid())
        return failed(query, db);
    return QString();
}

namespace {

LedgerEntry entryFrom(const QSqlQuery& query) {
    std::array<QVariant, LedgerColumnCount> values;
    for (int i = 0; i < LedgerColumnCount; ++i)
        values[size_t(i)] = query.value(i);
    return LedgerEntryFromValues(values);
}

} // namespace

Result<std::vector<LedgerEntry>> ReadLedger(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ") + QLatin1String(LedgerColumnList) +
                    QStringLiteral(" FROM tblLedger ORDER BY Seq")))
        return failed(query, db);
    std::vector<LedgerEntry> entries;
    while (query.next())
        entries.push_back(entryFrom(query));
    if (query.lastError().isValid())
        return failed(query, db);
    return entries;
}

Result<LedgerHistory> SelectLedgerHistory(const QSqlDatabase& db,
                                          const WeighingCondition& condition,
                                          const ReadProgress& progress) {
    // The ledger's columns under the names of the weighings' columns. Only
    // fixed names and "?" marks make up the statement.
    QString statement = QStringLiteral(
        "SELECT RecNo, ProdCode, Weight, DT, Operator, Kind, Unit, Station, Reason FROM "
        "(SELECT Seq, RecNo, ProdCode, Weight, Moment AS DT, Actor AS Operator, Kind, Unit, "
        "Station, Reason FROM tblLedger WHERE Kind IN (?, ?, ?, ?)) history");
    if (!condition.where.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition.where;
    statement += QStringLiteral(" ORDER BY DT, Seq");
    const QVariantList values = QVariantList{LedgerKindText(LedgerEntry::Kind::Delete),
                                             LedgerKindText(LedgerEntry::Kind::Reprint),
                                             LedgerKindText(LedgerEntry::Kind::Restore),
                                             LedgerKindText(LedgerEntry::Kind::Settings)} +
                                condition.values;
    LedgerHistory history;
    Result<std::vector<WeighingRow>> rows =
        ReadWeighingRows(db, statement, values, progress, [&history](const QSqlQuery& query) {
            history.notes.push_back(HistoryNote{
                LedgerKindOf(QStringView(query.value(5).toString())), nullable(query.value(6)),
                nullable(query.value(7)), nullable(query.value(8))});
        });
    if (!rows)
        return rows.error();
    history.rows = std::move(rows.value());
    return history;
}

QString LedgerStationOf(const QSqlDatabase& db) {
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    {
        QMutexLocker lock(&context->mutex);
        const QString station = context->station.trimmed();
        if (!station.isEmpty())
            return station;
    }
    return QSysInfo::machineHostName();
}

Result<LedgerEntry> RecordRestore(const QSqlDatabase& db, const QString& reason,
                                  const QJsonObject& details) {
    const Result<ChainState> state = readChainState(db);
    if (!state)
        return state.error();
    DirectExecutor executor(db);
    if (const Result<> begun = executor.begin().result(); !begun)
        return begun.error();
    // Every number ever issued stays used: the highest of the head's, the
    // counter's and the stored tickets'.
    qint64 counter = 0;
    if (state->head)
        counter = qMax(state->head->counter, state->head->ticket);
    TicketCounter ticketCounter(executor);
    const Result<std::optional<CounterRow>> row = ticketCounter.read().result();
    if (!row)
        return row.error();
    if (*row)
        counter = qMax(counter, (*row)->No.toLongLong());
    const Result<std::vector<WeighingRow>> rows = SelectAllWeighings(db);
    if (!rows)
        return rows.error();
    for (const WeighingRow& weighing : *rows)
        counter = qMax(counter, ticketNumber(weighing.RecNo));
    if (*row) {
        const Result<bool> set = ticketCounter.set(**row, counter).result();
        if (!set)
            return set.error();
        if (!*set)
            return Failure(QStringLiteral("Penghitung nomor tiket berubah selagi dipulihkan."));
    } else if (const Result<> made = ticketCounter.create(counter).result(); !made) {
        return made.error();
    }
    LedgerEntry entry;
    entry.kind = LedgerEntry::Kind::Restore;
    entry.Reason = reason;
    QJsonObject extra = details;
    extra.insert(QStringLiteral("counter"), QString::number(counter));
    if (state->head) {
        extra.insert(QStringLiteral("replacedSeq"), QString::number(state->head->seq));
        extra.insert(QStringLiteral("replacedMac"), state->head->mac);
    }
    entry.Extra = QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
    const Result<LedgerEntry> appended = AppendLedgerEntry(executor, entry);
    if (!appended)
        return appended.error();
    if (const Result<> committed = executor.commit().result(); !committed)
        return committed.error();
    return appended;
}
