#include "store/Ledger.h"

#include "core/Clock.h"
#include "store/DataSource.h"
#include "store/DatabaseError.h"
#include "store/DatabaseSetup.h"
#include "store/TicketPrints.h"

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
#include <QUrl>

namespace {

constexpr int KeyBytes = 32;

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

namespace {

Result<QByteArray> keyAt(const QString& path) {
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

} // namespace

Result<QByteArray> LedgerKey() {
    return keyAt(LedgerKeyFile());
}

Result<QByteArray> LedgerKeyFor(const QSqlDatabase& db) {
    QString named;
    {
        QMutexLocker lock(&g_mutex);
        named = g_keyFile;
    }
    if (!named.isEmpty())
        return keyAt(named);
    if (isServer(db))
        return keyAt(QString());
    // A file may be opened by its URI (file:///...?options).
    QString path = db.databaseName();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    return keyAt(QFileInfo(path).dir().filePath(LedgerKeyFileName));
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
    const Result<QByteArray> key = LedgerKeyFor(db);
    if (!key)
        return key.error();
    QSqlQuery query(db);
    auto named = [](const StoreError& error) {
        return error.prefixed(QStringLiteral("Tabel buku besar (tblLedger) tidak dapat "
                                             "ditambahkan: "));
    };
    auto fail = [&](const StoreError& error) {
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
        return {};
    }
    for (const char* statement : CreateStatements) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(failed(query, db));
    }
    // The Begin entry: weighings at or below its ticket were stored before
    // the ledger existed.
    const Result<QString> highest = highestTicket(db);
    if (!highest)
        return fail(highest.error());
    LedgerEntry begin;
    begin.kind = LedgerEntry::Kind::Begin;
    begin.Seq = 1;
    begin.RecNo = *highest;
    begin.Moment = StoredDateTimeText(Clock::now());
    begin.Station = LedgerStation();
    begin.Mac = LedgerMac(*key, begin, QString());
    if (const Result<> inserted = insertEntry(db, begin); !inserted)
        return fail(inserted.error());
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(failed(query, db));
    return {};
}

Result<LedgerEntry> AppendLedgerEntry(const QSqlDatabase& db, LedgerEntry entry) {
    const Result<QByteArray> key = LedgerKeyFor(db);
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
    // An empty ledger (its entries deleted behind the program's back) gets no
    // new Begin entry: the chain goes on from nothing, and the check finds the
    // start missing.
    qint64 seq = 0;
    QString previousMac;
    if (query.next()) {
        seq = query.value(0).toLongLong();
        previousMac = query.value(1).toString();
    } else if (query.lastError().isValid()) {
        return failed(query, db);
    }
    query.finish();
    entry.Seq = seq + 1;
    if (entry.Moment.isEmpty())
        entry.Moment = StoredDateTimeText(Clock::now());
    if (entry.Station.isEmpty())
        entry.Station = LedgerStation();
    entry.Mac = LedgerMac(*key, entry, previousMac);
    if (const Result<> inserted = insertEntry(db, entry); !inserted)
        return inserted.error();
    return entry;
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

Result<LedgerHistory> SelectLedgerHistory(const QSqlDatabase& db,
                                          const WeighingCondition& condition,
                                          const ReadProgress& progress) {
    // The ledger's columns under the names of the weighings' columns. Only
    // fixed names and "?" marks make up the statement.
    QString statement = QStringLiteral(
        "SELECT RecNo, ProdCode, Weight, DT, Operator, Kind, Unit, Station, Reason FROM "
        "(SELECT Seq, RecNo, ProdCode, Weight, Moment AS DT, Actor AS Operator, Kind, Unit, "
        "Station, Reason FROM tblLedger WHERE Kind = ? OR Kind = ?) history");
    if (!condition.where.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition.where;
    statement += QStringLiteral(" ORDER BY DT, Seq");
    const QVariantList values = QVariantList{LedgerKindText(LedgerEntry::Kind::Delete),
                                             LedgerKindText(LedgerEntry::Kind::Reprint)} +
                                condition.values;
    LedgerHistory history;
    Result<std::vector<WeighingRow>> rows =
        ReadWeighingRows(db, statement, values, progress, [&history](const QSqlQuery& query) {
            history.notes.push_back(HistoryNote{kindOf(query.value(5).toString()),
                                                nullable(query.value(6)), nullable(query.value(7)),
                                                nullable(query.value(8))});
        });
    if (!rows)
        return rows.error();
    history.rows = std::move(rows.value());
    return history;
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

Result<LedgerEntry::Kind> RecordPrintedTicket(const QString& recNo, const QString& actor) {
    // A database that lacks the record of printed tickets gets it first, in
    // a schema change of its own.
    {
        const Connection connection = OpenConnection(ConnectionString());
        if (connection.isOpen())
            CreateTicketPrintTable(connection.database());
    }
    LedgerEntry::Kind kind = LedgerEntry::Kind::Print;
    const Result<> recorded = ChangeWithWeighing(
        recNo, [&](const QSqlDatabase& db, const std::optional<WeighingRow>& row) {
            // The record of printed tickets tells a reprint from a first print,
            // and takes this print in the same transaction as its entry.
            QString error;
            const int before = TicketPrintCount(db, recNo, &error);
            if (before < 0 || !RecordTicketPrint(db, recNo, Clock::now(), &error))
                return Result<>(
                    Failure(QStringLiteral("Catatan cetak tiket tidak dapat disimpan."), error));
            kind = before > 0 ? LedgerEntry::Kind::Reprint : LedgerEntry::Kind::Print;
            WeighingRow printed;
            printed.RecNo = recNo;
            LedgerEntry entry = LedgerEntryFor(kind, row ? *row : printed);
            entry.Actor = actor;
            if (const Result<LedgerEntry> appended = AppendLedgerEntry(db, entry); !appended)
                return Result<>(appended.error());
            return Result<>();
        });
    if (!recorded)
        return recorded.error();
    return kind;
}
