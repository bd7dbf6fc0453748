#include "records/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error) {
    return qt_error_string(error);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

Result<> CheckTargetIsAFile(const QString& target) {
    struct stat info {};
    if (::lstat(encoded(target).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    QString kind;
    if (S_ISLNK(info.st_mode))
        kind = QStringLiteral("tautan simbolik");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = QStringLiteral("berkas perangkat");
    else if (S_ISFIFO(info.st_mode))
        kind = QStringLiteral("FIFO");
    else if (S_ISDIR(info.st_mode))
        kind = QStringLiteral("folder");
    else
        kind = QStringLiteral("berkas khusus");
    return Failure(QStringLiteral("%1 adalah %2, bukan berkas biasa; tidak ditimpa. Pilih nama "
                                  "berkas lain.")
                       .arg(QDir::toNativeSeparators(target), kind));
}

OutputFile::OutputFile(const QString& target, Access access)
    : m_target(QFileInfo(target).absoluteFilePath()), m_access(access) {}

OutputFile::~OutputFile() {
    discard();
}

Error OutputFile::fail(const QString& reason) {
    discard();
    return Failure(reason);
}

Result<> OutputFile::open() {
    discard();
    if (const Result<> file = CheckTargetIsAFile(m_target); !file)
        return fail(file.error().text);
    const QFileInfo target(m_target);
    const mode_t mode = m_access == Access::OwnerOnly ? 0600 : 0666;
    // A new name of our own beside the target (never an existing file, never
    // followed through a link), so the rename stays within one file system.
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate = target.absoluteDir().filePath(
            QStringLiteral("%1.%2.part")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        m_fd = ::open(encoded(candidate).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (m_fd >= 0)
            m_temporary = candidate;
        else if ((error = errno) != EEXIST)
            break;
    }
    if (m_fd < 0)
        return fail(QStringLiteral("folder %1 tidak dapat ditulis (%2).")
                        .arg(QDir::toNativeSeparators(target.absolutePath()), systemText(error)));
    // A replaced export keeps the permissions its file had.
    struct stat existing {};
    if (m_access == Access::Shared && ::lstat(encoded(m_target).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
        ::fchmod(m_fd, existing.st_mode & 07777);
    return {};
}

Result<> OutputFile::write(const QByteArray& bytes) {
    if (m_fd < 0)
        return fail(QStringLiteral("berkas belum dibuka."));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(QStringLiteral("penulisan gagal (%1).")
                            .arg(systemText(written < 0 ? errno : ENOSPC)));
        data += written;
        left -= written;
    }
    return {};
}

Result<> OutputFile::commit() {
    if (m_fd < 0)
        return fail(QStringLiteral("berkas belum dibuka."));
    if (::fsync(m_fd) != 0)
        return fail(
            QStringLiteral("berkas tidak dapat disimpan ke disk (%1).").arg(systemText(errno)));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(QStringLiteral("berkas tidak dapat ditutup (%1).").arg(systemText(errno)));
    // Something put under the name since open() is refused as well.
    if (const Result<> file = CheckTargetIsAFile(m_target); !file)
        return fail(file.error().text);
    if (::rename(encoded(m_temporary).constData(), encoded(m_target).constData()) != 0)
        return fail(
            QStringLiteral("berkas tidak dapat dipindah ke namanya (%1).").arg(systemText(errno)));
    m_temporary.clear();
    // The new name is made durable too; a file system that cannot sync a
    // folder has the file in place all the same.
    const int folder = ::open(encoded(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void OutputFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
}
