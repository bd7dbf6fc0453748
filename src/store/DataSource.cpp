#include "store/DataSource.h"

#include "store/DatabaseError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>

namespace {

// The documented database password; a station may override it.
const QString DefaultDatabasePassword = QStringLiteral("MorqetilZTX5831");
const QString PasswordFileName = QStringLiteral("dbpassword");
const QString SqliteDriver = SqliteDriverName;

QMutex g_mutex;
QHash<QString, DataSourceInfo> g_dataSources;
QHash<QString, QString> g_unregisteredReasons;
QString g_passwordOverride;
int g_busyTimeoutMs = 5000;
std::atomic<quint64> g_connectionCounter{0};

// The idle connection of KeepDataSourceWarm and the file it holds.
Connection* g_keeper = nullptr;
QString g_keeperDatabase;
// The idle connection is lent to one operation of the main thread at a time;
// let go while lent, it goes when the operation hands it back.
bool g_keeperLent = false;
bool g_keeperStale = false;

void dropKeeper() {
    if (g_keeperLent) {
        g_keeperStale = true;
        return;
    }
    delete g_keeper;
    g_keeper = nullptr;
    g_keeperDatabase.clear();
    g_keeperStale = false;
}

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Where a SQLite database file may be recorded: a file path (not a folder)
// in a folder that exists. (A folder that cannot be written is found by the
// start-up check, which names it, while the database can still be read.)
bool usableDatabasePath(const QString& path) {
    if (path.trimmed().isEmpty() || path.endsWith(QLatin1Char('/')) ||
        path.endsWith(QDir::separator()))
        return false;
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return false;
    return QFileInfo(file.absolutePath()).isDir();
}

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

// Splits "KEY=value;KEY={value;with;semicolons}" into upper-case keys and values.
QHash<QString, QString> parseConnectionString(const QString& text) {
    QHash<QString, QString> result;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        i = eq + 1;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            const int semi = text.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), i);
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (!key.isEmpty())
            result.insert(key, value);
    }
    return result;
}

QString quotedValue(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value == value.trimmed())
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

const QStringList SslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                              QStringLiteral("prefer"),    QStringLiteral("require"),
                              QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

QString invalidSection(const QString& what) {
    return QStringLiteral("Bagian [Database] di Setting.dat tidak dapat dipakai: %1 Perbaiki "
                          "bagian itu (atau hapus seluruhnya agar berkas database di folder "
                          "program dipakai), lalu mulai ulang program. Sampai saat itu transaksi "
                          "tidak dapat disimpan.")
        .arg(what);
}

void recordDataSource(const DataSourceInfo& info) {
    // The idle connection belongs to the main thread and lets go of a file
    // the data source no longer points at.
    QCoreApplication* app = QCoreApplication::instance();
    if (g_keeper && (info.isServer() || g_keeperDatabase != info.database) && app &&
        QThread::currentThread() == app->thread())
        dropKeeper();
    QMutexLocker lock(&g_mutex);
    g_dataSources.insert(info.name.toUpper(), info);
    g_unregisteredReasons.remove(info.name.toUpper());
}

} // namespace

QString DataSourceInfo::serverText() const {
    return QStringLiteral("\"%1\" di server %2:%3")
        .arg(database, host, QString::number(port > 0 ? port : DefaultServerPort));
}

DatabaseSettings ReadDatabaseSettings(const DatabaseSettingReader& read) {
    DatabaseSettings settings;
    auto value = [&read](const char* key) { return read(QLatin1String(key)).trimmed(); };
    const QString driver = value("Driver");
    const QString host = value("Host");
    const QString port = value("Port");
    const QString name = value("Name");
    const QString user = value("User");
    const QString sslMode = value("SslMode");
    // The password is only ever taken from the owner-only file; one written
    // here is ignored and never repeated.
    const QString passwordWarning =
        read(QStringLiteral("Password")).trimmed().isEmpty()
            ? QString()
            : QStringLiteral("Setting.dat berisi kunci Password di bagian [Database]; kata sandi "
                             "tidak dibaca dari Setting.dat. Pindahkan kata sandi ke berkas "
                             "dbpassword di folder program (hanya boleh dibaca pemiliknya) atau "
                             "ke berkas kata sandi PostgreSQL (~/.pgpass), lalu hapus kunci itu.");
    const bool anyServerKey = !host.isEmpty() || !port.isEmpty() || !name.isEmpty() ||
                              !user.isEmpty() || !sslMode.isEmpty();

    if (driver.isEmpty() && !anyServerKey) {
        settings.problem = passwordWarning;
        return settings;
    }
    if (driver.compare(SqliteDriver, Qt::CaseInsensitive) == 0 ||
        driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        settings.problem = passwordWarning;
        return settings;
    }
    settings.kind = DatabaseSettings::Kind::Invalid;
    if (driver.isEmpty()) {
        settings.problem = invalidSection(
            QStringLiteral("kunci Driver tidak ada. Tulis Driver=QPSQL untuk server PostgreSQL."));
        return settings;
    }
    if (driver.compare(ServerDriverName, Qt::CaseInsensitive) != 0 &&
        driver.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0) {
        settings.problem = invalidSection(
            QStringLiteral("Driver=%1 tidak dikenal; yang dikenal QPSQL (server PostgreSQL) dan "
                           "QSQLITE (berkas database di folder program).")
                .arg(driver));
        return settings;
    }
    QStringList missing;
    if (host.isEmpty())
        missing << QStringLiteral("Host");
    if (name.isEmpty())
        missing << QStringLiteral("Name");
    if (user.isEmpty())
        missing << QStringLiteral("User");
    if (!missing.isEmpty()) {
        settings.problem = invalidSection(QStringLiteral("kunci %1 kosong atau tidak ada.")
                                              .arg(missing.join(QStringLiteral(", "))));
        return settings;
    }
    int portNumber = DefaultServerPort;
    if (!port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535) {
            settings.problem = invalidSection(
                QStringLiteral("Port=%1 bukan nomor port (1 sampai 65535).").arg(port));
            return settings;
        }
    }
    if (!sslMode.isEmpty() && !SslModes.contains(sslMode.toLower())) {
        settings.problem = invalidSection(QStringLiteral("SslMode=%1 tidak dikenal; pakai salah "
                                                         "satu dari: %2.")
                                              .arg(sslMode, SslModes.join(QStringLiteral(", "))));
        return settings;
    }
    settings.kind = DatabaseSettings::Kind::Server;
    settings.server.name = DataSourceName;
    settings.server.driver = ServerDriverName;
    settings.server.host = host;
    settings.server.port = portNumber;
    settings.server.database = name;
    settings.server.user = user;
    settings.server.sslMode = sslMode.toLower();
    settings.problem = passwordWarning;
    return settings;
}

Result<> RegisterDataSource(int request, const DataSourceInfo& server) {
    const bool ok = request == ODBC_ADD_SYS_DSN && server.isServer() &&
                    !server.host.trimmed().isEmpty() && !server.database.trimmed().isEmpty() &&
                    !server.user.trimmed().isEmpty() && server.port >= 0 && server.port <= 65535;
    if (!ok)
        return Failure(DsnCreationFailed);
    DataSourceInfo info = server;
    info.name = DataSourceName;
    recordDataSource(info);
    return {};
}

void UnregisterDataSource(const QString& name, const QString& reason) {
    QCoreApplication* app = QCoreApplication::instance();
    if (g_keeper && app && QThread::currentThread() == app->thread())
        dropKeeper();
    QMutexLocker lock(&g_mutex);
    g_dataSources.remove(name.trimmed().toUpper());
    g_unregisteredReasons.insert(name.trimmed().toUpper(), reason);
}

Result<> RegisterDataSource(int request, const QString& databasePath) {
    if (request != ODBC_ADD_SYS_DSN || !usableDatabasePath(databasePath))
        return Failure(DsnCreationFailed);
    DataSourceInfo info;
    info.name = DataSourceName;
    info.driver = SqliteDriver;
    info.database = QFileInfo(databasePath).absoluteFilePath();
    recordDataSource(info);
    return {};
}

DataSourceInfo RegisteredDataSource(const QString& name) {
    QMutexLocker lock(&g_mutex);
    return g_dataSources.value(name.trimmed().toUpper());
}

QString ConnectionString() {
    const QString dsn = QStringLiteral("DSN=") + DataSourceName;
    if (RegisteredDataSource(DataSourceName).isServer() && !HasDatabasePasswordOverride())
        return dsn;
    return dsn + QStringLiteral(";PWD=") + quotedValue(DatabasePassword());
}

QString DatabasePassword() {
    QMutexLocker lock(&g_mutex);
    return g_passwordOverride.isEmpty() ? DefaultDatabasePassword : g_passwordOverride;
}

void SetDatabasePassword(const QString& password) {
    QMutexLocker lock(&g_mutex);
    g_passwordOverride = password;
}

bool HasDatabasePasswordOverride() {
    QMutexLocker lock(&g_mutex);
    return !g_passwordOverride.isEmpty();
}

Result<> LoadDatabasePassword(const QString& programFolder) {
    SetDatabasePassword(QString());
    const QString path = QDir(programFolder).filePath(PasswordFileName);
    QFile file(path);
    if (!file.exists())
        return {};
    const auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & othersMayRead)
        return Failure(QStringLiteral("Berkas %1 dapat dibaca pengguna lain, jadi kata sandi "
                                      "database di dalamnya tidak dipakai. Batasi hak bacanya "
                                      "untuk pemiliknya saja (chmod 600), lalu mulai ulang "
                                      "program.")
                           .arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Berkas %1 tidak dapat dibaca. Kata sandi database bawaan "
                                      "dipakai.")
                           .arg(QDir::toNativeSeparators(path)),
                       file.errorString());
    const QString password = QString::fromUtf8(file.readLine()).trimmed();
    if (password.isEmpty())
        return Failure(QStringLiteral("Berkas %1 kosong. Tulis kata sandi database di baris "
                                      "pertamanya, atau hapus berkas itu untuk memakai kata sandi "
                                      "bawaan.")
                           .arg(QDir::toNativeSeparators(path)));
    SetDatabasePassword(password);
    return {};
}

void SetBusyTimeout(int milliseconds) {
    QMutexLocker lock(&g_mutex);
    g_busyTimeoutMs = qMax(0, milliseconds);
}

int BusyTimeout() {
    QMutexLocker lock(&g_mutex);
    return g_busyTimeoutMs;
}

Connection::Connection(Connection&& other) noexcept
    : m_name(std::exchange(other.m_name, QString())),
      m_error(std::exchange(other.m_error, StoreError())),
      m_failed(std::exchange(other.m_failed, false)),
      m_borrowed(std::exchange(other.m_borrowed, false)),
      m_copy(std::exchange(other.m_copy, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        release();
        m_name = std::exchange(other.m_name, QString());
        m_error = std::exchange(other.m_error, StoreError());
        m_failed = std::exchange(other.m_failed, false);
        m_borrowed = std::exchange(other.m_borrowed, false);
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
    if (m_borrowed) {
        m_name.clear();
        m_borrowed = false;
        g_keeperLent = false;
        if (g_keeperStale)
            dropKeeper();
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_copy.reset();
}

bool Connection::isOpen() const {
    return !m_name.isEmpty() && !m_failed && QSqlDatabase::database(m_name, false).isOpen();
}

StoreError Connection::failure() const {
    if (m_failed)
        return m_error;
    if (m_name.isEmpty())
        return Failure(QStringLiteral("Koneksi database belum dibuka."));
    return StoreError();
}

QSqlDatabase Connection::database() const {
    return m_name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_name, false);
}

Connection OpenConnection(const QString& connectionString, OpenMode mode) {
    Connection connection;
    auto fail = [&connection](const StoreError& error) {
        connection.m_error = error;
        connection.m_failed = true;
        return std::move(connection);
    };
    const QHash<QString, QString> parts = parseConnectionString(connectionString);
    const QString dsn = parts.value(QStringLiteral("DSN"));
    if (dsn.isEmpty())
        return fail(Failure(QStringLiteral("String koneksi database tidak menyebut sumber data "
                                           "(DSN). Mulai ulang program.")));
    const DataSourceInfo info = RegisteredDataSource(dsn);
    if (info.name.isEmpty()) {
        QString reason;
        {
            QMutexLocker lock(&g_mutex);
            reason = g_unregisteredReasons.value(dsn.trimmed().toUpper());
        }
        return fail(Failure(
            reason.isEmpty()
                ? QStringLiteral("Sumber data \"%1\" belum terdaftar, jadi database tidak dapat "
                                 "dibuka. Periksa folder program lalu mulai ulang program.")
                      .arg(dsn)
                : QStringLiteral("Sumber data \"%1\" tidak terdaftar. %2").arg(dsn, reason)));
    }
    if (!QSqlDatabase::isDriverAvailable(info.driver))
        return fail(Failure(QStringLiteral("Driver database %1 tidak terpasang. Pasang paket "
                                           "driver Qt SQL itu lalu mulai ulang program.")
                                .arg(info.driver)));
    const bool sqlite = info.driver == SqliteDriver;
    if (sqlite && !QFileInfo(info.database).isFile())
        return fail(Failure(QStringLiteral("Berkas database %1 tidak ditemukan. Kembalikan "
                                           "berkas itu (misalnya dari cadangan) atau mulai ulang "
                                           "program agar database baru yang kosong dibuat.")
                                .arg(QDir::toNativeSeparators(info.database))));

    // On the main thread a durable operation borrows the idle connection when
    // it is free: already open, with the WAL open and its handles synced, it
    // spares each operation the open and the folder sync of a new WAL handle.
    if (sqlite && mode == OpenMode::Durable && onMainThread() && g_keeper && !g_keeperLent &&
        !g_keeperStale && g_keeperDatabase == info.database && g_keeper->isOpen()) {
        connection.m_name = g_keeper->m_name;
        connection.m_borrowed = true;
        g_keeperLent = true;
        // The wait may have been set otherwise since the idle connection
        // opened; the number is the program's own setting.
        QSqlQuery(connection.database())
            .exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeout()));
        return connection;
    }
    connection.m_name = QStringLiteral("brevan-%1").arg(++g_connectionCounter);
    QSqlDatabase db = QSqlDatabase::addDatabase(info.driver, connection.m_name);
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
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeout()));
    } else {
        db.setDatabaseName(info.database);
        db.setHostName(info.host);
        if (info.port > 0)
            db.setPort(info.port);
        db.setUserName(info.user);
        // Without a password libpq looks in PGPASSFILE or ~/.pgpass.
        if (parts.contains(QStringLiteral("PWD")))
            db.setPassword(parts.value(QStringLiteral("PWD")));
        // A server or network that goes silent mid-operation is noticed within
        // about half a minute instead of holding the window for many minutes.
        QStringList options{
            QStringLiteral("connect_timeout=%1").arg(ServerConnectTimeout),
            QStringLiteral("application_name=Brevan"), QStringLiteral("keepalives_idle=10"),
            QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3")};
        if (!info.sslMode.isEmpty())
            options << QStringLiteral("sslmode=") + info.sslMode;
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    const QString cannotOpen =
        sqlite ? QStringLiteral("Database tidak dapat dibuka. ")
               : QStringLiteral("Database %1 tidak dapat dibuka. ").arg(info.serverText());
    if (!db.open())
        return fail(DatabaseFailure(db.lastError(), db).prefixed(cannotOpen));
    if (!sqlite) {
        // A row another station holds locked is waited for as long as a
        // locked SQLite file would be, then the operation fails and says so.
        QSqlQuery setting(db);
        bool ok = setting.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"));
        if (ok) {
            setting.addBindValue(QString::number(BusyTimeout()));
            ok = setting.exec();
        }
        if (!ok)
            return fail(DatabaseFailure(setting.lastError(), db)
                            .prefixed(QStringLiteral("Database %1 tidak dapat dipakai. ")
                                          .arg(info.serverText())));
    }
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

void KeepDataSourceWarm(const QString& name) {
    const DataSourceInfo info = RegisteredDataSource(name);
    QCoreApplication* app = QCoreApplication::instance();
    if (info.driver != SqliteDriver || !app || QThread::currentThread() != app->thread())
        return;
    if (g_keeperLent ||
        (g_keeper && !g_keeperStale && g_keeperDatabase == info.database && g_keeper->isOpen()))
        return;
    dropKeeper();
    Connection connection = OpenConnection(QStringLiteral("DSN=") + name);
    if (!connection.isOpen())
        return;
    // One read opens the WAL and its index and keeps them, with a shared hold
    // on the file, until this connection closes. (Switching a file to WAL
    // alone does not open them.)
    QSqlQuery read(connection.database());
    if (!read.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !read.next())
        return;
    read.finish();
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        qAddPostRoutine(dropKeeper);
        cleanupRegistered = true;
    }
    g_keeper = new Connection(std::move(connection));
    g_keeperDatabase = info.database;
}

void LetDataSourceGo() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        dropKeeper();
}
