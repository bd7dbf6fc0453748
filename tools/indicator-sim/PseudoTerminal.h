#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// The line end of a simulated indicator: the master side of a pseudo-terminal
// in raw mode. The program opens the other side as its serial port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pseudo-terminal; false with the reason in *error.
    bool open(QString* error);
    // The device path of the side the program opens (/dev/pts/N).
    QString devicePath() const { return m_devicePath; }

    // Places a symbolic link at path naming the device (replacing an old
    // link, never a file); removed again by the destructor.
    bool link(const QString& path, QString* error);
    void removeLink();

    // Sends bytes at the pace a line of the given baud rate allows (ten bits
    // per character), waiting as needed. They are handed over in groups of
    // up to chunk characters, each once its last character has gone over the
    // line: 1 is a bare line, larger groups are what a receive FIFO or a USB
    // adapter hands on. Characters the far end does not take (nobody has the
    // port open and the buffer is full) are dropped, as on a real line.
    // Returns the number of characters dropped.
    qsizetype send(const QByteArray& bytes, int baud, int chunk = 1);
    // What the program wrote to the line: waits up to timeoutMs for the first
    // bytes, then takes all that has arrived (empty when nothing came).
    QByteArray receive(int timeoutMs);
    // Time at which the line has finished sending what it was given.
    std::chrono::steady_clock::time_point lineFreeAt() const { return m_lineFreeAt; }

private:
    int m_master = -1;
    QString m_devicePath;
    QString m_linkPath;
    std::chrono::steady_clock::time_point m_lineFreeAt{};
};
