#include "db/Connection.h"

#include "db/DatabaseError.h"
#include "db/ServerSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <memory>
#include <unordered_map>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

std::atomic<quint64> connectionCounter{0};

// The prepared statements of the connections that keep theirs, by connection
// name, then by text.
using Statements = std::unordered_map<QString, std::unique_ptr<QSqlQuery>>;
QMutex g_statementsMutex;
std::unordered_map<QString, Statements> g_statements;

// A SQLite URI that opens the file read-write but never creates it: a database
// that disappeared is reported, not silently replaced by an empty one.
QString sqliteUri(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

// A SQLite URI that opens the file only to read it and tells the engine that
// nothing changes it: no lock, no -shm, nothing written, also where the folder
// or the medium is read-only.
QString sqliteImmutableUri(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=ro&immutable=1");
}

// The files beside a database that hold committed or unfinished changes.
const char* const JournalSuffixes[] = {"-wal", "-journal"};

// Size and time of change of the database and its journals, to see whether
// they changed while being copied.
QStringList fileStates(const QString& path) {
    QStringList states;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const QFileInfo info(path + QLatin1String(suffix));
        states << (info.exists() ? QStringLiteral("%1@%2")
                                       .arg(info.size())
                                       .arg(info.lastModified().toMSecsSinceEpoch())
                                 : QString());
    }
    return states;
}

// Copies the database at path with its journal files into folder under the
// same names; the copy is tried again while a station changes the files
// during it. The copy's path, or an empty text with the reason.
QString copyWithJournals(const QString& path, const QString& folder, QString* error) {
    const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QStringList before = fileStates(path);
        bool copied = true;
        for (const char* suffix : {"", "-wal", "-journal"}) {
            const QString from = path + QLatin1String(suffix);
            const QString to = copy + QLatin1String(suffix);
            QFile::remove(to);
            if (!QFileInfo::exists(from))
                continue;
            QFile source(from);
            if (!source.copy(to)) {
                *error = QStringLiteral("%1 tidak dapat disalin untuk diperiksa (%2).")
                             .arg(QDir::toNativeSeparators(from), source.errorString());
                copied = false;
                break;
            }
            // The copy is the engine's to write (a read-only source gives a
            // read-only copy).
            QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        if (!copied)
            return {};
        if (fileStates(path) == before)
            return copy;
        QThread::msleep(200);
    }
    *error = QStringLiteral("database %1 terus berubah selama disalin untuk diperiksa; coba lagi "
                            "saat stasiun tidak menyimpan.")
                 .arg(QDir::toNativeSeparators(path));
    return {};
}

// SQLite makes a database's -wal and -shm files with the database file's
// permissions, so a run while the database could only be read leaves them
// read-only, and they would keep refusing every save after the database is
// mended. Once the database can be written, such a file gets the database's
// permissions back (possible only for its owner; otherwise a refused save
// names it).
void mendLeftBehindFiles(const QString& path) {
    const QFileInfo database(path);
    if (!database.isWritable())
        return;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString part = path + QLatin1String(suffix);
        const QFileInfo info(part);
        if (info.exists() && !info.isWritable())
            QFile::setPermissions(part, database.permissions());
    }
}

} // namespace

Connection::Connection(Connection&& other) noexcept
    : m_name(std::exchange(other.m_name, QString())),
      m_error(std::exchange(other.m_error, Error())),
      m_failed(std::exchange(other.m_failed, false)),
      m_reused(std::exchange(other.m_reused, false)),
      m_discard(std::exchange(other.m_discard, false)),
      m_giveBack(std::exchange(other.m_giveBack, nullptr)),
      m_copy(std::exchange(other.m_copy, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        release();
        m_name = std::exchange(other.m_name, QString());
        m_error = std::exchange(other.m_error, Error());
        m_failed = std::exchange(other.m_failed, false);
        m_reused = std::exchange(other.m_reused, false);
        m_discard = std::exchange(other.m_discard, false);
        m_giveBack = std::exchange(other.m_giveBack, nullptr);
        m_copy = std::exchange(other.m_copy, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    release();
}

void Connection::release() {
    if (m_name.isEmpty())
        return;
    if (m_giveBack) {
        m_name.clear();
        std::exchange(m_giveBack, nullptr)(m_discard);
        return;
    }
    CloseConnection(m_name);
    m_name.clear();
    m_copy.reset();
}

bool Connection::isOpen() const {
    return !m_name.isEmpty() && !m_failed && QSqlDatabase::database(m_name, false).isOpen();
}

Error Connection::failure() const {
    if (m_failed)
        return m_error;
    if (m_name.isEmpty())
        return Failure(QStringLiteral("Koneksi database belum dibuka."));
    return Error();
}

QSqlDatabase Connection::database() const {
    return m_name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_name, false);
}

QString Connection::detach() {
    m_copy.reset();
    m_giveBack = nullptr;
    return std::exchange(m_name, QString());
}

Connection Connection::failed(const Error& error) {
    Connection connection;
    connection.m_error = error;
    connection.m_failed = true;
    return connection;
}

Connection Connection::lent(const QString& name, bool reused,
                            std::function<void(bool discard)> giveBack) {
    Connection connection;
    connection.m_name = name;
    connection.m_reused = reused;
    connection.m_giveBack = std::move(giveBack);
    return connection;
}

Connection Connection::open(const ConnectionTarget& target, OpenMode mode) {
    Connection connection;
    auto fail = [&connection](const Error& error) {
        connection.m_error = error;
        connection.m_failed = true;
        return std::move(connection);
    };
    const DataSourceInfo& info = target.source;
    if (!QSqlDatabase::isDriverAvailable(info.driver))
        return fail(Failure(QStringLiteral("Driver database %1 tidak terpasang. Pasang paket "
                                           "driver Qt SQL itu lalu mulai ulang program.")
                                .arg(info.driver)));
    const bool sqlite = info.driver == SqliteDriverName;
    if (const std::optional<Error> missing = MissingDatabaseFile(info))
        return fail(*missing);

    connection.m_name = QStringLiteral("brevan-%1").arg(++connectionCounter);
    QSqlDatabase db = QSqlDatabase::addDatabase(info.driver, connection.m_name);
    if (target.ledger)
        AttachLedgerContext(db, target.ledger);
    if (sqlite && mode == OpenMode::ReadOnly) {
        bool journal = false;
        for (const char* suffix : JournalSuffixes)
            journal = journal || QFileInfo::exists(info.database + QLatin1String(suffix));
        if (journal) {
            connection.m_copy = std::make_shared<QTemporaryDir>();
            if (!connection.m_copy->isValid())
                return fail(Failure(QStringLiteral("Folder sementara untuk salinan database "
                                                   "tidak dapat dibuat (%1).")
                                        .arg(connection.m_copy->errorString())));
            QString error;
            const QString copy = copyWithJournals(info.database, connection.m_copy->path(), &error);
            if (copy.isEmpty())
                return fail(Failure(error));
            db.setDatabaseName(sqliteUri(copy));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        } else {
            db.setDatabaseName(sqliteImmutableUri(info.database));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        }
    } else if (sqlite) {
        mendLeftBehindFiles(info.database);
        db.setDatabaseName(sqliteUri(info.database));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(target.busyTimeout));
    } else {
        db.setDatabaseName(info.database);
        db.setHostName(info.host);
        if (info.port > 0)
            db.setPort(info.port);
        db.setUserName(info.user);
        // Without a password libpq looks in PGPASSFILE or ~/.pgpass.
        if (!target.password.isEmpty())
            db.setPassword(target.password);
        // A server or network that goes silent mid-operation is noticed within
        // about half a minute instead of holding the window for many minutes.
        QStringList options{
            QStringLiteral("connect_timeout=%1").arg(ServerConnectTimeout),
            QStringLiteral("application_name=Brevan"), QStringLiteral("keepalives_idle=10"),
            QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3"),
            // A row another station holds locked is waited for as long as a
            // locked SQLite file would be, then the operation fails and says so.
            QStringLiteral("options='-c lock_timeout=%1'").arg(target.busyTimeout)};
        if (!info.sslMode.isEmpty())
            options << QStringLiteral("sslmode=") + info.sslMode;
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    const QString cannotOpen =
        sqlite ? QStringLiteral("Database tidak dapat dibuka. ")
               : QStringLiteral("Database %1 tidak dapat dibuka. ").arg(info.serverText());
    if (!db.open())
        return fail(DatabaseFailure(db.lastError(), db).prefixed(cannotOpen));
    if (sqlite && mode == OpenMode::Durable) {
        // Durable commits: a save that was reported done survives a power cut.
        // The journal mode is only asked for when the file is in another one;
        // a file that can only be read keeps its mode and is still read.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode")) || !pragma.next())
            return fail(DatabaseFailure(pragma.lastError(), db).prefixed(cannotOpen));
        const bool wal =
            pragma.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        pragma.finish();
        if (!wal && !pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
            !IsReadOnlyError(pragma.lastError()))
            return fail(DatabaseFailure(pragma.lastError(), db).prefixed(cannotOpen));
        pragma.finish();
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            return fail(DatabaseFailure(pragma.lastError(), db).prefixed(cannotOpen));
    }
    return connection;
}

std::optional<Error> MissingDatabaseFile(const DataSourceInfo& info) {
    if (info.isServer() || QFileInfo(info.database).isFile())
        return std::nullopt;
    return Failure(QStringLiteral("Berkas database %1 tidak ditemukan. Kembalikan berkas itu "
                                  "(misalnya dari cadangan) atau mulai ulang program agar "
                                  "database baru yang kosong dibuat.")
                       .arg(QDir::toNativeSeparators(info.database)));
}

int BusyTimeoutOf(const QSqlDatabase& db) {
    const QString options = db.connectOptions();
    for (const char* key : {"QSQLITE_BUSY_TIMEOUT=", "lock_timeout="}) {
        const int at = options.indexOf(QLatin1String(key));
        if (at < 0)
            continue;
        const int from = at + int(qstrlen(key));
        int to = from;
        while (to < options.size() && options.at(to).isDigit())
            ++to;
        bool ok = false;
        const int value = options.mid(from, to - from).toInt(&ok);
        if (ok)
            return value;
    }
    return DefaultBusyTimeout;
}

bool ConnectionAlive(const QSqlDatabase& db) {
    if (!db.isOpen())
        return false;
#ifdef Q_OS_UNIX
    if (db.driverName() != ServerDriverName)
        return true;
    PGconn* server = ServerSessionOf(db);
    if (!server || PQstatus(server) != CONNECTION_OK)
        return false;
    // An idle session has nothing to read unless the server ended it (its
    // last message, then the end of the stream) or sent a notice.
    pollfd watch{PQsocket(server), POLLIN, 0};
    if (::poll(&watch, 1, 0) > 0 && (!PQconsumeInput(server) || PQstatus(server) != CONNECTION_OK))
        return false;
#endif
    return true;
}

void CloseConnection(const QString& name) {
    {
        // The kept statements go before their connection.
        Statements gone;
        QMutexLocker lock(&g_statementsMutex);
        if (const auto kept = g_statements.find(name); kept != g_statements.end()) {
            gone = std::move(kept->second);
            g_statements.erase(kept);
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ForgetPreparedOn(ServerSessionOf(db));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

PreparedQuery::PreparedQuery(const QSqlDatabase& db, const QString& sql) : m_own(db) {
    {
        QMutexLocker lock(&g_statementsMutex);
        const auto kept = g_statements.find(db.connectionName());
        if (kept != g_statements.end()) {
            Statements& statements = kept->second;
            if (const auto found = statements.find(sql); found != statements.end()) {
                m_query = found->second.get();
                m_prepared = true;
                return;
            }
            auto statement = std::make_unique<QSqlQuery>(db);
            if (statement->prepare(sql)) {
                m_query = statements.emplace(sql, std::move(statement)).first->second.get();
                m_prepared = true;
                return;
            }
            // Not prepared again: on a server the failure ended the
            // transaction, and a second try would only report that.
            m_own = std::move(*statement);
            return;
        }
    }
    m_prepared = m_own.prepare(sql);
}

bool PreparedQuery::exec(const QVariantList& values) {
    if (!m_prepared)
        return false;
    for (const QVariant& value : values)
        m_query->addBindValue(value);
    return m_query->exec();
}

PreparedQuery::~PreparedQuery() {
    if (m_query != &m_own)
        m_query->finish();
}

void KeepStatementsOf(const QString& connectionName) {
    QMutexLocker lock(&g_statementsMutex);
    g_statements.try_emplace(connectionName);
}
