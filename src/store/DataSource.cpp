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
const QString SqliteDriver = QStringLiteral("QSQLITE");

QMutex g_mutex;
QHash<QString, DataSourceInfo> g_dataSources;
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

} // namespace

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
    // The idle connection belongs to the main thread and lets go of a file
    // the data source no longer points at.
    QCoreApplication* app = QCoreApplication::instance();
    if (g_keeper && g_keeperDatabase != info.database && app &&
        QThread::currentThread() == app->thread())
        dropKeeper();
    QMutexLocker lock(&g_mutex);
    g_dataSources.insert(DataSourceName.toUpper(), info);
    return true;
}

DataSourceInfo RegisteredDataSource(const QString& name) {
    QMutexLocker lock(&g_mutex);
    return g_dataSources.value(name.trimmed().toUpper());
}

QString ConnectionString() {
    return QStringLiteral("DSN=") + DataSourceName + QStringLiteral(";PWD=") +
           quotedValue(DatabasePassword());
}

QString DatabasePassword() {
    QMutexLocker lock(&g_mutex);
    return g_passwordOverride.isEmpty() ? DefaultDatabasePassword : g_passwordOverride;
}

void SetDatabasePassword(const QString& password) {
    QMutexLocker lock(&g_mutex);
    g_passwordOverride = password;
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
        connection.m_error = QStringLiteral("Sumber data \"%1\" belum terdaftar, jadi database "
                                            "tidak dapat dibuka. Periksa folder program lalu "
                                            "mulai ulang program.")
                                 .arg(dsn);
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
        db.setPassword(parts.value(QStringLiteral("PWD")));
    }
    if (!db.open()) {
        connection.m_error =
            QStringLiteral("Database tidak dapat dibuka. ") + DatabaseErrorText(db.lastError());
        return connection;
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
