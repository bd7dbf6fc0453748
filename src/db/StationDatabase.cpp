#include "db/StationDatabase.h"

#include "db/DatabaseError.h"
#include "db/SecretFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <optional>

namespace {

const QString PasswordFileName = QStringLiteral("dbpassword");

} // namespace

// What the copies of one station database share: where it is, and the
// connections kept for the threads that use it.
struct StationDatabase::Shared {
    ConnectionTarget target;
    QString reason; // no database: why
    bool valid = false;

    struct Kept {
        QString name; // the open connection
        bool lent = false;
        bool used = false;    // has served an operation
        bool discard = false; // close it when it comes back
    };
    QMutex mutex;
    QHash<QThread*, Kept> kept;
    QSet<QThread*> watched; // threads whose end closes their kept connection

    ~Shared() {
        // Each thread closes its own; the one that lets the last copy go
        // closes its connection here. (A thread that ends first has closed
        // its one already.)
        const Kept mine = kept.value(QThread::currentThread());
        if (!mine.name.isEmpty())
            CloseConnection(mine.name);
    }

    // The calling thread's kept connection is closed (now, or when its
    // operation hands it back).
    void drop(QThread* thread) {
        QString name;
        {
            QMutexLocker lock(&mutex);
            auto it = kept.find(thread);
            if (it == kept.end())
                return;
            if (it->lent) {
                it->discard = true;
                return;
            }
            name = it->name;
            kept.erase(it);
        }
        CloseConnection(name);
    }
};

StationDatabase::StationDatabase(const QString& reason) : d(std::make_shared<Shared>()) {
    d->reason = reason;
}

StationDatabase::StationDatabase(const ConnectionTarget& target) : d(std::make_shared<Shared>()) {
    d->target = target;
    if (!d->target.ledger)
        d->target.ledger = std::make_shared<LedgerContext>();
    d->valid = true;
}

bool StationDatabase::isValid() const {
    return d->valid;
}

bool StationDatabase::isServer() const {
    return d->target.source.isServer();
}

const DataSourceInfo& StationDatabase::source() const {
    return d->target.source;
}

int StationDatabase::busyTimeout() const {
    return d->target.busyTimeout;
}

const std::shared_ptr<LedgerContext>& StationDatabase::ledgerContext() const {
    return d->target.ledger;
}

StationDatabase StationDatabase::reopened() const {
    return d->valid ? StationDatabase(d->target) : *this;
}

StationDatabase StationDatabase::withBusyTimeout(int milliseconds) const {
    if (!d->valid)
        return *this;
    ConnectionTarget target = d->target;
    target.busyTimeout = qMax(0, milliseconds);
    return StationDatabase(target);
}

Connection StationDatabase::OpenConnection(OpenMode mode) const {
    if (!d->valid)
        return Connection::failed(Failure(d->reason));
    const DataSourceInfo& info = d->target.source;
    const bool sqlite = !info.isServer();
    if (const std::optional<Error> missing = MissingDatabaseFile(info))
        return Connection::failed(*missing);
    // Only durable operations share the kept connection; a check of the
    // records opens the file its own way.
    if (mode != OpenMode::Durable)
        return Connection::open(d->target, mode);

    QThread* const thread = QThread::currentThread();
    QString name;
    bool used = false;
    {
        QMutexLocker lock(&d->mutex);
        auto it = d->kept.find(thread);
        if (it != d->kept.end()) {
            if (it->lent) // an operation inside another: a connection of its own
                return Connection::open(d->target, mode);
            name = it->name;
            used = it->used;
        }
    }
    if (!name.isEmpty() && !ConnectionAlive(QSqlDatabase::database(name, false))) {
        d->drop(thread);
        name.clear();
        used = false;
    }
    if (name.isEmpty()) {
        Connection fresh = Connection::open(d->target, mode);
        if (!fresh.isOpen())
            return fresh;
        if (sqlite) {
            // One read opens the WAL and its index and keeps them, with a
            // shared hold on the file, until this connection closes: without
            // it every operation's connection would be the last to close, and
            // the last one checkpoints and removes the WAL, several extra
            // disk syncs per save.
            QSqlQuery read(fresh.database());
            if (!read.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !read.next())
                return fresh;
        }
        // The fresh connection becomes the kept one.
        name = fresh.detach();
        KeepStatementsOf(name);
        bool watched = false;
        {
            QMutexLocker lock(&d->mutex);
            d->kept.insert(thread, Shared::Kept{name});
            watched = d->watched.contains(thread);
            d->watched.insert(thread);
        }
        // A thread that ends closes its kept connection itself: a connection
        // belongs to the thread that opened it.
        std::weak_ptr<Shared> weak = d;
        if (!watched)
            QObject::connect(
                thread, &QThread::finished, thread,
                [weak, thread] {
                    if (const std::shared_ptr<Shared> shared = weak.lock())
                        shared->drop(thread);
                },
                Qt::DirectConnection);
    }
    {
        QMutexLocker lock(&d->mutex);
        Shared::Kept& kept = d->kept[thread];
        kept.lent = true;
    }
    std::weak_ptr<Shared> weak = d;
    return Connection::lent(name, used, [weak, thread](bool discard) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        bool close = false;
        {
            QMutexLocker lock(&shared->mutex);
            auto it = shared->kept.find(thread);
            if (it == shared->kept.end())
                return;
            it->lent = false;
            it->used = true;
            close = discard || it->discard;
        }
        if (close)
            shared->drop(thread);
    });
}

bool StationDatabase::lostPartWay(Connection& connection, const Error& error, int attempt) const {
    // A second try only where the first may have been cut short by a session
    // the server ended before the operation: never after a commit was sent.
    if (attempt > 0 || !connection.reused() || error.kind == Error::Kind::Uncertain ||
        error.kind == Error::Kind::Invalid)
        return false;
    const QSqlDatabase db = connection.database();
    if (db.driverName() == SqliteDriverName || ConnectionAlive(db)) {
        QSqlQuery probe(db);
        if (db.driverName() == SqliteDriverName || probe.exec(QStringLiteral("SELECT 1")))
            return false;
    }
    connection.discard();
    connection = Connection();
    return true;
}

void StationDatabase::letGo() const {
    d->drop(QThread::currentThread());
}

Result<QString> ReadDatabasePassword(const QString& programFolder) {
    const QString path = QDir(programFolder).filePath(PasswordFileName);
    const QString shown = QDir::toNativeSeparators(path);
    const SecretFileRead file = ReadOwnerOnlyFile(path);
    switch (file.state) {
    case SecretFileRead::State::Missing:
        return QString();
    case SecretFileRead::State::OthersMayRead:
        return Failure(QStringLiteral("Berkas %1 dapat dibaca pengguna lain, jadi kata sandi "
                                      "database di dalamnya tidak dipakai. Batasi hak bacanya "
                                      "untuk pemiliknya saja (chmod 600), lalu mulai ulang "
                                      "program.")
                           .arg(shown));
    case SecretFileRead::State::Unreadable:
        return Failure(QStringLiteral("Berkas %1 tidak dapat dibaca. Kata sandi database bawaan "
                                      "dipakai.")
                           .arg(shown),
                       file.why);
    case SecretFileRead::State::Read:
        break;
    }
    const QString password = QString::fromUtf8(file.bytes.split('\n').value(0)).trimmed();
    if (password.isEmpty())
        return Failure(QStringLiteral("Berkas %1 kosong. Tulis kata sandi database di baris "
                                      "pertamanya, atau hapus berkas itu untuk memakai kata sandi "
                                      "bawaan.")
                           .arg(shown));
    return password;
}
