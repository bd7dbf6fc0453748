#pragma once

// PostgreSQL servers for the tests: the one the test command started (its
// address in the BREVAN_TEST_PG_* environment), or a throwaway one of a
// test's own (scripts/pg-test-server) for tests that stop their server.
// Each test works in a database of its own, made here.

#include "core/ProgramPaths.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct PgServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database; // the test command's database for the tests; empty for a throwaway server
    QString folder;   // a throwaway server's folder, empty for the test command's

    bool isValid() const { return !host.isEmpty() && port > 0; }

    // The server the test command started; invalid when none was.
    static PgServer fromEnvironment() {
        PgServer server;
        server.host = qEnvironmentVariable("BREVAN_TEST_PG_HOST");
        server.port = qEnvironmentVariableIntValue("BREVAN_TEST_PG_PORT");
        server.user = qEnvironmentVariable("BREVAN_TEST_PG_USER");
        server.database = qEnvironmentVariable("BREVAN_TEST_PG_DATABASE");
        QFile file(qEnvironmentVariable("BREVAN_TEST_PG_PASSWORD_FILE"));
        if (file.open(QIODevice::ReadOnly))
            server.password = QString::fromUtf8(file.readLine()).trimmed();
        return server;
    }

    // Starts a throwaway server in folder (which must reach other users: the
    // server runs as "postgres" when the tests run as root). Invalid, with
    // the script's words in *error, when it cannot start.
    static PgServer start(const QString& folder, QString* error) {
        PgServer server;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
        for (int attempt = 0; attempt < 3 && !server.isValid(); ++attempt) {
            const QString dir = QDir(folder).filePath(QStringLiteral("pg%1").arg(attempt));
            QProcess process;
            process.start(QStringLiteral("bash"),
                          {script(), QStringLiteral("start"), dir, QString::number(freePort())});
            process.waitForFinished(120000);
            if (process.exitCode() != 0) {
                *error = QString::fromLocal8Bit(process.readAllStandardError());
                for (const char* log : {"initdb.log", "server.log"}) {
                    QFile file(QDir(dir).filePath(QLatin1String(log)));
                    if (file.open(QIODevice::ReadOnly))
                        *error += QString::fromLocal8Bit(file.readAll().right(2000));
                }
                run({QStringLiteral("stop"), dir});
                continue;
            }
            QHash<QString, QString> values;
            for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput())
                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                values.insert(line.section(QLatin1Char('='), 0, 0),
                              line.section(QLatin1Char('='), 1));
            server.host = values.value(QStringLiteral("BREVAN_TEST_PG_HOST"));
            server.port = values.value(QStringLiteral("BREVAN_TEST_PG_PORT")).toInt();
            server.user = values.value(QStringLiteral("BREVAN_TEST_PG_USER"));
            QFile file(values.value(QStringLiteral("BREVAN_TEST_PG_PASSWORD_FILE")));
            if (file.open(QIODevice::ReadOnly))
                server.password = QString::fromUtf8(file.readLine()).trimmed();
            server.folder = dir;
        }
        return server;
    }

    // A throwaway server: stop (keeping its data), start again, remove.
    bool halt(const QString& mode = QStringLiteral("fast")) const {
        return run({QStringLiteral("halt"), folder, mode});
    }
    bool resume() const { return run({QStringLiteral("resume"), folder}); }
    void remove() const {
        if (!folder.isEmpty())
            run({QStringLiteral("stop"), folder});
    }

    // A connection of the test's own to one database of the server, not
    // opened yet (for a test that attaches something to it first).
    QSqlDatabase connection(const QString& connectionName, const QString& database) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(database);
        return db;
    }
    // The same, opened.
    QSqlDatabase connect(const QString& connectionName, const QString& database) const {
        QSqlDatabase db = connection(connectionName, database);
        db.open();
        return db;
    }

    // Makes (or, with drop, removes) a database through the server's
    // maintenance database. The names are the tests' own.
    bool createDatabase(const QString& name) const {
        return admin(QStringLiteral("CREATE DATABASE ") + name);
    }
    bool dropDatabase(const QString& name) const {
        return admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }

    // Writes a station folder for a database of this server: the default
    // settings, the [Database] section (key names in any case, as a site
    // might write them) and, when password is not null, the owner-only
    // dbpassword file.
    bool writeStation(const QString& folder, const QString& database, const QString& password,
                      const QStringList& extraLines = {}) const {
        const QString settingsFile =
            joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));
        if (!QFile::exists(settingsFile) && !WriteDefaultSettings(settingsFile))
            return false;
        const QList<QPair<QString, QString>> keys = {
            {QStringLiteral("driver"), QStringLiteral("QPSQL")},
            {QStringLiteral("HOST"), host},
            {QStringLiteral("Port"), QString::number(port)},
            {QStringLiteral("name"), database},
            {QStringLiteral("User"), user}};
        for (const auto& key : keys) {
            if (!WriteINI(QStringLiteral("Database"), key.first, key.second, settingsFile))
                return false;
        }
        for (const QString& line : extraLines) {
            if (!WriteINI(QStringLiteral("Database"), line.section(QLatin1Char('='), 0, 0),
                          line.section(QLatin1Char('='), 1), settingsFile))
                return false;
        }
        const QString passwordFile = QDir(folder).filePath(QStringLiteral("dbpassword"));
        QFile::remove(passwordFile);
        if (password.isNull())
            return true;
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(password.toUtf8() + '\n');
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static QString script() { return QStringLiteral(BREVAN_SOURCE_DIR "/scripts/pg-test-server"); }

private:
    bool admin(const QString& statement) const {
        const QString name = QStringLiteral("pgserver-admin");
        bool ok = false;
        {
            QSqlDatabase db = connect(name, QStringLiteral("postgres"));
            QSqlQuery query(db);
            ok = db.isOpen() && query.exec(statement);
            if (!ok)
                qWarning(
                    "%s: %s", qPrintable(statement),
                    qPrintable(db.isOpen() ? query.lastError().text() : db.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    static bool run(const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("bash"), QStringList{script()} + arguments) == 0;
    }

    // A loopback port nobody listens on at this moment.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port > 0 ? port : 55500 + int(::getpid() % 400);
    }
};
