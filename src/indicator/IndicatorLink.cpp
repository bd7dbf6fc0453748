#include "indicator/IndicatorLink.h"

#include "indicator/CommPort.h"
#include "indicator/LineSettings.h"

#include <QElapsedTimer>
#include <QTimer>

void StabilityJudge::frame(const IndicatorReading& reading, qint64 now) {
    if (reading.status != IndicatorReading::Status::Weight) {
        m_running = false;
        return;
    }
    if (m_running && reading.weight == m_runWeight)
        return;
    m_running = true;
    m_runWeight = reading.weight;
    m_runStart = now;
}

IndicatorLink::IndicatorLink(QObject* parent)
    : QObject(parent), m_port(new CommPort(this)), m_settleTimer(new QTimer(this)) {
    m_port->setObjectName(QStringLiteral("MSComm1"));
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setTimerType(Qt::PreciseTimer);
    connect(m_settleTimer, &QTimer::timeout, this, &IndicatorLink::poll);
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

QString IndicatorLink::configProblem(const IndicatorPortConfig& config) {
    QString error;
    LineSettings line;
    if (!LineSettings::parse(config.lineSettings, &line, &error))
        return QStringLiteral("pengaturan jalur \"%1\" tidak dapat dipakai: %2")
            .arg(config.lineSettings, error);
    if (!FrameFormat::parse(config.frameFormat, &error))
        return QStringLiteral("FrameFormat: %1").arg(error);
    return QString();
}

bool IndicatorLink::open(const IndicatorPortConfig& config) {
    close();
    m_port->setCommPort(config.commPort);
    m_port->setDevice(config.device);
    m_errorText = configProblem(config);
    if (!m_errorText.isEmpty())
        return false;
    m_port->setSettings(config.lineSettings);
    // Every arrival raises a receive event, so a frame is read as soon as its
    // end is in; one read still takes at most the read length.
    m_readLength = config.continuous ? ContinuousReadLength : ShortReadLength;
    m_port->setInputLen(m_readLength);
    m_port->setRThreshold(1);
    m_decoder = FrameDecoder(*FrameFormat::parse(config.frameFormat));
    if (!m_port->setPortOpen(true)) {
        m_errorText = m_port->errorText();
        return false;
    }
    m_errorText.clear();
    return true;
}

void IndicatorLink::close() {
    m_port->setPortOpen(false);
    m_decoder.reset();
    m_noiseSince = -1;
    m_hintGiven = false;
    clearReading();
}

bool IndicatorLink::isOpen() const {
    return m_port->portOpen();
}

QString IndicatorLink::deviceName() const {
    return m_port->deviceName();
}

bool IndicatorLink::isStable() const {
    return m_hasReading && m_judge.isStable(now());
}

void IndicatorLink::onComm() {
    if (m_port->commEvent() == CommPort::Event::PortLost) {
        m_decoder.reset();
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
    const QList<IndicatorReading> readings = m_decoder.feed(bytes);
    if (readings.isEmpty()) {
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
    for (const IndicatorReading& reading : readings)
        m_judge.frame(reading, t);
    m_reading = readings.last();
    m_hasReading = true;
    emit readingChanged();
    judge();
}

void IndicatorLink::poll() {
    judge();
}

void IndicatorLink::clearReading() {
    m_hasReading = false;
    m_reading = IndicatorReading{};
    m_judge.reset();
    judge();
}

void IndicatorLink::judge() {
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
