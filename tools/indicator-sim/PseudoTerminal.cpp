#include "PseudoTerminal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

PseudoTerminal::~PseudoTerminal() {
    removeLink();
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::open(QString* error) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw mode: no echo, no CR/LF translation, every byte passed as it is.
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    const char* name = ::ptsname(m_master);
    if (!name) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_devicePath = QString::fromLocal8Bit(name);
    m_lineFreeAt = Clock::now();
    return true;
}

bool PseudoTerminal::link(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (info.exists() && !info.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link").arg(path);
        return false;
    }
    if (info.isSymLink())
        QFile::remove(path);
    if (::symlink(m_devicePath.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_linkPath = path;
    return true;
}

void PseudoTerminal::removeLink() {
    if (m_linkPath.isEmpty())
        return;
    // Only our own link: another simulator may have replaced it meanwhile.
    if (QFileInfo(m_linkPath).symLinkTarget() == m_devicePath)
        QFile::remove(m_linkPath);
    m_linkPath.clear();
}

qsizetype PseudoTerminal::send(const QByteArray& bytes, int baud, int chunk) {
    using namespace std::chrono;
    const auto byteTime = duration_cast<Clock::duration>(duration<double>(10.0 / baud));
    const auto start = std::max(Clock::now(), m_lineFreeAt);
    qsizetype dropped = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const auto now = Clock::now();
        // Characters whose ten bits have gone over the line by now.
        const qsizetype due =
            now < start ? 0 : std::min<qsizetype>((now - start) / byteTime, bytes.size());
        if (due > written) {
            const qsizetype want = due - written;
            const ssize_t n = ::write(m_master, bytes.constData() + written, size_t(want));
            dropped += want - (n > 0 ? qsizetype(n) : 0);
            written = due;
        }
        if (written < bytes.size()) {
            // Wake for the next group, but at most once a millisecond.
            const qsizetype next = std::min<qsizetype>(written + chunk, bytes.size());
            std::this_thread::sleep_until(
                std::max<Clock::time_point>(start + byteTime * next, now + milliseconds(1)));
        }
    }
    m_lineFreeAt = start + byteTime * bytes.size();
    return dropped;
}

QByteArray PseudoTerminal::receive(int timeoutMs) {
    QByteArray out;
    pollfd descriptor{m_master, POLLIN, 0};
    if (::poll(&descriptor, 1, timeoutMs) <= 0 || !(descriptor.revents & POLLIN)) {
        // Nobody has the line open (a hang-up): poll returns at once, so wait
        // here instead.
        if (descriptor.revents & POLLHUP)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return out;
    }
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}
