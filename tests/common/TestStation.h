#pragma once

#include "core/ProgramPaths.h"
#include "db/DataSource.h"
#include "db/DatabaseError.h"
#include "schema/StationSetup.h"
#include "station/Station.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

// The database in a SQLite file at path, as a station's start describes it
// (its ledger key and head beside it), named station in the ledger (empty:
// the host's name). Nothing is made or checked.
inline StationDatabase FileDatabase(const QString& path, const QString& station = QString()) {
    const Result<DataSourceInfo> source = SqliteDataSource(path);
    if (!source)
        return StationDatabase(source.error().message());
    auto ledger = std::make_shared<LedgerContext>();
    ledger->station = station;
    return StationDatabase(ConnectionTarget{*source, QString(), DefaultBusyTimeout, ledger});
}

// The database of a PostgreSQL server, with the password given (empty:
// libpq's password file), named station in the ledger.
inline StationDatabase ServerDatabase(const DataSourceInfo& server,
                                      const QString& password = QString(),
                                      const QString& station = QString(),
                                      int busyTimeout = DefaultBusyTimeout) {
    const Result<DataSourceInfo> source = ServerDataSource(server);
    if (!source)
        return StationDatabase(source.error().message());
    auto ledger = std::make_shared<LedgerContext>();
    ledger->station = station;
    return StationDatabase(ConnectionTarget{*source, password, busyTimeout, ledger});
}

// The database a test case works on, for tests that take one database
// through many helpers: set by UseTestDatabase, then each TestDatabase() is a
// fresh database object on it (no connection kept from the one before).
struct TestDatabaseChoice {
    std::optional<ConnectionTarget> target;
    QString reason;  // no database: why
    QString station; // the name in the ledger (empty: the host's name)
    // The ledger's files (empty: the key and head beside a SQLite file).
    QString keyFile;
    QString headFile;
    QString witnessFolder;
};
inline TestDatabaseChoice& TestDatabaseChosen() {
    static TestDatabaseChoice choice;
    return choice;
}
inline Result<> UseTestDatabase(const Result<DataSourceInfo>& source) {
    if (!source)
        return source.error();
    TestDatabaseChoice& choice = TestDatabaseChosen();
    choice.target = ConnectionTarget{*source, QString(), DefaultBusyTimeout, nullptr};
    // Its ledger's key and head lie beside it, not where an earlier
    // station's were.
    choice.keyFile.clear();
    choice.headFile.clear();
    choice.witnessFolder.clear();
    return {};
}
// The SQLite file at path (DsnCreationFailed for a path that cannot hold one).
inline Result<> UseTestDatabase(const QString& path) {
    return UseTestDatabase(SqliteDataSource(path));
}
// A PostgreSQL server.
inline Result<> UseTestDatabase(const DataSourceInfo& server) {
    return UseTestDatabase(ServerDataSource(server));
}
// None: every operation fails with the reason.
inline void ForgetTestDatabase(const QString& reason) {
    TestDatabaseChosen().target.reset();
    TestDatabaseChosen().reason = reason;
}
// The station's name in the ledger for the databases made from now on.
inline void SetTestStationName(const QString& name) {
    TestDatabaseChosen().station = name;
}
// The ledger's files of the databases made from now on, as a station's start
// names them (empty: beside the SQLite file; no witness).
inline void SetTestLedgerFiles(const QString& keyFile, const QString& headFile = QString(),
                               const QString& witnessFolder = QString()) {
    TestDatabaseChosen().keyFile = keyFile;
    TestDatabaseChosen().headFile = headFile;
    TestDatabaseChosen().witnessFolder = witnessFolder;
}
inline StationDatabase TestDatabase(const QString& password = QString(),
                                    int busyTimeout = DefaultBusyTimeout) {
    const TestDatabaseChoice& choice = TestDatabaseChosen();
    if (!choice.target)
        return StationDatabase(choice.reason.isEmpty() ? QStringLiteral("no test database chosen")
                                                       : choice.reason);
    ConnectionTarget target = *choice.target;
    target.password = password;
    target.busyTimeout = busyTimeout;
    target.ledger = std::make_shared<LedgerContext>();
    target.ledger->station = choice.station;
    target.ledger->keyFile = choice.keyFile;
    target.ledger->headFile = choice.headFile;
    target.ledger->witnessFolder = choice.witnessFolder;
    return StationDatabase(target);
}
// A connection of its own on the test database.
inline Connection OpenTestConnection(OpenMode mode = OpenMode::Durable) {
    const StationDatabase database = TestDatabase();
    if (!database.isValid())
        return database.OpenConnection(mode);
    ConnectionTarget target{database.source(), QString(), DefaultBusyTimeout,
                            database.ledgerContext()};
    return Connection::open(target, mode);
}

// The station's database becomes the test database, as a station's start
// made it the one every window and helper found.
inline void ChooseTestDatabase(const StationDatabase& database) {
    TestDatabaseChoice& choice = TestDatabaseChosen();
    if (!database.isValid()) {
        ForgetTestDatabase(database.OpenConnection().errorText());
        return;
    }
    choice.target = ConnectionTarget{database.source(), QString(), database.busyTimeout(), nullptr};
    LedgerContext& context = *database.ledgerContext();
    QMutexLocker lock(&context.mutex);
    choice.station = context.station;
    choice.keyFile = context.keyFile;
    choice.headFile = context.headFile;
    choice.witnessFolder = context.witnessFolder;
}

// What a station's start gave a test: its database and what it found.
struct StartedStation {
    StationDatabase database;
    QStringList problems;
};
// Starts the station in folder as a headless writer does (its Setting.dat
// read, its database made ready), named in the ledger as the test chose
// when Setting.dat names it not.
inline Result<StartedStation> StartTestStation(const QString& folder) {
    const Result<std::unique_ptr<Station>> station =
        Station::open(folder, StationPurpose::Saving, TestDatabaseChosen().station);
    if (!station)
        return station.error();
    ChooseTestDatabase((*station)->database());
    return StartedStation{(*station)->database(), (*station)->problems()};
}

// A weighing as a row of tblTransactions, for a database filled by hand.
struct Weighing {
    QString recNo;
    QString prodCode;
    double weight;
    QString dt;
    QString operatorName;
};

// The number of weighings stored in the test database; -1 when it cannot be
// read.
inline int storedTransactions() {
    const Connection connection = OpenTestConnection();
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tblTransactions")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// A station for a test: a temporary folder (or a folder given) holding its
// Setting.dat and database, opened as the program opens it, with small SQL
// helpers on its database.
class TestStation {
public:
    TestStation() : m_temporary(std::make_unique<QTemporaryDir>()) {
        m_folder = m_temporary->path();
    }
    explicit TestStation(const QString& folder) : m_folder(folder) {}

    bool isValid() const { return !m_temporary || m_temporary->isValid(); }
    const QString& folder() const { return m_folder; }
    QString filePath(const QString& name) const { return QDir(m_folder).filePath(name); }
    QString databasePath() const {
        return joinPath(m_folder, QString::fromLatin1(ProgramFiles::DatabaseFile));
    }

    // Writes Setting.dat as given.
    bool writeSettings(const QByteArray& text) const {
        QFile file(filePath(QStringLiteral("Setting.dat")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }

    // Copies the program's report templates (all of them when none are named)
    // into the station's Reports folder.
    bool copyReports(const QStringList& names = {QStringLiteral("rptTicket.rpt"),
                                                 QStringLiteral("rptDaily.rpt"),
                                                 QStringLiteral("rptDByProd.rpt"),
                                                 QStringLiteral("rptHistory.rpt")}) const {
        if (!QDir(m_folder).mkpath(QStringLiteral("Reports")))
            return false;
        for (const QString& name : names) {
            if (!QFile::copy(QStringLiteral(BREVAN_SOURCE_DIR "/resources/Reports/") + name,
                             reportPath(name)))
                return false;
        }
        return true;
    }
    QString reportPath(const QString& name) const {
        return filePath(QStringLiteral("Reports/") + name);
    }

    // Makes the station's database file from the schema, as a new station's
    // start does, without opening the station (its Setting.dat is not read);
    // the file becomes the test database and database() its database.
    Result<> createDatabase() {
        const Result<> made = CreateDatabaseFile(databasePath());
        if (!made)
            return made;
        const Result<> chosen = UseTestDatabase(databasePath());
        if (!chosen)
            return chosen;
        m_fileDatabase = FileDatabase(databasePath());
        return {};
    }

    // Opens the station for purpose (once; later calls return it). A failed
    // open leaves station() empty and the reason in openError().
    Station* open(StationPurpose purpose = StationPurpose::Saving,
                  const QString& fallbackName = QString()) {
        if (!m_station) {
            Result<std::unique_ptr<Station>> opened =
                Station::open(m_folder, purpose, fallbackName);
            if (opened) {
                m_station = std::move(opened.value());
                ChooseTestDatabase(m_station->database());
            } else
                m_openError = opened.error().message();
        }
        return m_station.get();
    }
    Station* station() const { return m_station.get(); }
    const QString& openError() const { return m_openError; }
    // The station's database: the file createDatabase() made, else the
    // opened station's (opened for a writer when not open yet).
    const StationDatabase& database() {
        if (m_fileDatabase)
            return *m_fileDatabase;
        if (!open()) {
            static const StationDatabase none(QStringLiteral("station not opened"));
            return none;
        }
        return m_station->database();
    }

    // Runs a statement with its values bound, on the station's database.
    bool exec(const QString& statement, const QVariantList& values = {}) {
        return run(statement, values, nullptr);
    }
    // The first field of the statement's first row (invalid when none).
    QVariant field(const QString& statement, const QVariantList& values = {}) {
        QVariant value;
        run(statement, values, &value);
        return value;
    }
    // The rows of a table (that match where, with its values bound); -1 on failure.
    qint64 count(const QString& table, const QString& where = QString(),
                 const QVariantList& values = {}) {
        const QVariant n =
            field(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                      (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                  values);
        return n.isValid() ? n.toLongLong() : -1;
    }
    // Inserts the rows into tblTransactions in one transaction (a few
    // thousand go in at once).
    bool insert(const QList<Weighing>& rows) {
        const Connection connection = database().OpenConnection();
        if (!connection.isOpen()) {
            m_lastError = connection.errorText();
            return false;
        }
        QSqlDatabase db = connection.database();
        if (!db.transaction())
            return false;
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("INSERT INTO tblTransactions (RecNo, ProdCode, Weight, DT, Operator) "
                           "VALUES (?, ?, ?, ?, ?)"));
        for (const Weighing& w : rows) {
            query.addBindValue(w.recNo);
            query.addBindValue(w.prodCode);
            query.addBindValue(w.weight);
            query.addBindValue(w.dt);
            query.addBindValue(w.operatorName);
            if (!query.exec()) {
                m_lastError = query.lastError().text();
                db.rollback();
                return false;
            }
        }
        return db.commit();
    }

    // The last statement's failure, for the test's message.
    const QString& lastError() const { return m_lastError; }

private:
    bool run(const QString& statement, const QVariantList& values, QVariant* first) {
        const Connection connection = database().OpenConnection();
        if (!connection.isOpen()) {
            m_lastError = connection.errorText();
            return false;
        }
        QSqlQuery query(connection.database());
        bool ok = query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
        if (ok && first && query.next())
            *first = query.value(0);
        m_lastError = ok ? QString() : query.lastError().text();
        return ok;
    }

    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;
    std::unique_ptr<Station> m_station;
    std::optional<StationDatabase> m_fileDatabase;
    QString m_openError;
    QString m_lastError;
};
