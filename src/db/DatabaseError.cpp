/*
 * Sorts SQLite and PostgreSQL errors reported through Qt SQL into a few kinds, using the native
 * code (SQLite's numeric result code or a five-character SQLSTATE) and, when no code arrives, the
 * engine's English text; every Is*Error predicate and DatabaseFailure go through kindOf.
 * DatabaseFailure turns a kind into a sentence for the user in the program's language. For a
 * SQLite file it first checks the free disk space and which of the folder, file, -wal and -shm
 * cannot be written. WriteTransaction begins a write transaction, retrying the SQLite lock in
 * short tries while the caller's work runs, and narrows the server's lock_timeout to the time
 * left. It tells the ledger context's transactionEnded hook of every end, and its destructor rolls
 * back whatever was not committed.
 */
#include "db/DatabaseError.h"

#include "db/DataSource.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>

#include <initializer_list>

namespace {

// The file's own classification: only Busy and Constraint are carried onto Error::Kind; every kind
// picks the sentence shown.
enum class Kind {
    Busy,
    Full,
    ReadOnly,
    NotADatabase,
    CannotOpen,
    Constraint,
    MissingTable,
    NoServer,
    BadLogin,
    NotAllowed,
    NoSuchDatabase,
    ConnectionLost,
    Other
};

// Case-insensitive substring test: true at the first phrase found, false when none matches.
bool mentionsAny(const QString& text, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// libpq reports a failed log-on and a lost connection in words only (no
// SQLSTATE reaches the driver then). These are its English texts.
Kind serverConnectionKind(const QString& text) {
    // Order matters: "does not exist" is said both of a missing role and of a missing database, so
    // the role is tested first, and the database test needs the `database "` words.
    if (mentionsAny(text, {"password authentication failed", "no password supplied",
                           "authentication failed for user", "password is required"}) ||
        (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist"))))
        return Kind::BadLogin;
    if (mentionsAny(text, {"no pg_hba.conf entry", "pg_hba.conf rejects"}))
        return Kind::NotAllowed;
    if (mentionsAny(text, {"does not exist"}) && text.contains(QLatin1String("database \"")))
        return Kind::NoSuchDatabase;
    // Tested before the NoServer words, so a text that matches both lists counts as a lost
    // connection.
    if (mentionsAny(text, {"server closed the connection", "terminating connection",
                           "no connection to the server", "connection to server was lost",
                           "could not receive data from server", "could not send data to server",
                           "SSL SYSCALL error"}))
        return Kind::ConnectionLost;
    if (mentionsAny(text,
                    {"could not connect to server", "connection refused",
                     "the database system is shutting down", "the database system is starting up",
                     "the database system is in recovery mode", "could not translate host name",
                     "timeout expired", "no route to host", "network is unreachable",
                     "is the server running", "connection to server at",
                     "connection to server on socket"}))
        return Kind::NoServer;
    return Kind::Other;
}

// SQLite reports its (extended) result code as a number; PostgreSQL reports a
// five-character SQLSTATE.
Kind kindOf(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    // The text is read only for a QPSQL error or one without a code, since libpq then sends no
    // SQLSTATE; a SQLite error that has a code skips it.
    if (error.driverText().startsWith(QLatin1String("QPSQL")) || code.isEmpty()) {
        const Kind server = serverConnectionKind(text);
        if (server != Kind::Other)
            return server;
    }
    // A code of five characters not starting with '-' is read as a SQLSTATE; exact codes are
    // tested before the class prefixes "57P", "23" and "08".
    if (code.size() == 5 && !code.startsWith(QLatin1Char('-'))) {
        if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
            return Kind::BadLogin;
        if (code == QLatin1String("3D000"))
            return Kind::NoSuchDatabase;
        if (code.startsWith(QLatin1String("57P")))
            return Kind::ConnectionLost;
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01") ||
            code == QLatin1String("40001"))
            return Kind::Busy;
        if (code == QLatin1String("53100"))
            return Kind::Full;
        if (code == QLatin1String("25006"))
            return Kind::ReadOnly;
        if (code.startsWith(QLatin1String("23")))
            return Kind::Constraint;
        if (code == QLatin1String("42P01") || code == QLatin1String("42703"))
            return Kind::MissingTable;
        if (code.startsWith(QLatin1String("08")))
            return Kind::ConnectionLost;
        return Kind::Other;
    }
    bool ok = false;
    // Only the low byte is kept, where an extended SQLite code holds its primary code: 2067 & 0xff
    // = 19, so Constraint. A code that is no number leaves ok false and falls to the text tests.
    const int primary = code.toInt(&ok) & 0xff;
    if (ok) {
        switch (primary) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Kind::Busy;
        case 13: // SQLITE_FULL
            return Kind::Full;
        case 8: // SQLITE_READONLY
            return Kind::ReadOnly;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return Kind::NotADatabase;
        case 10: // SQLITE_IOERR
        case 14: // SQLITE_CANTOPEN
            return Kind::CannotOpen;
        case 19: // SQLITE_CONSTRAINT
            return Kind::Constraint;
        default:
            break;
        }
    }
    // Reached for a code that is no number or a primary code the switch does not name.
    if (text.contains(QLatin1String("no such table")) ||
        text.contains(QLatin1String("no such column")))
        return Kind::MissingTable;
    if (text.contains(QLatin1String("database is locked")))
        return Kind::Busy;
    return Kind::Other;
}

} // namespace

bool IsLockError(const QSqlError& error) {
    return kindOf(error) == Kind::Busy;
}

bool IsReadOnlyError(const QSqlError& error) {
    return kindOf(error) == Kind::ReadOnly;
}

bool IsConstraintError(const QSqlError& error) {
    return kindOf(error) == Kind::Constraint;
}

bool IsMissingTableError(const QSqlError& error) {
    return kindOf(error) == Kind::MissingTable;
}

bool IsConnectionLostError(const QSqlError& error) {
    return kindOf(error) == Kind::ConnectionLost;
}

namespace {

// Less room than this and a save cannot be sure to fit (its WAL frames and
// the index beside them).
constexpr qint64 NearlyFullBytes = 256 * 1024;

// readOnlyPlace is used only for ReadOnly; without it the sentence names no place.
QString sentenceFor(Kind kind, const QString& readOnlyPlace) {
    switch (kind) {
    case Kind::Busy:
        return QStringLiteral("Database sedang dipakai (terkunci) oleh program atau stasiun lain. "
                              "Tunggu sebentar lalu coba lagi.");
    case Kind::Full:
        return QStringLiteral("Disk tempat database penuh. Kosongkan ruang disk lalu coba lagi.");
    case Kind::ReadOnly:
        if (!readOnlyPlace.isEmpty())
            return QStringLiteral("Database tidak dapat ditulis: %1 hanya dapat dibaca oleh "
                                  "program. Beri hak tulis pada %1, lalu coba lagi.")
                .arg(readOnlyPlace);
        return QStringLiteral("Database tidak dapat ditulis. Periksa hak tulis berkas database "
                              "dan foldernya.");
    case Kind::NotADatabase:
        return QStringLiteral("Berkas database rusak atau bukan database Brevan. Pulihkan "
                              "database dari cadangan.");
    case Kind::CannotOpen:
        return QStringLiteral("Database tidak dapat dibuka atau dibaca. Periksa apakah berkas "
                              "database (atau server database) ada dan dapat diakses.");
    case Kind::Constraint:
        return QStringLiteral("Database menolak data ini karena melanggar aturan tabel "
                              "(misalnya nomor tiket yang sudah ada).");
    case Kind::MissingTable:
        return QStringLiteral("Database tidak memiliki tabel atau kolom yang diperlukan. Pakai "
                              "database Brevan yang lengkap.");
    case Kind::NoServer:
        return QStringLiteral("Server database tidak dapat dihubungi. Periksa apakah server "
                              "database menyala dan jaringannya tersambung, serta Host dan Port "
                              "di bagian [Database] Setting.dat.");
    case Kind::BadLogin:
        return QStringLiteral("Server database menolak nama pengguna atau kata sandi. Periksa "
                              "User di bagian [Database] Setting.dat dan kata sandi di berkas "
                              "dbpassword di folder program (atau di ~/.pgpass), lalu mulai "
                              "ulang program.");
    case Kind::NotAllowed:
        return QStringLiteral("Server database tidak mengizinkan stasiun ini masuk. Minta "
                              "pengelola server menambahkan stasiun ini di pg_hba.conf.");
    case Kind::NoSuchDatabase:
        return QStringLiteral("Database yang disebut Name di bagian [Database] Setting.dat tidak "
                              "ada di server. Buat database itu di server atau perbaiki Name, "
                              "lalu mulai ulang program.");
    case Kind::ConnectionLost:
        return QStringLiteral("Hubungan ke server database terputus. Periksa jaringan dan server "
                              "database, lalu coba lagi.");
    case Kind::Other:
        break;
    }
    return QStringLiteral("Perintah database gagal.");
}

} // namespace

// Empty for a connection that is not SQLite. A "file:" URI name gives its local path, so
// "file:/data/x.db?mode=ro" gives "/data/x.db" without the query.
QString SqliteFileOf(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QSQLITE"))
        return QString();
    const QString name = db.databaseName();
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    return QUrl(name).toLocalFile();
}

// Names the folder, then each of the file, -wal and -shm that exists but cannot be written, joined
// with " dan ". Parts that are not there are skipped, and the result is empty when all can be
// written.
QString ReadOnlyPlace(const QString& databasePath) {
    if (databasePath.isEmpty())
        return QString();
    const QFileInfo file(databasePath);
    QStringList places;
    const QFileInfo folder(file.absolutePath());
    if (folder.exists() && !folder.isWritable())
        places << QStringLiteral("folder ") + QDir::toNativeSeparators(folder.absoluteFilePath());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QFileInfo part(file.absoluteFilePath() + QLatin1String(suffix));
        if (part.exists() && !part.isWritable())
            places << QStringLiteral("berkas ") + QDir::toNativeSeparators(part.absoluteFilePath());
    }
    return places.join(QStringLiteral(" dan "));
}

// False when the volume cannot be read or reports a negative size, so an unknown disk is never
// called full.
bool DiskNearlyFull(const QString& databasePath) {
    const QStorageInfo disk(QFileInfo(databasePath).absolutePath());
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() >= 0 &&
           disk.bytesAvailable() < NearlyFullBytes;
}

// With an invalid db the file checks are skipped and the kind stays as kindOf found it.
Error DatabaseFailure(const QSqlError& error, const QSqlDatabase& db) {
    Kind kind = kindOf(error);
    QString readOnlyPlace;
    const QString file = db.isValid() ? SqliteFileOf(db) : QString();
    if (!file.isEmpty()) {
        // The engine reports a full disk as a failed write or an index that
        // cannot grow as often as by its own code.
        if ((kind == Kind::CannotOpen || kind == Kind::Other || kind == Kind::ReadOnly) &&
            DiskNearlyFull(file))
            kind = Kind::Full;
        else if (kind == Kind::ReadOnly || kind == Kind::CannotOpen)
            readOnlyPlace = ReadOnlyPlace(file);
        // A file that failed to open because a place cannot be written is told as read-only,
        // naming those places.
        if (kind == Kind::CannotOpen && !readOnlyPlace.isEmpty())
            kind = Kind::ReadOnly;
    }
    // The engine's words go into the detail, or the driver's when the engine gave none.
    QString detail = error.databaseText().trimmed();
    if (detail.isEmpty())
        detail = error.driverText().trimmed();
    Error failure = Failure(sentenceFor(kind, readOnlyPlace), detail);
    if (kind == Kind::Busy)
        failure.kind = Error::Kind::Busy;
    else if (kind == Kind::Constraint)
        failure.kind = Error::Kind::Refused;
    return failure;
}

QString DatabaseErrorText(const QSqlError& error) {
    return DatabaseFailure(error).message();
}

// The hook is copied under the context's mutex and called after the lock is let go, so the hook
// runs without it held.
void TransactionEnded(const QSqlDatabase& db, bool committed) {
    const std::shared_ptr<LedgerContext> context = LedgerContextOf(db);
    TransactionEndHook hook;
    {
        QMutexLocker lock(&context->mutex);
        hook = context->transactionEnded;
    }
    if (hook)
        hook(db, committed);
}

// The deadline starts at the connection's own busy timeout from now, and m_budgetSet records the
// wait in force.
WriteTransaction::WriteTransaction(QSqlDatabase db, const std::function<void()>& whileWaiting)
    : m_db(std::move(db)), m_budgetSet(BusyTimeoutOf(m_db)), m_deadline(m_budgetSet) {
    m_server = m_db.driverName() != QLatin1String("QSQLITE");
    // Nothing of an earlier transaction on this connection waits for a head.
    TransactionEnded(m_db, false);
    // On a server, or with no work to run while waiting, one BEGIN waits by the connection's own
    // timeout.
    if (m_server || !whileWaiting) {
        m_active = run(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    // The write lock is the only wait of a SQLite transaction: asked for in
    // short tries until the deadline, with the caller's work in between.
    constexpr int TryMs = 20;
    QSqlQuery setting(m_db);
    // With a 20 ms busy timeout each try returns quickly. The loop ends on success, on an error
    // other than a lock, or at the deadline: a 5000 ms budget allows about 250 tries plus the
    // caller's work.
    setting.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(TryMs));
    for (;;) {
        m_active = run(QStringLiteral("BEGIN IMMEDIATE"));
        if (m_active || !IsLockError(m_error) || m_deadline.hasExpired())
            break;
        whileWaiting();
    }
    // Puts back the connection's own busy timeout, so later statements wait as before.
    setting.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeoutOf(m_db)));
}

// Only a server transaction that is active is touched; for a SQLite one the lock was already taken
// in the constructor.
Result<> WriteTransaction::waitBudget() {
    if (!m_server || !m_active)
        return {};
    // At least a millisecond: 0 would mean waiting for ever.
    const qint64 left = qMax<qint64>(1, m_deadline.remainingTime());
    // The wait in force already ends within a tenth of a second of the
    // deadline: no round trip to shorten it.
    if (left >= m_budgetSet - BudgetSlackMs)
        return {};
    // For example, with 5000 ms set and 3000 ms left, lock_timeout becomes 3000 for this
    // transaction alone (the true makes the setting local) and m_budgetSet follows, so the next
    // call compares against 3000.
    QSqlQuery query(m_db);
    // A number of the program's own, so written into the statement: one
    // round trip rather than a prepared statement's three.
    if (query.exec(QStringLiteral("SELECT set_config('lock_timeout', '%1', true)").arg(left))) {
        m_budgetSet = left;
        return {};
    }
    return DatabaseFailure(query.lastError(), m_db);
}

WriteTransaction::~WriteTransaction() {
    rollback();
}

// The error is kept in m_error for the caller, whose lock test in the constructor reads it.
bool WriteTransaction::run(const QString& statement) {
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    m_error = query.lastError();
    return false;
}

// A failed COMMIT is rolled back before false is returned, and the hook hears committed=true only
// after COMMIT succeeded.
bool WriteTransaction::commit() {
    if (!m_active)
        return false;
    if (!run(QStringLiteral("COMMIT"))) {
        rollback();
        return false;
    }
    m_active = false;
    TransactionEnded(m_db, true);
    return true;
}

void WriteTransaction::rollback() {
    if (!m_active)
        return;
    // Cleared and told before ROLLBACK runs, so the hook hears of the end once, even when ROLLBACK
    // fails or the connection is closed.
    m_active = false;
    TransactionEnded(m_db, false);
    if (!m_db.isOpen())
        return; // a lost connection took the transaction with it
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}
