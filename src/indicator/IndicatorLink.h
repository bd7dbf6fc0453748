#pragma once

#include "indicator/FrameFormat.h"

#include <QObject>
#include <QString>
#include <functional>

class CommPort;
class QTimer;

// What opening the link needs, taken from the settings in force at the moment
// of Connect.
struct IndicatorPortConfig {
    int commPort = 0;       // 0: no port
    QString device;         // overrides the port number's device when set
    QString lineSettings;   // "9600,N,8,1"
    bool continuous = true; // reads of 26 characters; false: 13
    QString frameFormat;    // FrameFormat value; empty reads A12E frames
};

// When a weight has settled: every frame of the last stableTime milliseconds
// held the same weight, and that run of frames began at least stableTime ago
// (so one frame followed by silence settles stableTime after it). A frame of
// another weight, in motion, over range or without a number ends it at once.
class StabilityJudge {
public:
    explicit StabilityJudge(qint64 stableTime = 1000) : m_stableTime(stableTime) {}
    void setStableTime(qint64 milliseconds) { m_stableTime = milliseconds; }
    qint64 stableTime() const { return m_stableTime; }

    void frame(const IndicatorReading& reading, qint64 now);
    void reset() { m_running = false; }
    bool isStable(qint64 now) const { return m_running && now - m_runStart >= m_stableTime; }
    // When the current run settles if nothing else arrives; -1 when no run.
    qint64 settlesAt() const { return m_running ? m_runStart + m_stableTime : -1; }

private:
    qint64 m_stableTime;
    bool m_running = false;
    float m_runWeight = 0;
    qint64 m_runStart = 0;
};

// The serial link to the weighing indicator: owns the port, collects and
// decodes the frames, judges stability and keeps the port state. Everything
// happens on the thread of the object; the window learns of it through the
// signals. Time comes from a clock given from outside (milliseconds, steady),
// so tests run on a fake clock.
class IndicatorLink : public QObject {
    Q_OBJECT
public:
    using MonotonicClock = std::function<qint64()>;

    // Read lengths: the most characters taken in one read.
    static constexpr int ContinuousReadLength = 26;
    static constexpr int ShortReadLength = 13;

    explicit IndicatorLink(QObject* parent = nullptr);
    ~IndicatorLink() override;

    void setClock(MonotonicClock clock);
    void setStableTime(int milliseconds) { m_judge.setStableTime(milliseconds); }
    // How long bytes may arrive without forming a frame before the hint.
    void setNoFrameHintTime(int milliseconds) { m_hintTime = milliseconds; }

    // Checks the settings that opening would use; the reason when they cannot
    // be used (bad line settings or frame format), empty when they can.
    static QString configProblem(const IndicatorPortConfig& config);

    // Sets the port up from config and opens it. False, with the reason in
    // errorText(), when the settings cannot be used or the port will not open.
    bool open(const IndicatorPortConfig& config);
    // Closes the port; nothing stays takeable.
    void close();
    bool isOpen() const;
    // The device of the last open (or try); empty when no port is set.
    QString deviceName() const;
    QString errorText() const { return m_errorText; }
    CommPort* port() const { return m_port; }

    // Bytes from the line (the port's receive events hand them over here).
    void receive(QByteArrayView bytes);
    // Re-judges what depends on time alone (a weight settling in silence).
    void poll();

    // The reading of the last frame; hasReading() is false before the first
    // frame of a connection, after closing and after a stretch of noise.
    bool hasReading() const { return m_hasReading; }
    const IndicatorReading& reading() const { return m_reading; }
    bool isStable() const;
    qint64 now() const { return m_clock(); }

signals:
    // A frame arrived (every frame, whether or not it changed anything).
    void readingChanged();
    // The reading became takeable or stopped being so.
    void stableChanged(bool stable);
    // The reading was dropped (noise for a while): nothing to show.
    void readingLost();
    // Bytes have arrived for a while without forming one frame: wrong baud
    // rate or frame format.
    void noFramesHint();
    // The device went away while open; the port is closed.
    void portLost(const QString& reason);

private:
    void onComm();
    void clearReading();
    void judge();

    CommPort* m_port;
    QTimer* m_settleTimer;
    MonotonicClock m_clock;
    FrameDecoder m_decoder;
    StabilityJudge m_judge;
    IndicatorReading m_reading;
    bool m_hasReading = false;
    bool m_stable = false;
    // The moment the settle timer was started for.
    qint64 m_settleAt = -1;
    int m_readLength = ContinuousReadLength;
    qint64 m_hintTime = 3000;
    // When the first byte since the last frame (or the opening) arrived; -1
    // while no such byte waits.
    qint64 m_noiseSince = -1;
    bool m_hintGiven = false;
    QString m_errorText;
};
