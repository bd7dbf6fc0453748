#include "app/StationInstance.h"

#include "core/ProgramPaths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray ActivateRequest = "activate\n";
const QByteArray ActivateAnswer = "ok\n";
// How long a second start waits for a window that is still starting.
constexpr int ClaimWaitMs = 5000;
constexpr int AnswerWaitMs = 2000;

// The folder as one name, however it was written (relative, with "..", a link).
QString canonicalFolder(const QString& stationFolder) {
    const QString canonical = QFileInfo(stationFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(stationFolder).absolutePath()) : canonical;
}

std::unique_ptr<QLockFile> lockFor(const QString& stationFolder) {
    auto lock = std::make_unique<QLockFile>(StationInstance::lockFilePath(stationFolder));
    // A window runs for days: only a dead holder makes the lock stale, never
    // its age.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

StationInstance::StationInstance(const QString& stationFolder, QObject* parent)
    : QObject(parent), m_folder(stationFolder) {}

StationInstance::~StationInstance() = default;

QString StationInstance::lockFilePath(const QString& stationFolder) {
    return joinPath(stationFolder, QStringLiteral("brevan.lock"));
}

QString StationInstance::serverName(const QString& stationFolder) {
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder(stationFolder).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QStringLiteral("brevan-") + QString::fromLatin1(hash.toHex().left(24));
}

bool StationInstance::windowRunsIn(const QString& stationFolder) {
    const std::unique_ptr<QLockFile> lock = lockFor(stationFolder);
    if (lock->tryLock(0)) {
        lock->unlock();
        return false;
    }
    return lock->error() == QLockFile::LockFailedError;
}

StationInstance::Claim StationInstance::claim() {
    QDir().mkpath(m_folder);
    m_lock = lockFor(m_folder);
    const QDeadlineTimer deadline(ClaimWaitMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Claim::Claimed;
        }
        // Another process holds the lock: a window (which answers once it
        // listens) or a verb asking windowRunsIn (which lets go at once).
        if (m_lock->error() == QLockFile::LockFailedError && askRunningWindow())
            return Claim::OtherWindow;
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder takes no lock file (read-only, say): run without
            // the guard rather than not at all.
            listen();
            return Claim::Claimed;
        }
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool StationInstance::listen() {
    const QString name = serverName(m_folder);
    // This process holds the lock, so a socket of that name is a dead
    // window's leftover.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == ActivateRequest) {
                    socket->write(ActivateAnswer);
                    socket->flush();
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return m_server->listen(name);
}

bool StationInstance::askRunningWindow() {
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write(ActivateRequest);
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    return socket.readLine() == ActivateAnswer;
}
