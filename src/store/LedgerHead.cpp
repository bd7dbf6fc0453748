#include "store/LedgerHead.h"

#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_mutex;
QString g_headFile;

constexpr qsizetype HeadSectorSize = 512;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Holds the folder of a head file: alone while the head's spare is written
// and traded for it, shared while the head is read. The head and its spare
// trade files, so a reader could otherwise hold a file that has just become
// the spare and is being written again; the lock is on the folder because
// the files move. Without a lock (a folder that cannot be locked) the caller
// goes on unlocked.
class FolderLock {
public:
    FolderLock(const QString& headPath, int mode)
        : m_fd(::open(QFile::encodeName(QFileInfo(headPath).absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (m_fd >= 0 && ::flock(m_fd, mode) != 0) {
            if (errno == EINTR)
                continue;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

namespace {

// The head at path, read by whoever holds its folder. Plain system calls: the
// station reads it twice on every save.
Result<std::optional<LedgerHead>> readHeadAt(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return std::optional<LedgerHead>();
    QByteArray text;
    bool readAll = fd >= 0;
    while (readAll) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readAll = n == 0;
            break;
        }
        text.append(buffer, n);
    }
    const QString why = readAll ? QString() : errnoText();
    if (fd >= 0)
        ::close(fd);
    if (!readAll)
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat dibaca.").arg(shown),
                       why);
    LedgerHead head;
    bool seqRead = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        const QString value = QString::fromLatin1(line.mid(equals + 1));
        if (name == "id")
            head.id = value;
        else if (name == "seq")
            head.seq = value.toLongLong(&seqRead);
        else if (name == "mac")
            head.mac = value;
        else if (name == "ticket")
            head.ticket = value.toLongLong();
        else if (name == "counter")
            head.counter = value.toLongLong();
    }
    if (head.id.isEmpty() || !seqRead)
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak berisi kepala buku besar. "
                                      "Pulihkan berkas itu dari cadangan.")
                           .arg(shown));
    return std::optional<LedgerHead>(head);
}

} // namespace

Result<std::optional<LedgerHead>> ReadLedgerHead(const QString& path) {
    const FolderLock lock(path, LOCK_SH);
    return readHeadAt(path);
}

namespace {

void startWriteOut(int fd) {
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
#endif
}

// Writes all of text at the start of fd and cuts the file there.
bool writeWhole(int fd, const QByteArray& text) {
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.constData() + written, size_t(text.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    if (::ftruncate(fd, text.size()) != 0)
        return false;
    // Not waited for: the head is written after the database's commit has
    // reached the disk, so a power cut can only leave it behind the database
    // (one or two saves less to check against), never ahead of it, and the
    // operator does not wait for a second disk sync on every save. The
    // write-out is started now rather than at the system's next flush.
    startWriteOut(fd);
    return true;
}

} // namespace

namespace {

// Replaces the head at path; locked tells whether the caller holds its folder
// alone (only then may the spare be written and traded).
Result<> writeHeadAt(const QString& path, const LedgerHead& head, bool locked) {
    QByteArray text = "id=" + head.id.toLatin1() + "\nseq=" + QByteArray::number(head.seq) +
                      "\nmac=" + head.mac.toLatin1() +
                      "\nticket=" + QByteArray::number(head.ticket) +
                      "\ncounter=" + QByteArray::number(head.counter) + '\n';
    // Padded with empty lines to whole disk sectors: the spare is written
    // over in place and keeps its size, so a power cut during the write
    // leaves either the earlier head or this one, never a cut one.
    text.append((HeadSectorSize - text.size() % HeadSectorSize) % HeadSectorSize, '\n');
    const QByteArray target = QFile::encodeName(path);
    auto failure = [&path](const QString& why) {
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat ditulis.")
                           .arg(QDir::toNativeSeparators(path)),
                       why);
    };

#ifdef Q_OS_LINUX
    // The new head goes into a spare file kept beside it, which then trades
    // places with the head in one step: a reader always finds a whole head,
    // and no file is deleted on each save (on some file systems deleting one
    // waits for a disk write of its own).
    const QByteArray spare = target + ".spare";
    if (locked) {
        const int fd = ::open(spare.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || !writeWhole(fd, text)) {
            const QString why = errnoText();
            if (fd >= 0)
                ::close(fd);
            return failure(why);
        }
        int traded =
            ::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
        if (traded != 0 && errno == ENOENT) // the first head: the spare becomes it
            traded = ::rename(spare.constData(), target.constData());
        const int tradeError = errno;
        ::close(fd);
        if (traded == 0)
            return {};
        if (tradeError != EINVAL && tradeError != ENOSYS && tradeError != EOPNOTSUPP) {
            errno = tradeError;
            return failure(errnoText());
        }
    }
    // A folder that cannot be locked or a file system that cannot trade two
    // names: a fresh file renamed over the head.
#endif
    const QByteArray name =
        QFile::encodeName(path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid()));
    const int fresh = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fresh < 0)
        return failure(errnoText());
    const bool written = writeWhole(fresh, text);
    const QString writeError = written ? QString() : errnoText();
    const bool closed = ::close(fresh) == 0;
    if (written && closed && ::rename(name.constData(), target.constData()) == 0)
        return {};
    const QString why = written ? errnoText() : writeError;
    ::unlink(name.constData());
    return failure(why);
}

} // namespace

Result<> WriteLedgerHead(const QString& path, const LedgerHead& head) {
    const FolderLock lock(path, LOCK_EX);
    return writeHeadAt(path, head, lock.held());
}

Result<>
UpdateLedgerHead(const QString& path,
                 const std::function<LedgerHead(const std::optional<LedgerHead>&)>& update) {
    const FolderLock lock(path, LOCK_EX);
    // A head that cannot be read is replaced, as a write without reading would.
    const Result<std::optional<LedgerHead>> current = readHeadAt(path);
    return writeHeadAt(path, update(current ? *current : std::nullopt), lock.held());
}

void SetLedgerHeadFile(const QString& path) {
    QMutexLocker lock(&g_mutex);
    g_headFile = path;
}

QString LedgerHeadPathFor(const QSqlDatabase& db) {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_headFile.isEmpty())
            return g_headFile;
    }
    const QString key = LedgerKeyPathFor(db);
    return key.isEmpty() ? QString() : QFileInfo(key).dir().filePath(LedgerHeadFileName);
}
