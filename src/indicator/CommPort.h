#pragma once

#include "indicator/LineSettings.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The serial port control of the main window, over QSerialPort: a port
// number (or a device path), line settings, a read length and a receive
// threshold, open and close, and a receive event on the user-interface
// thread once at least the threshold's number of characters is waiting.
class CommPort : public QObject {
    Q_OBJECT
public:
    // The kind of the last event raised by OnComm.
    enum class Event {
        None,
        Receive,  // at least the threshold's number of characters is waiting
        PortLost, // the device went away (adapter pulled, far end gone); the port is closed
    };

    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    // Port number n names COMn on Windows and /dev/ttyS(n-1) elsewhere;
    // 0 means no port.
    void setCommPort(int number);
    int commPort() const { return m_portNumber; }
    // A device path that overrides the port number (a USB adapter, a
    // pseudo-terminal); empty to use the port number.
    void setDevice(const QString& device);
    QString device() const { return m_device; }
    // The device the port opens: the override, or the port number's device,
    // or empty when neither is set.
    QString deviceName() const;
    static QString portNumberDevice(int number);

    // Takes line settings such as "9600,N,8,1". A text that cannot be used
    // leaves the port without line settings (so it will not open) and gives
    // the error LineSettings::parse gives.
    Result<> setSettings(const QString& text);
    QString settings() const { return m_settingsText; }
    bool hasSettings() const { return m_hasSettings; }
    LineSettings lineSettings() const { return m_line; }

    // The most characters one input() takes; 0 takes all that wait.
    void setInputLen(int length);
    int inputLen() const { return m_inputLen; }
    // Receive events are raised once at least this many characters wait;
    // 0 raises none.
    void setRThreshold(int threshold);
    int rThreshold() const { return m_threshold; }

    // Opens or closes the port. Opening needs a device and line settings;
    // false when it fails, with the reason in errorText(). Waiting input from
    // before the opening is discarded.
    bool setPortOpen(bool open);
    bool portOpen() const;
    // Why the last open failed or the port was lost, in the operator's language.
    QString errorText() const { return m_errorText; }

    int inBufferCount() const;
    // Takes up to inputLen() waiting characters, oldest first.
    QByteArray input();
    // Queues bytes for the line (a request to a polled indicator); they go out
    // from the event loop. False when the port is closed or refuses them.
    bool output(QByteArrayView bytes);
    Event commEvent() const { return m_event; }

signals:
    // Raised on the thread of the port for each event; commEvent() tells its kind.
    void OnComm();

private:
    void checkReceive();
    void applyWakeThreshold();
    void onError(QSerialPort::SerialPortError error);
    void raise(Event event);

    QSerialPort* m_port;
    int m_portNumber = 0;
    QString m_device;
    QString m_settingsText;
    LineSettings m_line;
    bool m_hasSettings = false;
    int m_inputLen = 0;
    int m_threshold = 0;
    Event m_event = Event::None;
    QString m_errorText;
    bool m_recheckQueued = false;
};
