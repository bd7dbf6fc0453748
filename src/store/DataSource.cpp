#include "DataSource.h"

#include "DatabaseError.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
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

void dropKeeper() {
    delete g_keeper;
    g_keeper = nullptr;
    g_keeperDatabase.clear();
}

QString executableTitle() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

// Where a SQLite database file may be recorded: a file path (not a folder)
// in a folder that exists and can be written (SQLite keeps its journal there).
bool usableDatabasePath(const QString& path) {
    if (path.trimmed().isEmpty() || path.endsWith(QLatin1Char('/')) ||
        path.endsWith(QDir::separator()))
        return false;
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return false;
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// A SQLite URI that opens the file read-write but never creates it: a database
// that disappeared is reported, not silently replaced by an empty one.
QString sqliteUri(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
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

bool RegisterDataSource(int request, const DataSourceInfo& server) {
    const bool ok = request == ODBC_ADD_SYS_DSN && server.isServer() &&
                    !server.host.trimmed().isEmpty() && !server.database.trimmed().isEmpty() &&
                    !server.user.trimmed().isEmpty() && server.port >= 0 && server.port <= 65535;
    if (!ok) {
        MessageBox::show(nullptr, QStringLiteral("DSN Creation Failed"), executableTitle(),
                         MessageBox::Icon::None);
        return false;
    }
    DataSourceInfo info = server;
    info.name = DataSourceName;
    recordDataSource(info);
    return true;
}

void UnregisterDataSource(const QString& name, const QString& reason) {
    QCoreApplication* app = QCoreApplication::instance();
    if (g_keeper && app && QThread::currentThread() == app->thread())
        dropKeeper();
    QMutexLocker lock(&g_mutex);
    g_dataSources.remove(name.trimmed().toUpper());
    g_unregisteredReasons.insert(name.trimmed().toUpper(), reason);
}

bool RegisterDataSource(int request, const QString& databasePath) {
    const bool ok = request == ODBC_ADD_SYS_DSN && usableDatabasePath(databasePath);
    if (!ok) {
        MessageBox::show(nullptr, QStringLiteral("DSN Creation Failed"), executableTitle(),
                         MessageBox::Icon::None);
        return false;
    }
    DataSourceInfo info;
    info.name = DataSourceName;
    info.driver = SqliteDriver;
    info.database = QFileInfo(databasePath).absoluteFilePath();
    recordDataSource(info);
    return true;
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

bool LoadDatabasePassword(const QString& programFolder, QString* problem) {
    SetDatabasePassword(QString());
    const QString path = QDir(programFolder).filePath(PasswordFileName);
    QFile file(path);
    if (!file.exists())
        return true;
    const auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & othersMayRead) {
        if (problem)
            *problem =
                QStringLiteral("Berkas %1 dapat dibaca pengguna lain, jadi kata sandi "
                               "database di dalamnya tidak dipakai. Batasi hak bacanya "
                               "untuk pemiliknya saja (chmod 600), lalu mulai ulang program.")
                    .arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = QStringLiteral("Berkas %1 tidak dapat dibaca: %2. Kata sandi database "
                                      "bawaan dipakai.")
                           .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    const QString password = QString::fromUtf8(file.readLine()).trimmed();
    if (password.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("Berkas %1 kosong. Tulis kata sandi database di baris "
                                      "pertamanya, atau hapus berkas itu untuk memakai kata sandi "
                                      "bawaan.")
                           .arg(QDir::toNativeSeparators(path));
        return false;
    }
    SetDatabasePassword(password);
    return true;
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
      m_error(std::exchange(other.m_error, QString())) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        release();
        m_name = std::exchange(other.m_name, QString());
        m_error = std::exchange(other.m_error, QString());
    }
    return *this;
}

Connection::~Connection() {
    release();
}

void Connection::release() {
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

bool Connection::isOpen() const {
    return !m_name.isEmpty() && m_error.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

QString Connection::errorText() const {
    if (!m_error.isEmpty())
        return m_error;
    if (m_name.isEmpty())
        return QStringLiteral("Koneksi database belum dibuka.");
    return QString();
}

QSqlDatabase Connection::database() const {
    return m_name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_name, false);
}

Connection OpenConnection(const QString& connectionString, OpenMode mode) {
    Connection connection;
    const QHash<QString, QString> parts = parseConnectionString(connectionString);
    const QString dsn = parts.value(QStringLiteral("DSN"));
    if (dsn.isEmpty()) {
        connection.m_error = QStringLiteral("String koneksi database tidak menyebut sumber data "
                                            "(DSN). Mulai ulang program.");
        return connection;
    }
    const DataSourceInfo info = RegisteredDataSource(dsn);
    if (info.name.isEmpty()) {
        QString reason;
        {
            QMutexLocker lock(&g_mutex);
            reason = g_unregisteredReasons.value(dsn.trimmed().toUpper());
        }
        connection.m_error =
            reason.isEmpty()
                ? QStringLiteral("Sumber data \"%1\" belum terdaftar, jadi database tidak dapat "
                                 "dibuka. Periksa folder program lalu mulai ulang program.")
                      .arg(dsn)
                : QStringLiteral("Sumber data \"%1\" tidak terdaftar. %2").arg(dsn, reason);
        return connection;
    }
    if (!QSqlDatabase::isDriverAvailable(info.driver)) {
        connection.m_error = QStringLiteral("Driver database %1 tidak terpasang. Pasang paket "
                                            "driver Qt SQL itu lalu mulai ulang program.")
                                 .arg(info.driver);
        return connection;
    }
    const bool sqlite = info.driver == SqliteDriver;
    if (sqlite && !QFileInfo(info.database).isFile()) {
        connection.m_error = QStringLiteral("Berkas database %1 tidak ditemukan. Kembalikan "
                                            "berkas itu (misalnya dari cadangan) atau mulai ulang "
                                            "program agar database baru yang kosong dibuat.")
                                 .arg(QDir::toNativeSeparators(info.database));
        return connection;
    }

    connection.m_name = QStringLiteral("brevan-%1").arg(++g_connectionCounter);
    QSqlDatabase db = QSqlDatabase::addDatabase(info.driver, connection.m_name);
    if (sqlite) {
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
    if (!db.open()) {
        connection.m_error =
            (sqlite ? QStringLiteral("Database tidak dapat dibuka. ")
                    : QStringLiteral("Database %1 tidak dapat dibuka. ").arg(info.serverText())) +
            DatabaseErrorText(db.lastError());
        return connection;
    }
    if (!sqlite) {
        // A row another station holds locked is waited for as long as a
        // locked SQLite file would be, then the operation fails and says so.
        QSqlQuery setting(db);
        bool ok = setting.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"));
        if (ok) {
            setting.addBindValue(QString::number(BusyTimeout()));
            ok = setting.exec();
        }
        if (!ok) {
            connection.m_error =
                QStringLiteral("Database %1 tidak dapat dipakai. ").arg(info.serverText()) +
                DatabaseErrorText(setting.lastError());
            return connection;
        }
    }
    if (sqlite && mode == OpenMode::Durable) {
        // Durable commits: a save that was reported done survives a power cut.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
            connection.m_error = QStringLiteral("Database tidak dapat dibuka. ") +
                                 DatabaseErrorText(pragma.lastError());
            return connection;
        }
    }
    return connection;
}

void KeepDataSourceWarm(const QString& name) {
    const DataSourceInfo info = RegisteredDataSource(name);
    QCoreApplication* app = QCoreApplication::instance();
    if (info.driver != SqliteDriver || !app || QThread::currentThread() != app->thread())
        return;
    if (g_keeper && g_keeperDatabase == info.database && g_keeper->isOpen())
        return;
    dropKeeper();
    Connection connection = OpenConnection(QStringLiteral("DSN=") + name);
    if (!connection.isOpen())
        return;
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        qAddPostRoutine(dropKeeper);
        cleanupRegistered = true;
    }
    g_keeper = new Connection(std::move(connection));
    g_keeperDatabase = info.database;
}
