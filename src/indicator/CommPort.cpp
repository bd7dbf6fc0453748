#include "indicator/CommPort.h"

#include <QFileInfo>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

CommPort::CommPort(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &CommPort::checkReceive);
    connect(m_port, &QSerialPort::errorOccurred, this, &CommPort::onError);
}

CommPort::~CommPort() = default;

void CommPort::setCommPort(int number) {
    m_portNumber = number;
}

void CommPort::setDevice(const QString& device) {
    m_device = device.trimmed();
}

QString CommPort::portNumberDevice(int number) {
    if (number <= 0)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString CommPort::deviceName() const {
    if (m_portNumber <= 0)
        return QString();
    return m_device.isEmpty() ? portNumberDevice(m_portNumber) : m_device;
}

Result<> CommPort::setSettings(const QString& text) {
    const Result<LineSettings> parsed = LineSettings::parse(text);
    if (!parsed) {
        m_hasSettings = false;
        m_settingsText.clear();
        return parsed.error();
    }
    m_line = *parsed;
    m_hasSettings = true;
    m_settingsText = text;
    return Done{};
}

void CommPort::setInputLen(int length) {
    m_inputLen = qMax(0, length);
}

void CommPort::setRThreshold(int threshold) {
    m_threshold = qMax(0, threshold);
    applyWakeThreshold();
}

void CommPort::applyWakeThreshold() {
#ifdef Q_OS_UNIX
    // Without this every arriving character makes the port readable, and the
    // event loop and QSerialPort run for each one (about a thousand times a
    // second at 9600 baud) although only a full threshold raises an event.
    // With VMIN at the threshold and VTIME 0 the terminal driver reports the
    // port readable once that many characters wait; a hang-up is still
    // reported at once, and reads stay non-blocking.
    if (!m_port->isOpen())
        return;
    termios tio{};
    const int fd = int(m_port->handle());
    if (::tcgetattr(fd, &tio) != 0)
        return;
    tio.c_cc[VMIN] = cc_t(qBound(1, m_threshold, 255));
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
#endif
}

bool CommPort::portOpen() const {
    return m_port->isOpen();
}

int CommPort::inBufferCount() const {
    return m_port->isOpen() ? int(m_port->bytesAvailable()) : 0;
}

bool CommPort::setPortOpen(bool open) {
    if (!open) {
        if (m_port->isOpen())
            m_port->close();
        return true;
    }
    if (m_port->isOpen())
        return true;
    const QString name = deviceName();
    if (name.isEmpty()) {
        m_errorText = QStringLiteral("nomor port belum diatur");
        return false;
    }
    if (!m_hasSettings) {
        m_errorText = QStringLiteral("pengaturan jalur (kecepatan, paritas, bit data, bit stop) "
                                     "tidak dapat dipakai");
        return false;
    }
    m_port->setPortName(name);
    m_port->setBaudRate(m_line.baudRate);
    m_port->setParity(m_line.parity);
    m_port->setDataBits(m_line.dataBits);
    m_port->setStopBits(m_line.stopBits);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString system = m_port->errorString();
        switch (m_port->error()) {
        case QSerialPort::DeviceNotFoundError:
            m_errorText = QStringLiteral("perangkat tidak ditemukan");
            break;
        case QSerialPort::PermissionError: {
            const QFileInfo info(name);
            if (info.exists() && (!info.isReadable() || !info.isWritable()))
                m_errorText = QStringLiteral("tidak ada izin membuka perangkat ini");
            else
                m_errorText = QStringLiteral("port sedang dipakai program lain");
            break;
        }
        case QSerialPort::UnsupportedOperationError:
            m_errorText =
                QStringLiteral("perangkat menolak pengaturan jalur %1").arg(m_line.toString());
            break;
        default:
            m_errorText = QStringLiteral("port tidak dapat dibuka");
            break;
        }
        if (!system.isEmpty())
            m_errorText += QStringLiteral(" (%1)").arg(system);
        m_port->clearError();
        return false;
    }
    // What waited on the line before the opening is old news.
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
    applyWakeThreshold();
    m_errorText.clear();
    m_event = Event::None;
    return true;
}

QByteArray CommPort::input() {
    if (!m_port->isOpen())
        return QByteArray();
    const qint64 waiting = m_port->bytesAvailable();
    const qint64 count = m_inputLen > 0 ? qMin<qint64>(m_inputLen, waiting) : waiting;
    return m_port->read(count);
}

bool CommPort::output(QByteArrayView bytes) {
    if (!m_port->isOpen())
        return false;
    return m_port->write(bytes.data(), bytes.size()) == bytes.size();
}

void CommPort::raise(Event event) {
    m_event = event;
    emit OnComm();
}

void CommPort::checkReceive() {
    m_recheckQueued = false;
    if (m_threshold <= 0 || !m_port->isOpen())
        return;
    const qint64 before = m_port->bytesAvailable();
    if (before < m_threshold)
        return;
    raise(Event::Receive);
    // More than one read's worth may wait: raise the next event once the
    // handler has returned, as long as it takes characters.
    if (m_port->isOpen() && !m_recheckQueued) {
        const qint64 after = m_port->bytesAvailable();
        if (after >= m_threshold && after < before) {
            m_recheckQueued = true;
            QTimer::singleShot(0, this, &CommPort::checkReceive);
        }
    }
}

void CommPort::onError(QSerialPort::SerialPortError error) {
    if (!m_port->isOpen())
        return;
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        // No error, or a time-out of a waiting call the program does not make.
        return;
    }
    // A device that fails to read is gone for good (an adapter pulled, the far
    // end of a pseudo-terminal closed): it would report the same failure at
    // every turn of the event loop. Close it and say so.
    m_errorText = QStringLiteral("perangkat terlepas atau tidak menjawab lagi");
    if (error == QSerialPort::ResourceError && !m_port->errorString().isEmpty())
        m_errorText += QStringLiteral(" (%1)").arg(m_port->errorString());
    m_port->close();
    m_port->clearError();
    raise(Event::PortLost);
}
