#include "records/StationLock.h"

#include "core/ProgramPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int PollMilliseconds = 50;

} // namespace

StationLock::~StationLock() {
    release();
}

StationLock::StationLock(StationLock&& other) noexcept
    : m_fd(other.m_fd), m_busy(other.m_busy), m_problem(std::move(other.m_problem)) {
    other.m_fd = -1;
}

StationLock& StationLock::operator=(StationLock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_busy = other.m_busy;
        m_problem = std::move(other.m_problem);
        other.m_fd = -1;
    }
    return *this;
}

QString StationLock::filePath(const QString& stationFolder) {
    return joinPath(stationFolder, QStringLiteral("brevan.save-lock"));
}

void StationLock::release() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the file lets the lock go
    m_fd = -1;
}

bool StationLock::take(const QString& stationFolder, Mode mode, int waitMilliseconds) {
    release();
    m_busy = false;
    m_problem.clear();
    const QString path = filePath(stationFolder);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_problem = QStringLiteral("berkas kunci %1 tidak dapat dibuka: %2")
                        .arg(QDir::toNativeSeparators(path), qt_error_string(errno));
        return false;
    }
    const int operation = (mode == Mode::Saving ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const QDeadlineTimer deadline = waitMilliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                         : QDeadlineTimer(waitMilliseconds);
    for (;;) {
        if (::flock(fd, operation) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_problem = QStringLiteral("berkas kunci %1 tidak dapat dikunci: %2")
                            .arg(QDir::toNativeSeparators(path), qt_error_string(errno));
            ::close(fd);
            return false;
        }
        if (errno == EWOULDBLOCK && deadline.hasExpired())
            break;
        QThread::msleep(PollMilliseconds);
    }
    ::close(fd);
    m_busy = true;
    m_problem = mode == Mode::Saving
                    ? QStringLiteral("database stasiun di folder %1 sedang dipulihkan dari "
                                     "cadangan oleh proses lain.")
                          .arg(QDir::toNativeSeparators(stationFolder))
                    : QStringLiteral("proses Brevan lain (jendela program, perintah brevan atau "
                                     "alat stasiun) sedang memakai database di folder %1.")
                          .arg(QDir::toNativeSeparators(stationFolder));
    return false;
}
