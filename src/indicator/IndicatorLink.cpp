#include "indicator/IndicatorLink.h"

#include "indicator/CommPort.h"
#include "indicator/LineSettings.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cctype>
#include <cmath>

namespace {

Error invalid(const QString& reason) {
    return Error{Error::Kind::Invalid, reason, {}};
}

} // namespace

Result<QByteArray> parsePollCommand(const QString& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return invalid(
                QStringLiteral("karakter di luar ASCII pada posisi %1; tulis sebagai \\xHH")
                    .arg(i + 1));
        if (c != QLatin1Char('\\')) {
            out.append(char(c.unicode()));
            continue;
        }
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        ++i;
        if (next == QLatin1Char('r')) {
            out.append('\r');
        } else if (next == QLatin1Char('n')) {
            out.append('\n');
        } else if (next == QLatin1Char('t')) {
            out.append('\t');
        } else if (next == QLatin1Char('\\')) {
            out.append('\\');
        } else if (next == QLatin1Char('x') || next == QLatin1Char('X')) {
            bool ok = false;
            const QString hex = text.mid(i + 1, 2);
            const auto isHex = [](QChar h) { return std::isxdigit(h.unicode()) != 0; };
            const uint value =
                hex.size() == 2 && isHex(hex[0]) && isHex(hex[1]) ? hex.toUInt(&ok, 16) : 0;
            if (!ok)
                return invalid(QStringLiteral("\\x pada posisi %1 harus diikuti dua angka "
                                              "heksadesimal")
                                   .arg(i));
            out.append(char(value));
            i += 2;
        } else {
            return invalid(QStringLiteral("\\%1 pada posisi %2 tidak dikenal (pakai \\r, \\n, "
                                          "\\t, \\\\ atau \\xHH)")
                               .arg(next)
                               .arg(i));
        }
    }
    return out;
}

QString pollCommandText(QByteArrayView bytes) {
    // Blanks at either end are written as escapes: the settings file drops
    // them around a value.
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool atEnd = i == 0 || i == bytes.size() - 1;
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (uchar(c) < 0x20 || uchar(c) > 0x7e || (c == ' ' && atEnd))
            out += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

double StabilityJudge::divisionFor(int decimals, double sentDivision) const {
    if (m_division > 0)
        return m_division;
    if (sentDivision > 0)
        return sentDivision;
    return std::pow(10.0, -qBound(0, decimals, 9));
}

void StabilityJudge::reset() {
    m_frames.clear();
    m_settlesAt = -1;
}

void StabilityJudge::frame(const IndicatorReading& reading, qint64 now) {
    const bool good = reading.status == IndicatorReading::Status::Weight;
    m_frames.append(Frame{now, reading.weight, good, reading.decimals});
    // Keep the frames of the last stableTime and the one in force before them.
    qsizetype firstInWindow = 0;
    while (firstInWindow < m_frames.size() && m_frames[firstInWindow].at <= now - m_stableTime)
        ++firstInWindow;
    if (firstInWindow > 1)
        m_frames.remove(0, firstInWindow - 1);

    // The longest run of good frames, ending with this one, whose weights lie
    // within the band of each other: it settles stableTime after it began.
    m_settlesAt = -1;
    if (!good)
        return;
    // Weights come in whole divisions: half a division of margin keeps the
    // binary error of 1234.51 - 1234.50 (0.0100000000002) within one.
    const double limit = (m_band + 0.5) * divisionFor(reading.decimals, reading.division);
    double low = reading.weight;
    double high = reading.weight;
    qint64 runStart = now;
    for (qsizetype i = m_frames.size() - 2; i >= 0; --i) {
        const Frame& f = m_frames[i];
        if (!f.good)
            break;
        const double newLow = qMin(low, f.weight);
        const double newHigh = qMax(high, f.weight);
        if (newHigh - newLow > limit)
            break;
        low = newLow;
        high = newHigh;
        runStart = f.at;
    }
    m_settlesAt = runStart + m_stableTime;
}

IndicatorLink::IndicatorLink(QObject* parent)
    : QObject(parent), m_port(new CommPort(this)), m_settleTimer(new QTimer(this)),
      m_silenceTimer(new QTimer(this)), m_pollTimer(new QTimer(this)) {
    m_port->setObjectName(QStringLiteral("MSComm1"));
    for (QTimer* timer : {m_settleTimer, m_silenceTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &IndicatorLink::poll);
    }
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &IndicatorLink::poll);
    connect(m_port, &CommPort::OnComm, this, &IndicatorLink::onComm);
    setClock({});
}

IndicatorLink::~IndicatorLink() = default;

void IndicatorLink::setClock(MonotonicClock clock) {
    if (!clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return timer->elapsed(); };
    }
    m_clock = std::move(clock);
}

void IndicatorLink::setJudgement(const IndicatorJudgement& judgement) {
    m_judge.setStableTime(qMax(0, judgement.stableTime));
    m_judge.setBand(judgement.stableBand);
    m_judge.setDivision(judgement.division);
    m_frameTimeout = qMax(0, judgement.frameTimeout);
}

Result<> IndicatorLink::checkConfig(const IndicatorPortConfig& config) {
    if (const Result<LineSettings> line = LineSettings::parse(config.lineSettings); !line)
        return line.error().prefixed(QStringLiteral("pengaturan jalur \"%1\" tidak dapat dipakai: ")
                                         .arg(config.lineSettings));
    if (const Result<FrameFormat> format = FrameFormat::parse(config.frameFormat); !format)
        return format.error().prefixed(QStringLiteral("FrameFormat: "));
    if (const Result<QByteArray> poll = parsePollCommand(config.pollCommand); !poll)
        return poll.error().prefixed(
            QStringLiteral("PollCommand \"%1\": ").arg(config.pollCommand));
    return Done{};
}

Result<> IndicatorLink::open(const IndicatorPortConfig& config) {
    close();
    m_port->setCommPort(config.commPort);
    m_port->setDevice(config.device);
    if (const Result<> usable = checkConfig(config); !usable)
        return usable;
    // Checked just now: the settings, the format and the request all parse.
    (void)m_port->setSettings(config.lineSettings);
    // Every arrival raises a receive event, so a frame is read as soon as its
    // end is in; one read still takes at most the read length.
    m_readLength = config.continuous ? ContinuousReadLength : ShortReadLength;
    m_continuous = config.continuous;
    m_port->setInputLen(m_readLength);
    m_port->setRThreshold(1);
    const FrameFormat format = *FrameFormat::parse(config.frameFormat);
    m_decoder = FrameDecoder(format);
    m_pollRequest = *parsePollCommand(config.pollCommand);
    if (m_pollRequest.isEmpty() && format.pollOnly())
        m_pollRequest = format.defaultPollCommand();
    m_pollInterval = qMax(1, config.pollInterval);
    if (!m_port->setPortOpen(true)) {
        m_pollRequest.clear();
        return Failure(m_port->errorText());
    }
    m_lastFrameAt = now();
    m_lastRequestAt = -1;
    if (!m_pollRequest.isEmpty()) {
        m_pollTimer->start(m_pollInterval);
        requestIfDue();
    }
    judgeNow();
    return Done{};
}

void IndicatorLink::close() {
    m_pollTimer->stop();
    m_pollRequest.clear();
    m_lastRequestAt = -1;
    m_port->setPortOpen(false);
    m_decoder.reset();
    m_noiseSince = -1;
    m_hintGiven = false;
    m_lastFrameAt = -1;
    clearReading();
}

bool IndicatorLink::isOpen() const {
    return m_port->portOpen();
}

QString IndicatorLink::deviceName() const {
    return m_port->deviceName();
}

bool IndicatorLink::isStable() const {
    return m_hasReading && !m_unreadable && !isSilent() && m_judge.isStable(now());
}

qint64 IndicatorLink::silentFor() const {
    if ((!m_continuous && m_pollRequest.isEmpty()) || m_frameTimeout <= 0 || m_lastFrameAt < 0)
        return 0;
    const qint64 quiet = now() - m_lastFrameAt;
    return quiet >= m_frameTimeout ? quiet : 0;
}

bool IndicatorLink::isSilent() const {
    return silentFor() > 0;
}

void IndicatorLink::onComm() {
    if (m_port->commEvent() == CommPort::Event::PortLost) {
        m_pollTimer->stop();
        m_decoder.reset();
        m_lastFrameAt = -1;
        clearReading();
        emit portLost(m_port->errorText());
        return;
    }
    // Take all that waits, a read length at a time; a handler of the signals
    // may close the port meanwhile.
    while (m_port->portOpen() && m_port->inBufferCount() > 0)
        receive(m_port->input());
}

void IndicatorLink::receive(QByteArrayView bytes) {
    const qint64 t = now();
    const qsizetype unreadBefore = m_decoder.unreadCount();
    const QList<IndicatorReading> readings = m_decoder.feed(bytes);
    // A line that formed no frame breaks the run of frames: what came before
    // it no longer counts towards settling.
    if (m_decoder.unreadCount() != unreadBefore)
        m_judge.reset();
    if (readings.isEmpty()) {
        if (m_decoder.unreadSinceFrame() && m_hasReading)
            setUnreadable(true);
        if (bytes.isEmpty())
            return;
        if (m_noiseSince < 0)
            m_noiseSince = t;
        if (t - m_noiseSince >= m_hintTime) {
            // A stretch of bytes without one frame: what was shown is stale.
            if (m_hasReading) {
                clearReading();
                emit readingLost();
            }
            if (!m_hintGiven) {
                m_hintGiven = true;
                emit noFramesHint();
            }
        }
        return;
    }
    m_noiseSince = -1;
    // After a silence nothing is known of what the scale did meanwhile: the
    // weight must settle afresh.
    if (isSilent())
        m_judge.reset();
    m_lastFrameAt = t;
    for (const IndicatorReading& reading : readings)
        m_judge.frame(reading, t);
    m_reading = readings.last();
    m_hasReading = true;
    // An unread line after the last frame of this read leaves it stale.
    const bool unreadable = m_decoder.unreadSinceFrame();
    if (unreadable)
        m_judge.reset();
    const bool changed = unreadable != m_unreadable;
    m_unreadable = unreadable;
    emit readingChanged();
    if (changed)
        emit unreadableChanged(unreadable);
    judgeNow();
}

void IndicatorLink::setUnreadable(bool unreadable) {
    if (unreadable == m_unreadable)
        return;
    m_unreadable = unreadable;
    emit unreadableChanged(unreadable);
    judgeNow();
}

void IndicatorLink::poll() {
    requestIfDue();
    judgeNow();
}

void IndicatorLink::requestIfDue() {
    if (m_pollRequest.isEmpty() || !m_port->portOpen())
        return;
    const qint64 t = now();
    // The poll timer may fire a little early; a tick that early is still due,
    // or every other tick would be skipped.
    if (m_lastRequestAt >= 0 && t - m_lastRequestAt < m_pollInterval - m_pollInterval / 8)
        return;
    m_lastRequestAt = t;
    m_port->output(m_pollRequest);
}

void IndicatorLink::clearReading() {
    m_hasReading = false;
    m_unreadable = false;
    m_reading = IndicatorReading{};
    m_judge.reset();
    judgeNow();
}

void IndicatorLink::judgeNow() {
    // Silence: a timer for the moment the line has been quiet too long.
    const bool silent = isSilent();
    if (!silent && (m_continuous || !m_pollRequest.isEmpty()) && m_frameTimeout > 0 &&
        m_lastFrameAt >= 0)
        m_silenceTimer->start(int(qMax<qint64>(0, m_lastFrameAt + m_frameTimeout - now())));
    else
        m_silenceTimer->stop();
    if (silent != m_silent) {
        m_silent = silent;
        emit silenceChanged(silent);
    }

    const bool stable = isStable();
    const qint64 settlesAt = stable ? -1 : m_judge.settlesAt();
    if (settlesAt < 0)
        m_settleTimer->stop();
    else if (!m_settleTimer->isActive() || m_settleAt != settlesAt)
        m_settleTimer->start(int(qMax<qint64>(0, settlesAt - now())));
    m_settleAt = settlesAt;
    if (stable != m_stable) {
        m_stable = stable;
        emit stableChanged(stable);
    }
}
