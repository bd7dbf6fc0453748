#pragma once

// The indicator's end of a pseudo-terminal for window tests: the main window
// opens path() as its serial device and the test writes frames into send().

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

class IndicatorLine {
public:
    IndicatorLine() {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) {
            m_master = -1;
            return;
        }
        termios tio{};
        ::tcgetattr(m_master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        ::close(slave);
    }
    ~IndicatorLine() { close(); }
    IndicatorLine(const IndicatorLine&) = delete;
    IndicatorLine& operator=(const IndicatorLine&) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString path() const { return m_path; }

    // Writes all of the bytes, letting the window read while the line's
    // buffer is full (the window reads on this same thread).
    bool send(const QByteArray& bytes) {
        qsizetype done = 0;
        QElapsedTimer waited;
        waited.start();
        while (m_master >= 0 && done < bytes.size() && waited.elapsed() < 10000) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                QTest::qWait(1);
        }
        return done == bytes.size();
    }

    // What the window wrote to the line: waits up to waitMs for at least
    // `atLeast` bytes (0: just waits), then takes all that has arrived.
    QByteArray received(qsizetype atLeast, int waitMs = 2000) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            char buffer[256];
            const ssize_t n = m_master >= 0 ? ::read(m_master, buffer, sizeof buffer) : -1;
            if (n > 0) {
                m_received.append(buffer, n);
                continue;
            }
            if ((atLeast > 0 && m_received.size() >= atLeast) || waited.elapsed() >= waitMs)
                break;
            QTest::qWait(5);
        }
        return std::exchange(m_received, QByteArray());
    }

    // Hangs up the line, as a pulled adapter does.
    void close() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_path;
    QByteArray m_received;
};
