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
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_mutex;
QString g_headFile;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

Result<std::optional<LedgerHead>> ReadLedgerHead(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::optional<LedgerHead>();
    const QString shown = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat dibaca.").arg(shown),
                       file.errorString());
    LedgerHead head;
    bool seqRead = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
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

Result<> WriteLedgerHead(const QString& path, const LedgerHead& head) {
    const QByteArray text = "id=" + head.id.toLatin1() + "\nseq=" + QByteArray::number(head.seq) +
                            "\nmac=" + head.mac.toLatin1() +
                            "\nticket=" + QByteArray::number(head.ticket) +
                            "\ncounter=" + QByteArray::number(head.counter) + '\n';
    const QString temporary =
        path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QByteArray name = QFile::encodeName(temporary);
    auto fail = [&](const QString& why) {
        ::unlink(name.constData());
        return Failure(QStringLiteral("Berkas kepala buku besar %1 tidak dapat ditulis.")
                           .arg(QDir::toNativeSeparators(path)),
                       why);
    };
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errnoText());
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = errnoText();
            ::close(fd);
            return fail(why);
        }
        written += n;
    }
    // Not waited for: the head is written after the database's commit has
    // reached the disk, so a power cut can only leave it behind the database
    // (one or two saves less to check against), never ahead of it, and the
    // operator does not wait for a second disk sync on every save. The
    // write-out is started now rather than at the system's next flush.
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (::close(fd) != 0)
        return fail(errnoText());
    if (::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errnoText());
    return {};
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
