#pragma once

#include "core/Result.h"
#include "indicator/FrameFormat.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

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
    // PollCommand: the request a polled indicator answers, with \r, \n, \t,
    // \\ and \xHH escapes. Empty: the indicator sends by itself, unless its
    // format only answers requests (then the format's own request is sent).
    QString pollCommand;
    int pollInterval = 200; // PollInterval, milliseconds between requests
};

// The bytes a PollCommand value stands for; an Invalid error, whose text is
// the reason, when a character or an escape cannot be read.
Result<QByteArray> parsePollCommand(const QString& text);
// The PollCommand value that stands for these bytes.
QString pollCommandText(QByteArrayView bytes);

// How the link judges the readings (the optional keys of [Setting]).
struct IndicatorJudgement {
    int stableTime = 1000;   // StableTime, milliseconds
    int stableBand = 1;      // StableBand, divisions
    double division = 0;     // Division; 0: the frame's own, else one unit of the last decimal
    int frameTimeout = 2000; // FrameTimeout, milliseconds (continuous mode)
};

// When a weight has settled, as weighing indicators judge it: over the last
// stableTime milliseconds no frame carried motion, overload or no number, and
// every weight (the one in force when that time began included) lay within
// band divisions of the others. One frame followed by silence settles
// stableTime after it. The division is the indicator's d; 0 takes the one the
// frame gives (TOLEDO status A), else one unit of the last decimal the
// indicator sends (0.1 for 1234.5).
class StabilityJudge {
public:
    explicit StabilityJudge(qint64 stableTime = 1000) : m_stableTime(stableTime) {}
    void setStableTime(qint64 milliseconds) { m_stableTime = milliseconds; }
    qint64 stableTime() const { return m_stableTime; }
    void setBand(int divisions) { m_band = qMax(0, divisions); }
    int band() const { return m_band; }
    void setDivision(double division) { m_division = division > 0 ? division : 0; }
    // The division in use for a frame of that many decimals that gives
    // sentDivision (0: none) as the indicator's own.
    double divisionFor(int decimals, double sentDivision = 0) const;

    void frame(const IndicatorReading& reading, qint64 now);
    void reset();
    bool isStable(qint64 now) const { return m_settlesAt >= 0 && now >= m_settlesAt; }
    // When the weight settles if nothing else arrives; -1 when it cannot.
    qint64 settlesAt() const { return m_settlesAt; }

private:
    struct Frame {
        qint64 at;
        double weight;
        bool good;
        int decimals;
    };
    qint64 m_stableTime;
    int m_band = 1;
    double m_division = 0;
    // The frames of the last stableTime, and the one in force when it began.
    QList<Frame> m_frames;
    qint64 m_settlesAt = -1;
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
    void setJudgement(const IndicatorJudgement& judgement);
    const StabilityJudge& judge() const { return m_judge; }
    // How long bytes may arrive without forming a frame before the hint.
    void setNoFrameHintTime(int milliseconds) { m_hintTime = milliseconds; }

    // Checks the settings that opening would use: an Invalid error, whose text
    // is the reason, when they cannot be used (bad line settings, frame format
    // or poll command).
    static Result<> checkConfig(const IndicatorPortConfig& config);

    // Sets the port up from config and opens it. The error's text says why
    // when the settings cannot be used or the port will not open.
    Result<> open(const IndicatorPortConfig& config);
    // Closes the port; nothing stays takeable.
    void close();
    bool isOpen() const;
    // The device of the last open (or try); empty when no port is set.
    QString deviceName() const;
    // The frame format of the last open.
    const FrameFormat& format() const { return m_decoder.format(); }
    CommPort* port() const { return m_port; }

    // Bytes from the line (the port's receive events hand them over here).
    void receive(QByteArrayView bytes);
    // Re-judges what depends on time alone (a weight settling in silence) and,
    // for a polled indicator, sends the next request once it is due.
    void poll();
    // The request sent to a polled indicator; empty when it is not polled.
    QByteArray pollRequest() const { return m_pollRequest; }

    // The reading of the last frame; hasReading() is false before the first
    // frame of a connection, after closing and after a stretch of noise.
    bool hasReading() const { return m_hasReading; }
    const IndicatorReading& reading() const { return m_reading; }
    bool isStable() const;
    // Bytes that formed no frame (an error line, another print format, noise)
    // came after the last frame: the weight shown is stale and not takeable
    // until frames come back and settle.
    bool isUnreadable() const { return m_unreadable; }
    // In continuous mode, or polling: no frame has come for the frame timeout
    // (a pulled cable, an indicator switched off or not answering). Nothing
    // is takeable then.
    bool isSilent() const;
    // How long the line has been silent, in milliseconds (0 when not).
    qint64 silentFor() const;
    qint64 now() const { return m_clock(); }

signals:
    // A frame arrived (every frame, whether or not it changed anything).
    void readingChanged();
    // The reading became takeable or stopped being so.
    void stableChanged(bool stable);
    // The reading was dropped (noise for a while): nothing to show.
    void readingLost();
    // Bytes that formed no frame came after the reading, or frames came back.
    void unreadableChanged(bool unreadable);
    // Bytes have arrived for a while without forming one frame: wrong baud
    // rate or frame format.
    void noFramesHint();
    // The device went away while open; the port is closed.
    void portLost(const QString& reason);
    // The line fell silent for the frame timeout, or spoke again.
    void silenceChanged(bool silent);

private:
    void onComm();
    void clearReading();
    void setUnreadable(bool unreadable);
    void judgeNow();
    void requestIfDue();

    CommPort* m_port;
    QTimer* m_settleTimer;
    QTimer* m_silenceTimer;
    QTimer* m_pollTimer;
    MonotonicClock m_clock;
    FrameDecoder m_decoder;
    StabilityJudge m_judge;
    IndicatorReading m_reading;
    bool m_hasReading = false;
    bool m_unreadable = false;
    bool m_stable = false;
    bool m_silent = false;
    bool m_continuous = false;
    int m_frameTimeout = 2000;
    QByteArray m_pollRequest;
    int m_pollInterval = 200;
    // When the last request went out; -1 before the first.
    qint64 m_lastRequestAt = -1;
    // The last frame of this connection, or its opening; -1 while closed.
    qint64 m_lastFrameAt = -1;
    // The moment the settle timer was started for.
    qint64 m_settleAt = -1;
    int m_readLength = ContinuousReadLength;
    qint64 m_hintTime = 3000;
    // When the first byte since the last frame (or the opening) arrived; -1
    // while no such byte waits.
    qint64 m_noiseSince = -1;
    bool m_hintGiven = false;
};
