#include "store/Ledger.h"

#include "core/Clock.h"
#include "store/DataSource.h"
#include "store/DatabaseError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {

constexpr int KeyBytes = 32;

// Taken by a server station while it adds the ledger's table ("Brevan"), the
// same lock as the creation of the other tables.
constexpr qint64 SchemaLockKey = 0x42726576616e;
// Held by a server station from reading the last entry to its commit, so two
// stations never chain onto the same entry ("Ledger").
constexpr qint64 ChainLockKey = 0x4c6564676572;

const char* const CreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS tblLedger ("
    "Seq BIGINT NOT NULL UNIQUE, Kind TEXT NOT NULL, RecNo TEXT, ProdCode TEXT, "
    "Weight DOUBLE PRECISION, WeightShown TEXT, Unit TEXT, DT TEXT, Operator TEXT, "
    "Station TEXT, Source TEXT, Moment TEXT, Actor TEXT, Reason TEXT, Mac TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idxLedgerRecNo ON tblLedger (RecNo)",
};

const char* const Columns = "Seq, Kind, RecNo, ProdCode, Weight, WeightShown, Unit, DT, "
                            "Operator, Station, Source, Moment, Actor, Reason, Mac";

const char* const KindTexts[] = {"begin", "save", "delete", "print", "reprint"};

QMutex g_mutex;
QString g_keyFile;
QByteArray g_key;
QString g_keyLoadedFrom;
QString g_station;

bool isServer(const QSqlDatabase& db) {
    return db.driverName() == ServerDriverName;
}

StoreError failed(const QSqlQuery& query, const QSqlDatabase& db) {
    return DatabaseFailure(query.lastError(), db);
}

QJsonValue text(const QString& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(value);
}

LedgerEntry::Kind kindOf(const QString& text) {
    for (int i = 0; i < int(std::size(KindTexts)); ++i) {
        if (text == QLatin1String(KindTexts[i]))
            return LedgerEntry::Kind(i);
    }
    return LedgerEntry::Kind::Unknown;
}

Result<QByteArray> readKey(const QString& path, bool create);

QString nullable(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// The highest ticket number among the stored weighings (by number where the
// texts are numbers), or a null text when there is none.
Result<QString> highestTicket(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT RecNo FROM tblTransactions")))
        return failed(query, db);
    QString highest;
    qint64 highestNumber = -1;
    while (query.next()) {
        const QString recNo = query.value(0).toString();
        bool ok = false;
        const qint64 number = recNo.toLongLong(&ok);
        if (ok && number > highestNumber) {
            highestNumber = number;
            highest = recNo;
        }
    }
    if (query.lastError().isValid())
        return failed(query, db);
    return highest;
}

Result<> insertEntry(const QSqlDatabase& db, const LedgerEntry& entry) {
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("INSERT INTO tblLedger (") + QLatin1String(Columns) +
                       QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failed(query, db);
    query.addBindValue(entry.Seq);
    query.addBindValue(LedgerKindText(entry.kind));
    for (const QVariant& value :
         {QVariant(entry.RecNo), QVariant(entry.ProdCode), entry.Weight,
          QVariant(entry.WeightShown), QVariant(entry.Unit), QVariant(entry.DT),
          QVariant(entry.Operator), QVariant(entry.Station), QVariant(entry.Source),
          QVariant(entry.Moment), QVariant(entry.Actor), QVariant(entry.Reason),
          QVariant(entry.Mac)})
        query.addBindValue(value);
    if (!query.exec())
        return failed(query, db);
    return {};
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

QString LedgerKindText(LedgerEntry::Kind kind) {
    const int index = int(kind);
    return index < int(std::size(KindTexts)) ? QString::fromLatin1(KindTexts[index])
                                             : QStringLiteral("unknown");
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
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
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

QString LedgerMac(const QByteArray& key, const LedgerEntry& entry, const QString& previousMac) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(entry.canonical());
    mac.addData("\n");
    mac.addData(previousMac.toLatin1());
    return QString::fromLatin1(mac.result().toHex());
}

Result<QByteArray> LoadOrCreateLedgerKey(const QString& path) {
    return readKey(path, true);
}

Result<QByteArray> ReadLedgerKey(const QString& path) {
    return readKey(path, false);
}

namespace {

Result<QByteArray> readKey(const QString& path, bool create) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists() && !create)
        return Failure(QStringLiteral("Kunci buku besar %1 tidak ada.").arg(shown));
    if (!file.exists()) {
        // Written under a temporary name, owner-only before the key goes in,
        // and moved into place whole: no one else ever reads it, and a
        // start cut short never leaves a half-written key.
        QFile temporary(path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid()));
        QByteArray key(KeyBytes, Qt::Uninitialized);
        QRandomGenerator::system()->generate(key.begin(), key.end());
        const QByteArray hex = key.toHex() + '\n';
        const bool written =
            temporary.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
            temporary.write(hex) == hex.size() && temporary.flush();
        const QString why = temporary.errorString();
        temporary.close();
        if (written && temporary.rename(path))
            return key;
        temporary.remove();
        if (!file.exists())
            return Failure(QStringLiteral("Kunci buku besar %1 tidak dapat dibuat, jadi "
                                          "transaksi tidak dapat dicatat.")
                               .arg(shown),
                           why);
        // Made a moment ago by another start: that one is the key.
    }
    const auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & othersMayRead)
        return Failure(QStringLiteral("Kunci buku besar %1 dapat dibaca pengguna lain, jadi tidak "
                                      "dipakai. Batasi hak bacanya untuk pemiliknya saja (chmod "
                                      "600), lalu mulai ulang program.")
                           .arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Kunci buku besar %1 tidak dapat dibaca.").arg(shown),
                       file.errorString());
    const QByteArray key = QByteArray::fromHex(file.readLine().trimmed());
    if (key.size() < 16)
        return Failure(QStringLiteral("Kunci buku besar %1 tidak berisi kunci. Pulihkan berkas itu "
                                      "dari cadangan.")
                           .arg(shown));
    return key;
}

} // namespace

void SetLedgerKeyFile(const QString& path) {
    QMutexLocker lock(&g_mutex);
    g_keyFile = path;
}

QString LedgerKeyFile() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_keyFile.isEmpty())
            return g_keyFile;
    }
    const DataSourceInfo info = RegisteredDataSource(DataSourceName);
    if (info.name.isEmpty() || info.isServer())
        return QString();
    return QFileInfo(info.database).dir().filePath(LedgerKeyFileName);
}

Result<QByteArray> LedgerKey() {
    const QString path = LedgerKeyFile();
    if (path.isEmpty())
        return Failure(QStringLiteral("Kunci buku besar belum ditentukan, jadi transaksi tidak "
                                      "dapat dicatat. Isi LedgerKeyFile di bagian [Database] "
                                      "Setting.dat."));
    QMutexLocker lock(&g_mutex);
    if (g_keyLoadedFrom == path && !g_key.isEmpty())
        return g_key;
    const Result<QByteArray> key = LoadOrCreateLedgerKey(path);
    if (key) {
        g_key = *key;
        g_keyLoadedFrom = path;
    }
    return key;
}

Result<bool> HasLedgerTables(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT Seq, Mac FROM tblLedger WHERE 1=0")))
        return true;
    if (IsMissingTableError(query.lastError()))
        return false;
    return failed(query, db);
}

Result<> EnsureLedgerTables(QSqlDatabase db) {
    const Result<bool> present = HasLedgerTables(db);
    if (!present)
        return present.error();
    if (*present)
        return {};
    QSqlQuery query(db);
    const bool server = isServer(db);
    auto fail = [&] {
        const StoreError error = failed(query, db);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return error.prefixed(QStringLiteral("Tabel buku besar (tblLedger) tidak dapat "
                                             "ditambahkan: "));
    };
    if (!query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return fail();
    if (server) {
        if (!query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
            return fail();
        query.addBindValue(SchemaLockKey);
        if (!query.exec())
            return fail();
    }
    for (const char* statement : CreateStatements) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail();
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail();
    return {};
}

Result<LedgerEntry> AppendLedgerEntry(const QSqlDatabase& db, LedgerEntry entry) {
    const Result<QByteArray> key = LedgerKey();
    if (!key)
        return key.error();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (isServer(db)) {
        if (!query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
            return failed(query, db);
        query.addBindValue(ChainLockKey);
        if (!query.exec())
            return failed(query, db);
    }
    if (!query.exec(QStringLiteral("SELECT Seq, Mac FROM tblLedger ORDER BY Seq DESC LIMIT 1")))
        return failed(query, db);
    qint64 seq = 0;
    QString previousMac;
    if (query.next()) {
        seq = query.value(0).toLongLong();
        previousMac = query.value(1).toString();
    } else if (query.lastError().isValid()) {
        return failed(query, db);
    }
    query.finish();
    const QString moment = StoredDateTimeText(Clock::now());
    const QString station = LedgerStation();
    if (seq == 0) {
        const Result<QString> highest = highestTicket(db);
        if (!highest)
            return highest.error();
        LedgerEntry begin;
        begin.kind = LedgerEntry::Kind::Begin;
        begin.Seq = ++seq;
        begin.RecNo = *highest;
        begin.Moment = moment;
        begin.Station = station;
        begin.Mac = LedgerMac(*key, begin, previousMac);
        if (const Result<> inserted = insertEntry(db, begin); !inserted)
            return inserted.error();
        previousMac = begin.Mac;
    }
    entry.Seq = seq + 1;
    if (entry.Moment.isEmpty())
        entry.Moment = moment;
    if (entry.Station.isEmpty())
        entry.Station = station;
    entry.Mac = LedgerMac(*key, entry, previousMac);
    if (const Result<> inserted = insertEntry(db, entry); !inserted)
        return inserted.error();
    return entry;
}

Result<std::vector<LedgerEntry>> ReadLedger(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ") + QLatin1String(Columns) +
                    QStringLiteral(" FROM tblLedger ORDER BY Seq")))
        return failed(query, db);
    std::vector<LedgerEntry> entries;
    while (query.next()) {
        LedgerEntry entry;
        entry.Seq = query.value(0).toLongLong();
        entry.kind = kindOf(query.value(1).toString());
        entry.RecNo = nullable(query.value(2));
        entry.ProdCode = nullable(query.value(3));
        const QVariant weight = query.value(4);
        bool number = false;
        const double value = weight.toDouble(&number);
        entry.Weight = weight.isNull() ? QVariant() : number ? QVariant(value) : weight;
        entry.WeightShown = nullable(query.value(5));
        entry.Unit = nullable(query.value(6));
        entry.DT = nullable(query.value(7));
        entry.Operator = nullable(query.value(8));
        entry.Station = nullable(query.value(9));
        entry.Source = nullable(query.value(10));
        entry.Moment = nullable(query.value(11));
        entry.Actor = nullable(query.value(12));
        entry.Reason = nullable(query.value(13));
        entry.Mac = nullable(query.value(14));
        entries.push_back(std::move(entry));
    }
    if (query.lastError().isValid())
        return failed(query, db);
    return entries;
}

void SetLedgerStation(const QString& station) {
    QMutexLocker lock(&g_mutex);
    g_station = station.trimmed();
}

QString LedgerStation() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_station.isEmpty())
            return g_station;
    }
    return QSysInfo::machineHostName();
}

Result<> RecordTicketPrint(const QString& recNo, bool reprint, const QString& actor) {
    const Connection connection = OpenConnection(ConnectionString());
    if (!connection.isOpen())
        return connection.failure();
    const QSqlDatabase db = connection.database();
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return transaction.failure();
    const Result<std::optional<WeighingRow>> found = FindWeighing(db, recNo);
    if (!found)
        return found.error();
    WeighingRow row;
    row.RecNo = recNo;
    if (found->has_value())
        row = **found;
    LedgerEntry entry =
        LedgerEntryFor(reprint ? LedgerEntry::Kind::Reprint : LedgerEntry::Kind::Print, row);
    entry.Actor = actor;
    if (const Result<LedgerEntry> appended = AppendLedgerEntry(db, entry); !appended)
        return appended.error();
    if (!transaction.commit())
        return transaction.failure();
    return {};
}
