#include "ledger/LedgerRead.h"

#include "db/DatabaseError.h"

#include <QMessageAuthenticationCode>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

// The order here must match the Column enum below. Every read by index and the hashed field order
// depend on it.
const char* const LedgerColumnList = "Seq, Kind, RecNo, ProdCode, Weight, WeightShown, Unit, DT, "
                                     "Operator, Station, Source, Moment, Actor, Reason, Mac, Extra";

namespace {

// Each value is its column's index in LedgerColumnList. fastMessage walks ColRecNo through
// ColReason as a range, so adding or moving a column changes the hashed text.
enum Column {
    ColSeq,
    ColKind,
    ColRecNo,
    ColProdCode,
    ColWeight,
    ColWeightShown,
    ColUnit,
    ColDT,
    ColOperator,
    ColStation,
    ColSource,
    ColMoment,
    ColActor,
    ColReason,
    ColMac,
    ColExtra
};

// Keeps a NULL apart from an empty text: NULL becomes a null QString, and any other value becomes
// its text.
QString nullable(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

constexpr char HexDigits[] = "0123456789abcdef";

// Writes 2 * size lowercase hex characters with no terminator, so out must hold that many. For
// example, byte 0xA3 becomes 'a' then '3'.
void toHex(const unsigned char* bytes, int size, char* out) {
    for (int i = 0; i < size; ++i) {
        out[2 * i] = HexDigits[bytes[i] >> 4];
        out[2 * i + 1] = HexDigits[bytes[i] & 15];
    }
}

// The check of CheckLedgerSignature, on a Mac held as Latin-1 bytes or as text.
template <typename Mac>
SignatureCheck checkMessage(const LedgerKeys& keys, const char* message, size_t size, Mac mac,
                            bool withSignature, unsigned char* hashOut = nullptr) {
    // The Mac's length picks the scheme. At Ed25519MacHexSize, the first 64 hex characters are the
    // SHA-256 of the message and the rest is the signature. Any other length is taken as the hex
    // of an HMAC-SHA256.
    if (mac.size() == Ed25519MacHexSize) {
        unsigned char hash[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(message), size, hash);
        char hex[2 * SHA256_DIGEST_LENGTH];
        toHex(hash, SHA256_DIGEST_LENGTH, hex);
        // The hash is copied out before the comparison, so hashOut receives it even when the check
        // then fails.
        if (hashOut)
            std::memcpy(hashOut, hash, SHA256_DIGEST_LENGTH);
        // The comparison is against lowercase hex, so a stored hash in uppercase fails.
        if (mac.left(64) != QLatin1StringView(hex, sizeof hex))
            return SignatureCheck::Fails;
        // The scans pass false here: a matching hash alone counts as Holds, and signatures are
        // verified later, per entry or for the last one only.
        if (!withSignature)
            return SignatureCheck::Holds;
        // Without a public key, a matching hash cannot be taken further and is reported as
        // Unchecked, not Holds.
        if (keys.publicKey.isEmpty())
            return SignatureCheck::Unchecked;
        // The signature is over the raw 32-byte hash, not over the message or its hex.
        return Ed25519Verify(keys.publicKey,
                             QByteArray(reinterpret_cast<const char*>(hash), SHA256_DIGEST_LENGTH),
                             mac.mid(64).toString())
                   ? SignatureCheck::Holds
                   : SignatureCheck::Fails;
    }
    // Without an HMAC key, an entry of the keyed-hash scheme is Unchecked, whatever its Mac says.
    if (keys.hmac.isEmpty())
        return SignatureCheck::Unchecked;
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, keys.hmac);
    code.addData(message, qsizetype(size));
    return mac == QLatin1StringView(code.result().toHex()) ? SignatureCheck::Holds
                                                           : SignatureCheck::Fails;
}

// The check's view of an entry read whole.
CheckedEntry checkedFrom(const LedgerEntry& entry) {
    // Leaves signature unset for the caller to fill. The entry counts as Ed25519 by its Mac's
    // length alone, and a Moment that does not parse becomes NullMoment.
    CheckedEntry checked;
    checked.Seq = entry.Seq;
    checked.kind = entry.kind;
    checked.row.RecNo = entry.RecNo;
    checked.row.ProdCode = entry.ProdCode;
    checked.row.Operator = entry.Operator;
    ReadStoredWeight(entry.Weight, &checked.row);
    ReadStoredMomentText(entry.DT, &checked.row);
    checked.Extra = entry.Extra;
    checked.ed25519 = entry.Mac.size() == Ed25519MacHexSize;
    checked.scheme = LedgerSchemeOf(entry.Extra);
    checked.station = entry.Station;
    if (!ParseStoredMoment(entry.Moment, &checked.moment))
        checked.moment = WeighingRow::NullMoment;
    return checked;
}

// The key is a count of seconds, where key / SecondsPerDay is the Julian day. For example, a
// remainder of 45296 seconds gives 12:34:56 (45296 / 3600 = 12, 45296 / 60 % 60 = 34, 45296 % 60 =
// 56). A year outside 1 to 9999 gives a null text.
QString momentText(MomentKey key) {
    const QDate date = QDate::fromJulianDay(key / SecondsPerDay);
    const int seconds = int(key % SecondsPerDay);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    char text[] = "yyyy-MM-dd HH:mm:ss";
    // Writes the last count digits of value from right to left, zero-padded. For example, put(5,
    // 3, 2) writes "03" at positions 5 and 6.
    const auto put = [&text](int at, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    return QString::fromLatin1(text, 19);
}

// Each field is written as its UTF-8 byte count, a colon, then its bytes, in the order RecNo,
// ProdCode, weight, moment, Operator. For example, RecNo "17" gives "2:17" and an empty text gives
// "0:". A null field is the single byte 0x01, so "1:" followed by that byte, which keeps null
// apart from empty.
QByteArray rowText(const WeighingRow& row, const QString& moment) {
    QByteArray text;
    const QString weight = StoredWeightTextOf(row);
    for (const QString* field : {&row.RecNo, &row.ProdCode, &weight, &moment, &row.Operator}) {
        const QByteArray bytes = field->isNull() ? QByteArray("\x01") : field->toUtf8();
        text += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return text;
}

// --- SQLite, through the connection's handle -------------------------------

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    // Gives a handle only for the QSQLITE driver whose handle is typed "sqlite3*". On null, the
    // callers fall back to Qt SQL.
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Owns one prepared statement and finalizes it on destruction, so copying is deleted to avoid a
// double finalize. m_code holds the last prepare or step result, and failed() and failure() report
// from it.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* handle, const char* sql) : m_handle(handle) {
        m_code = sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return m_code == SQLITE_OK; }
    // A row to read; false at the end or on a failure (failed() tells).
    bool next() {
        m_code = sqlite3_step(m_statement);
        return m_code == SQLITE_ROW;
    }
    bool failed() const { return m_code != SQLITE_OK && m_code != SQLITE_DONE; }
    Error failure(const QSqlDatabase& db) const {
        return DatabaseFailure(QSqlError(QStringLiteral("Unable to fetch row"),
                                         QString::fromUtf8(sqlite3_errmsg(m_handle)),
                                         QSqlError::StatementError, QString::number(m_code)),
                               db);
    }

    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    // The view points into SQLite's buffer for the current row. It must not be kept past the next
    // step, and a NULL column gives an empty view.
    std::string_view bytes(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_statement, column)))
                    : std::string_view("", 0);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }

    // The value as Qt's SQLite driver gives it.
    QVariant value(int column) const {
        switch (type(column)) {
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                              sqlite3_column_bytes(m_statement, column));
        case SQLITE_INTEGER:
            return integer(column);
        case SQLITE_FLOAT:
            return real(column);
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QString(
                reinterpret_cast<const QChar*>(sqlite3_column_text16(m_statement, column)),
                sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
        }
    }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    int m_code = SQLITE_OK;
};

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A text that stands in a JSON string as it is: printable ASCII without
// quote or backslash.
bool isPlainJson(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// A column's value as text, as a read through Qt SQL gives it (null for NULL).
QString textValue(const SqliteStatement& statement, int column) {
    const int type = statement.type(column);
    if (type == SQLITE_NULL)
        return QString();
    if (type == SQLITE_TEXT) {
        const std::string_view bytes = statement.bytes(column);
        if (isAscii(bytes))
            return bytes.empty() ? QString(QLatin1StringView(""))
                                 : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    return statement.value(column).toString();
}

// A stored row's product or operator: a value that is there is never a null
// text, even an empty one.
QString presentText(const SqliteStatement& statement, int column, QString text) {
    // A NULL column keeps its null text, and a present one never does.
    if (text.isNull() && statement.type(column) != SQLITE_NULL)
        return QString(QLatin1StringView(""));
    return text;
}

// Texts that repeat from row to row (products, operators) share one copy.
class TextPool {
public:
    QString take(const SqliteStatement& statement, int column) {
        if (statement.type(column) != SQLITE_TEXT)
            return textValue(statement, column);
        const std::string_view bytes = statement.bytes(column);
        if (!isAscii(bytes))
            return textValue(statement, column);
        const auto found = m_texts.find(bytes);
        if (found != m_texts.end())
            return found->second;
        const QString text = textValue(statement, column);
        m_texts.emplace(std::string(bytes), text);
        return text;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
};

// A stored moment column read as readMoment reads it.
void readMoment(const SqliteStatement& statement, int column, WeighingRow* row) {
    const int type = statement.type(column);
    if (type == SQLITE_NULL)
        return;
    if (type == SQLITE_TEXT) {
        const std::string_view bytes = statement.bytes(column);
        if (bytes.size() == 19 && isAscii(bytes)) {
            QChar text[19];
            for (int i = 0; i < 19; ++i)
                text[i] = QLatin1Char(bytes[size_t(i)]);
            if (ParseStoredMoment(QStringView(text, 19), &row->Moment))
                return;
        }
    }
    ReadStoredMomentText(textValue(statement, column), row);
}

// A weight column read as readWeight reads it.
void readWeight(const SqliteStatement& statement, int column, WeighingRow* row) {
    // A float or integer is stored directly as a Number, with integers widened to double. Text or
    // a blob goes through ReadStoredWeight on the value Qt would give.
    switch (statement.type(column)) {
    case SQLITE_NULL:
        return;
    case SQLITE_FLOAT:
        row->Weight = statement.real(column);
        row->WeightIs = WeighingRow::WeightKind::Number;
        return;
    case SQLITE_INTEGER:
        row->Weight = double(statement.integer(column));
        row->WeightIs = WeighingRow::WeightKind::Number;
        return;
    default:
        ReadStoredWeight(statement.value(column), row);
    }
}

// An entry's stored Mac: as text, or as the bytes of a plain one.
struct MacRef {
    QString text;
    std::string_view bytes;
    QString toString() const {
        return text.isNull() ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : text;
    }
};

// Reads the ledger's rows and checks each one's hash against the one before.
// An entry whose stored texts are all plain ASCII is hashed from its bytes in
// the form LedgerEntry::canonical() writes; any other is read whole.
class SqliteLedgerScan {
public:
    // Only a reference to keys is kept, so keys must outlive the scan.
    explicit SqliteLedgerScan(const LedgerKeys& keys) : m_keys(keys) {}

    // Reads and checks the current row; hash receives the SHA-256 of an
    // Ed25519 entry's text, mac the entry's Mac.
    CheckedEntry read(const SqliteStatement& row, unsigned char* hash, MacRef* mac) {
        CheckedEntry entry;
        // Here, m_message is assigned, not appended to, so any half-built text left by a
        // fastMessage that gave up is dropped.
        if (!fastMessage(row)) {
            const LedgerEntry whole = wholeEntry(row);
            entry = checkedFrom(whole);
            m_message = whole.canonical().toStdString();
            m_message += '\n';
            m_message += m_previousMac;
            entry.signature = checkMessage(m_keys, m_message.data(), m_message.size(),
                                           QStringView(whole.Mac), false, hash);
            // This is stored as Latin-1 bytes, the form the next row's hashed text ends with.
            m_previousMac = whole.Mac.toLatin1().toStdString();
            *mac = MacRef{whole.Mac, {}};
            return entry;
        }
        // Unlike checkedFrom, the fast path reads only what the checks use. Product, operator,
        // weight and DT are read only for Save and Delete, Extra only for Begin, Restore and
        // Scheme, and Station only when station keys exist.
        entry.Seq = row.integer(ColSeq);
        entry.kind = m_kind;
        const std::string_view macBytes = row.bytes(ColMac);
        entry.signature = checkMessage(
            m_keys, m_message.data(), m_message.size(),
            QLatin1StringView(macBytes.data(), qsizetype(macBytes.size())), false, hash);
        entry.ed25519 = macBytes.size() == size_t(Ed25519MacHexSize);
        // This is copied now because macBytes points into the row, and the next step invalidates
        // it.
        m_previousMac.assign(macBytes);
        *mac = MacRef{QString(), macBytes};
        entry.row.RecNo = textValue(row, ColRecNo);
        if (entry.kind == LedgerEntry::Kind::Save || entry.kind == LedgerEntry::Kind::Delete) {
            entry.row.ProdCode = m_pool.take(row, ColProdCode);
            entry.row.Operator = m_pool.take(row, ColOperator);
            readWeight(row, ColWeight, &entry.row);
            readMoment(row, ColDT, &entry.row);
        }
        // Text is read from its bytes. Any other non-null type goes through its text value, and
        // NULL leaves the scheme at its default.
        if (row.type(ColExtra) == SQLITE_TEXT) {
            const std::string_view extra = row.bytes(ColExtra);
            entry.scheme =
                LedgerSchemeOfBytes(QByteArrayView(extra.data(), qsizetype(extra.size())));
        } else if (row.type(ColExtra) != SQLITE_NULL) {
            entry.scheme = LedgerSchemeOf(textValue(row, ColExtra));
        }
        if (entry.kind == LedgerEntry::Kind::Begin || entry.kind == LedgerEntry::Kind::Restore ||
            entry.kind == LedgerEntry::Kind::Scheme)
            entry.Extra = textValue(row, ColExtra);
        if (!m_keys.stationKeys.isEmpty())
            entry.station = textValue(row, ColStation);
        // Only a 19-byte text is parsed. Another length or type leaves the moment at
        // CheckedEntry's default, and a parse failure gives NullMoment.
        if (row.type(ColMoment) == SQLITE_TEXT) {
            const std::string_view moment = row.bytes(ColMoment);
            QChar text[19];
            if (moment.size() == 19) {
                for (int i = 0; i < 19; ++i)
                    text[i] = QLatin1Char(moment[size_t(i)]);
                if (!ParseStoredMoment(QStringView(text, 19), &entry.moment))
                    entry.moment = WeighingRow::NullMoment;
            }
        }
        return entry;
    }

private:
    // Every column goes through value(), so the result matches what scanQuery builds from Qt SQL.
    static LedgerEntry wholeEntry(const SqliteStatement& row) {
        std::array<QVariant, LedgerColumnCount> values;
        for (int i = 0; i < LedgerColumnCount; ++i)
            values[size_t(i)] = row.value(i);
        return LedgerEntryFromValues(values);
    }

    // Writes the text the entry's hash covers into m_message; false when a
    // value needs the whole read (not plain ASCII, or not of its usual type).
    bool fastMessage(const SqliteStatement& row) {
        if (row.type(ColSeq) != SQLITE_INTEGER || row.type(ColKind) != SQLITE_TEXT ||
            row.type(ColMac) != SQLITE_TEXT)
            return false;
        const std::string_view kind = row.bytes(ColKind);
        const std::string_view mac = row.bytes(ColMac);
        if (!isAscii(kind) || !isAscii(mac))
            return false;
        m_kind = LedgerKindOf(QLatin1StringView(kind.data(), qsizetype(kind.size())));
        m_message.clear();
        m_message += "[\"";
        m_message += std::to_string(row.integer(ColSeq));
        m_message += "\",\"";
        m_message += LedgerKindName(m_kind);
        m_message += '"';
        for (int column = ColRecNo; column <= ColReason; ++column) {
            m_message += ',';
            if (!appendField(row, column))
                return false;
        }
        if (row.type(ColExtra) != SQLITE_NULL) {
            m_message += ',';
            if (!appendField(row, ColExtra))
                return false;
        }
        m_message += "]\n";
        m_message += m_previousMac;
        return true;
    }

    // NULL becomes a bare null. The weight must be numeric and becomes a quoted number. Every
    // other column must be text; Extra goes through escaping, and the rest must be plain JSON, or
    // the whole read is used instead.
    bool appendField(const SqliteStatement& row, int column) {
        const int type = row.type(column);
        if (type == SQLITE_NULL) {
            m_message += "null";
            return true;
        }
        if (column == ColWeight) {
            // A number with every digit it holds, as canonical() writes it.
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
                return false;
            // Integers are widened so they print like a float. For example, 12.5 gives "12.5", and
            // 0.1 gives "0.10000000000000001" at 17 significant digits.
            const double weight =
                type == SQLITE_FLOAT ? row.real(column) : double(row.integer(column));
            m_message += '"';
            m_message += m_weights.text(weight);
            m_message += '"';
            return true;
        }
        if (type != SQLITE_TEXT)
            return false;
        const std::string_view text = row.bytes(column);
        if (column == ColExtra)
            return appendJsonText(text);
        if (!isPlainJson(text))
            return false;
        m_message += '"';
        m_message += text;
        m_message += '"';
        return true;
    }

    // A JSON object's text (further fields: every entry's names its scheme)
    // as a JSON string, as canonical() writes it: quotes and backslashes
    // escaped; false for any other character that would need escaping.
    bool appendJsonText(std::string_view text) {
        m_message += '"';
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7f)
                return false;
            if (c == '"' || c == '\\')
                m_message += '\\';
            m_message += c;
        }
        m_message += '"';
        return true;
    }

    // Weights repeat (a scale counts in divisions): the last texts made are
    // kept by the number's bits.
    class WeightTexts {
    public:
        const std::string& text(double weight) {
            quint64 bits = 0;
            std::memcpy(&bits, &weight, sizeof bits);
            // The shift keeps the top 12 of 64 bits, giving 0 to 4095, which must match the
            // table's size of 4096.
            Slot& slot = m_slots[(bits * 0x9E3779B97F4A7C15ull) >> 52];
            if (!slot.used || slot.bits != bits) {
                // The same 'g', 17 form as StoredWeightTextOf, so both give identical texts for a
                // weight.
                slot.text = QString::number(weight, 'g', 17).toStdString();
                slot.bits = bits;
                slot.used = true;
            }
            return slot.text;
        }

    private:
        struct Slot {
            quint64 bits = 0;
            bool used = false;
            std::string text;
        };
        std::vector<Slot> m_slots = std::vector<Slot>(4096);
    };

    const LedgerKeys& m_keys;
    WeightTexts m_weights;
    std::string m_message;
    std::string m_previousMac;
    LedgerEntry::Kind m_kind = LedgerEntry::Kind::Unknown;
    TextPool m_pool;
};

// The chain check depends on the ORDER BY Seq: each entry is hashed with the Mac of the row read
// just before it.
std::string selectEntries() {
    return std::string("SELECT ") + LedgerColumnList + " FROM tblLedger ORDER BY Seq";
}

// Hands each entry of the ledger to take, checked, with the SHA-256 of an
// Ed25519 entry's text (32 bytes) and its Mac.
using TakeRawEntry =
    std::function<void(CheckedEntry& entry, const unsigned char* hash, const MacRef& mac)>;

// Returns the number of entries handed to take. A step failure partway returns an error even
// though take has already seen the earlier rows.
Result<qint64> scanSqlite(sqlite3* handle, const QSqlDatabase& db, const LedgerKeys& keys,
                          const TakeRawEntry& take) {
    SqliteStatement statement(handle, selectEntries().c_str());
    if (!statement.prepared())
        return statement.failure(db);
    SqliteLedgerScan scan(keys);
    qint64 count = 0;
    unsigned char hash[SHA256_DIGEST_LENGTH] = {};
    MacRef mac;
    while (statement.next()) {
        CheckedEntry entry = scan.read(statement, hash, &mac);
        take(entry, hash, mac);
        ++count;
    }
    if (statement.failed())
        return statement.failure(db);
    return count;
}

// The same through Qt SQL (a server).
Result<qint64> scanQuery(const QSqlDatabase& db, const LedgerKeys& keys, const TakeRawEntry& take) {
    QSqlQuery query(db);
    // Forward-only, so the driver does not keep earlier rows. previousMac starts empty, so the
    // first entry's text ends with the newline alone.
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(selectEntries().c_str())))
        return DatabaseFailure(query.lastError(), db);
    qint64 count = 0;
    QByteArray previousMac;
    unsigned char hash[SHA256_DIGEST_LENGTH] = {};
    std::array<QVariant, LedgerColumnCount> values;
    while (query.next()) {
        for (int i = 0; i < LedgerColumnCount; ++i)
            values[size_t(i)] = query.value(i);
        const LedgerEntry whole = LedgerEntryFromValues(values);
        CheckedEntry entry = checkedFrom(whole);
        const QByteArray message = whole.canonical() + '\n' + previousMac;
        entry.signature = checkMessage(keys, message.constData(), size_t(message.size()),
                                       QStringView(whole.Mac), false, hash);
        previousMac = whole.Mac.toLatin1();
        take(entry, hash, MacRef{whole.Mac, {}});
        ++count;
    }
    if (query.lastError().isValid())
        return DatabaseFailure(query.lastError(), db);
    return count;
}

// SQLite connections take the direct path, and everything else goes through Qt SQL. Both hand take
// the same checks.
Result<qint64> scanLedger(const QSqlDatabase& db, const LedgerKeys& keys,
                          const TakeRawEntry& take) {
    if (sqlite3* handle = sqliteHandle(db))
        return scanSqlite(handle, db, keys, take);
    return scanQuery(db, keys, take);
}

// A Mac kept past its row without a copy of its text for every entry.
class KeptMac {
public:
    void set(const MacRef& mac) {
        m_text = mac.text;
        if (m_text.isNull())
            m_bytes.assign(mac.bytes);
    }
    QString toString() const { return MacRef{m_text, m_bytes}.toString(); }

private:
    QString m_text;
    std::string m_bytes;
};

} // namespace

// A weight that converts to a double is kept as a double, even when it was stored as text: a text
// "12.50" becomes 12.5. One that does not convert keeps its value, and NULL stays an empty
// QVariant.
LedgerEntry LedgerEntryFromValues(const std::array<QVariant, LedgerColumnCount>& values) {
    LedgerEntry entry;
    entry.Seq = values[ColSeq].toLongLong();
    entry.kind = LedgerKindOf(QStringView(values[ColKind].toString()));
    entry.RecNo = nullable(values[ColRecNo]);
    entry.ProdCode = nullable(values[ColProdCode]);
    const QVariant& weight = values[ColWeight];
    bool number = false;
    const double value = weight.toDouble(&number);
    entry.Weight = weight.isNull() ? QVariant() : number ? QVariant(value) : weight;
    entry.WeightShown = nullable(values[ColWeightShown]);
    entry.Unit = nullable(values[ColUnit]);
    entry.DT = nullable(values[ColDT]);
    entry.Operator = nullable(values[ColOperator]);
    entry.Station = nullable(values[ColStation]);
    entry.Source = nullable(values[ColSource]);
    entry.Moment = nullable(values[ColMoment]);
    entry.Actor = nullable(values[ColActor]);
    entry.Reason = nullable(values[ColReason]);
    entry.Mac = nullable(values[ColMac]);
    entry.Extra = nullable(values[ColExtra]);
    return entry;
}

SignatureCheck CheckLedgerMessage(const LedgerKeys& keys, const QByteArray& message,
                                  QStringView mac, bool withSignature) {
    // Checks with the signature step included when withSignature is true, and gives no hash out.
    return checkMessage(keys, message.constData(), size_t(message.size()), mac, withSignature);
}

// The scan's result for each entry is a hash check only, which given can replace entry by entry
// with results from CheckEverySignature. Only the last Ed25519 entry's signature is verified here,
// with the key of that entry's station. end also gets the first and last Macs and the entry count.
Result<LedgerReadEnd> ReadCheckedLedger(const QSqlDatabase& db, const LedgerKeys& keys,
                                        const TakeEntry& take,
                                        const std::vector<SignatureCheck>* given) {
    LedgerReadEnd end;
    // The last entry's Mac, and the last Ed25519 entry's with its hash.
    KeptMac lastMac;
    KeptMac lastSignedMac;
    QString lastSignedStation;
    bool lastSignedHeld = false;
    unsigned char lastHash[SHA256_DIGEST_LENGTH] = {};
    const Result<qint64> read = scanLedger(
        db, keys, [&](CheckedEntry& entry, const unsigned char* hash, const MacRef& mac) {
            const size_t index = size_t(end.entries++);
            if (index == 0)
                end.firstMac = mac.toString();
            lastMac.set(mac);
            if (entry.ed25519) {
                end.anyEd25519 = true;
                // This is reset by every Ed25519 entry, so only the last one decides
                // lastSignature.
                lastSignedHeld = entry.signature != SignatureCheck::Fails;
                std::memcpy(lastHash, hash, SHA256_DIGEST_LENGTH);
                lastSignedMac.set(mac);
                lastSignedStation = entry.station;
                // With no public key, an entry whose hash holds reports Unchecked, as
                // CheckEverySignature does.
                if (lastSignedHeld && keys.publicKey.isEmpty())
                    entry.signature = SignatureCheck::Unchecked;
            }
            // Entries past the end of given, such as ones written after it was made, keep the
            // scan's own result.
            if (given && index < given->size())
                entry.signature = (*given)[index];
            take(entry);
        });
    if (!read)
        return read.error();
    if (end.entries > 0)
        end.lastMac = lastMac.toString();
    // With no Ed25519 entry, lastSignature keeps its default and no verification runs.
    if (end.anyEd25519) {
        const QByteArray hash(reinterpret_cast<const char*>(lastHash), SHA256_DIGEST_LENGTH);
        end.lastSignature = !lastSignedHeld            ? SignatureCheck::Fails
                            : keys.publicKey.isEmpty() ? SignatureCheck::Unchecked
                            : Ed25519Verify(keys.publicKeyOf(lastSignedStation), hash,
                                            lastSignedMac.toString().mid(64))
                                ? SignatureCheck::Holds
                                : SignatureCheck::Fails;
    }
    return end;
}

// hardware_concurrency may return 0, so at least one worker is used.
int EverySignatureCores() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Returns one check per entry in Seq order, the same indexes ReadCheckedLedger uses for given.
// Entries of the keyed-hash scheme keep the scan's hash result.
Result<std::vector<SignatureCheck>> CheckEverySignature(const QSqlDatabase& db,
                                                        const LedgerKeys& keys) {
    // The signatures are checked in batches spread over the cores as the
    // reading goes on; an entry whose hash fails needs no signature check.
    struct Job {
        size_t index;
        QByteArray hash;
        QString signature;
        QByteArray key;
    };
    std::vector<SignatureCheck> checks;
    std::vector<Job> jobs;
    const auto runJobs = [&] {
        const auto workers = size_t(EverySignatureCores());
        // The jobs are split into ceiling-sized chunks. For example, 8192 jobs over 6 workers
        // gives chunk 1366, and the last worker covers 6830 to 8191. With 3 jobs over 8 workers,
        // chunk 1 starts only 3 threads, and with no jobs none start. Each thread writes only its
        // own indexes of checks, which is not resized until every thread is joined.
        const size_t chunk = (jobs.size() + workers - 1) / workers;
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers && w * chunk < jobs.size(); ++w) {
            threads.emplace_back([&, w] {
                const size_t end = std::min(jobs.size(), (w + 1) * chunk);
                for (size_t i = w * chunk; i < end; ++i)
                    checks[jobs[i].index] =
                        Ed25519Verify(jobs[i].key, jobs[i].hash, jobs[i].signature)
                            ? SignatureCheck::Holds
                            : SignatureCheck::Fails;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        jobs.clear();
    };
    // This caps how many hashes and signatures are held between verification runs.
    constexpr size_t Batch = 8192;
    const Result<qint64> read = scanLedger(
        db, keys, [&](CheckedEntry& entry, const unsigned char* hash, const MacRef& mac) {
            checks.push_back(entry.signature);
            // An entry whose hash already fails keeps Fails, and non-Ed25519 entries keep the hash
            // check.
            if (!entry.ed25519 || entry.signature == SignatureCheck::Fails)
                return;
            if (keys.publicKey.isEmpty()) {
                checks.back() = SignatureCheck::Unchecked;
                return;
            }
            jobs.push_back(
                Job{checks.size() - 1,
                    QByteArray(reinterpret_cast<const char*>(hash), SHA256_DIGEST_LENGTH),
                    mac.toString().mid(64), keys.publicKeyOf(entry.station)});
            if (jobs.size() == Batch)
                runJobs();
        });
    // On a read error, the queued jobs are dropped unrun and only the error is returned.
    if (!read)
        return read.error();
    // Runs the final batch of fewer than Batch jobs.
    runJobs();
    return checks;
}

Result<> ReadEveryWeighing(const QSqlDatabase& db, const TakeWeighing& take) {
    sqlite3* handle = sqliteHandle(db);
    // Other drivers get the full list from SelectAllWeighings before any row is handed on. SQLite
    // streams the rows in RecNo order.
    if (!handle) {
        const Result<std::vector<WeighingRow>> rows = SelectAllWeighings(db);
        if (!rows)
            return rows.error();
        for (const WeighingRow& row : *rows)
            take(row);
        return {};
    }
    SqliteStatement statement(handle, "SELECT RecNo, ProdCode, Weight, DT, Operator FROM "
                                      "tblTransactions ORDER BY RecNo");
    if (!statement.prepared())
        return statement.failure(db);
    TextPool pool;
    while (statement.next()) {
        WeighingRow row;
        row.RecNo = textValue(statement, 0);
        // presentText keeps a stored empty product or operator from reading as a null text.
        row.ProdCode = presentText(statement, 1, pool.take(statement, 1));
        readWeight(statement, 2, &row);
        readMoment(statement, 3, &row);
        row.Operator = presentText(statement, 4, pool.take(statement, 4));
        take(row);
    }
    if (statement.failed())
        return statement.failure(db);
    return {};
}

namespace {

// Whether a moment is a real time key, not the NullMoment or OddMoment markers.
bool isKey(MomentKey moment) {
    return moment != WeighingRow::NullMoment && moment != WeighingRow::OddMoment;
}

} // namespace

bool SameStoredMoment(const WeighingRow& a, const WeighingRow& b) {
    // Two real keys are compared by value. Otherwise the stored texts are compared, so two nulls
    // match and odd moments match by their OddDT text.
    if (isKey(a.Moment) && isKey(b.Moment))
        return a.Moment == b.Moment;
    return StoredMomentTextOf(a) == StoredMomentTextOf(b);
}

bool SameStoredWeight(const WeighingRow& a, const WeighingRow& b) {
    using Kind = WeighingRow::WeightKind;
    // Null matches only null. Two numbers compare by value, and a number against text compares by
    // text: Number 12.5 and Text "12.5" both give "12.5" and match.
    if (a.WeightIs == Kind::Null || b.WeightIs == Kind::Null)
        return a.WeightIs == b.WeightIs;
    if (a.WeightIs == Kind::Number && b.WeightIs == Kind::Number)
        return a.Weight == b.Weight;
    return StoredWeightTextOf(a) == StoredWeightTextOf(b);
}

// Gives the text as stored: null for NullMoment, the kept OddDT for an odd moment, and the key
// rendered otherwise.
QString StoredMomentTextOf(const WeighingRow& row) {
    if (row.Moment == WeighingRow::NullMoment)
        return QString();
    if (row.Moment == WeighingRow::OddMoment)
        return row.OddDT;
    return momentText(row.Moment);
}

QString StoredWeightTextOf(const WeighingRow& row) {
    switch (row.WeightIs) {
    case WeighingRow::WeightKind::Null:
        return QString();
    case WeighingRow::WeightKind::Number:
        return QString::number(row.Weight, 'g', 17);
    case WeighingRow::WeightKind::Text:
        return row.OddWeight;
    }
    return QString();
}

// The row's text with its moment in stored form, through rowText's length-prefixed fields.
QByteArray RecordedRowText(const WeighingRow& row) {
    return rowText(row, StoredMomentTextOf(row));
}

QByteArray BeginRowTexts::text(const WeighingRow& row) {
    // A null or odd moment has no day to test and uses its stored text.
    if (!isKey(row.Moment))
        return rowText(row, StoredMomentTextOf(row));
    // A day whose local offset is the same from the noon before to the noon
    // after has every wall-clock time of it, and its text is written directly;
    // on a day of a change, a time that local time skips may read otherwise
    // through local time, so it goes the way LedgerEntryFor went.
    const qint64 day = row.Moment / SecondsPerDay;
    // Each Julian day's test runs once per BeginRowTexts, and its answer is cached in m_plainDays.
    // The offsets come from QDateTime in local time.
    auto plain = m_plainDays.constFind(day);
    if (plain == m_plainDays.constEnd()) {
        const QDate date = QDate::fromJulianDay(day);
        const QTime noon(12, 0);
        plain = m_plainDays.insert(day, QDateTime(date.addDays(-1), noon).offsetFromUtc() ==
                                            QDateTime(date.addDays(1), noon).offsetFromUtc());
    }
    return rowText(row, *plain ? momentText(row.Moment) : StoredMomentText(row.Moment));
}
