/*
 * Searches a serial device for a line setting and frame format that read cleanly, within an
 * optional time budget. find() opens the port once, then walks lineSettingsToTry() in order:
 * configure() applies each setting, readFor() listens while one FrameDecoder per listened format
 * is fed every arrival, and readsCleanly() judges each decoder's readings. A line that has stayed
 * quiet at every setting so far is then asked with each asked format's request, again through
 * readFor(). Running out of budget records the untried settings in m_notTried, which each search
 * clears first.
 */
#include "indicator/FormatFinder.h"

#include "indicator/LineSettings.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace {

// Frames needed before a format counts as found.
constexpr int FramesNeeded = 3;

// False when the text does not parse or any setter refuses; the && stops at the first refusal, so
// later fields keep their previous values.
bool configure(QSerialPort* port, const QString& settings) {
    const Result<LineSettings> line = LineSettings::parse(settings);
    if (!line)
        return false;
    return port->setBaudRate(line->baudRate) && port->setParity(line->parity) &&
           port->setDataBits(line->dataBits) && port->setStopBits(line->stopBits);
}

// Whether a search with this budget (0: none) has used it up.
bool outOfTime(const QElapsedTimer& clock, qint64 budgetMs) {
    // A budget of 0 never runs out.
    return budgetMs > 0 && clock.elapsed() >= budgetMs;
}

// Reads what arrives for ms milliseconds (less when the budget ends first),
// handing each arrival to take; take returns true to stop early.
void readFor(QSerialPort* port, int ms, const QElapsedTimer& clock, qint64 budgetMs,
             const std::function<bool(const QByteArray&)>& take,
             const std::function<void()>& tick = {}) {
    // Each turn waits at most 20 ms, so tick runs and the budget is checked about that often even
    // on a silent line.
    QElapsedTimer stretch;
    stretch.start();
    while (stretch.elapsed() < ms && !outOfTime(clock, budgetMs)) {
        if (tick)
            tick();
        // bytesAvailable() also catches bytes already buffered that raise no new readyRead.
        if (port->waitForReadyRead(20) || port->bytesAvailable() > 0) {
            if (take(port->readAll()))
                return;
        }
    }
}

} // namespace

QStringList FormatFinder::lineSettingsToTry() {
    const QList<int> bauds{9600, 2400, 4800, 19200, 38400, 57600, 115200};
    const QStringList frames{QStringLiteral("N,8,1"), QStringLiteral("E,7,1"),
                             QStringLiteral("E,8,1"), QStringLiteral("O,8,1"),
                             QStringLiteral("O,7,1"), QStringLiteral("N,7,1")};
    QStringList out;
    // The two usual framings at every speed come first, then the rest.
    for (int group = 0; group < 2; ++group) {
        // Gives 42 settings: 9600,N,8,1 and 9600,E,7,1 first, then the same two framings at 2400
        // and so on; the four rarer framings at every speed follow.
        const QStringList framings = group == 0 ? frames.mid(0, 2) : frames.mid(2);
        for (const int baud : bauds) {
            for (const QString& framing : framings)
                out << QStringLiteral("%1,%2").arg(baud).arg(framing);
        }
    }
    return out;
}

QList<FrameFormat> FormatFinder::listenedFormats() {
    QList<FrameFormat> out;
    // The order matters: find() takes the first decoder whose readings are clean.
    for (const char* name : {"TOLEDO", "RINSTRUM", "SMA", "SICS", "SBI", "AND", "A12E"})
        out << *FrameFormat::parse(QString::fromLatin1(name));
    return out;
}

QList<FrameFormat> FormatFinder::askedFormats() {
    QList<FrameFormat> out;
    for (const char* name : {"SICS", "TOLEDO8217", "SBI", "SMA"})
        out << *FrameFormat::parse(QString::fromLatin1(name));
    return out;
}

bool FormatFinder::readsCleanly(const QList<IndicatorReading>& readings) {
    if (readings.size() < FramesNeeded)
        return false;
    int weights = 0;
    int judged = 0;
    for (const IndicatorReading& reading : readings) {
        if (reading.status == IndicatorReading::Status::WrongLayout)
            return false;
        weights += reading.hasWeight();
        judged += reading.hasWeight() || reading.status == IndicatorReading::Status::Overload;
    }
    // Example: 8 readings with 6 weights or overloads give 6*4=24 >= 8*3=24, clean; with 5 they
    // give 20 < 24. Fewer than 3 readings, or a single WrongLayout, fail at once.
    return weights > 0 && judged * 4 >= readings.size() * 3;
}

Result<FormatFinder::Found>
FormatFinder::find(const Options& options, const std::function<void(const QString&)>& progress) {
    QElapsedTimer clock;
    clock.start();
    m_notTried.clear();
    // The port opens without line settings; configure() sets them for each attempt.
    QSerialPort port;
    port.setPortName(options.device);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite))
        return Failure(
            QStringLiteral("%1 tidak dapat dibuka: %2").arg(options.device, port.errorString()));
    // Once anything has arrived unasked, the indicator sends by itself:
    // asking is of no use at any setting.
    bool sends = false;
    const QStringList toTry = lineSettingsToTry();
    for (qsizetype index = 0; index < toTry.size(); ++index) {
        const QString& settings = toTry[index];
        if (outOfTime(clock, options.budgetMs)) {
            m_notTried = toTry.mid(index);
            break;
        }
        // This setting, and every one after it, when the time runs out
        // before it has been heard (and asked) in full.
        const auto cutShort = [&] {
            if (outOfTime(clock, options.budgetMs))
                m_notTried = toTry.mid(index);
        };
        if (!configure(&port, settings))
            continue;
        // Drops bytes received at the previous setting, which would decode as noise here.
        port.clear(QSerialPort::Input);
        if (progress)
            progress(settings);

        // Fresh decoders per setting, so no partial frame carries over from another speed.
        QList<FrameDecoder> decoders;
        for (const FrameFormat& format : listenedFormats())
            decoders << FrameDecoder(format);
        QList<QList<IndicatorReading>> readings(decoders.size());
        bool heard = false;
        readFor(&port, options.listenMs, clock, options.budgetMs, [&](const QByteArray& bytes) {
            heard = heard || !bytes.isEmpty();
            for (qsizetype i = 0; i < decoders.size(); ++i)
                readings[i] << decoders[i].feed(bytes);
            // Enough frames of the first fitting format: no need to wait on.
            for (qsizetype i = 0; i < decoders.size(); ++i) {
                // Stopping early needs 6 clean readings; after the full listen, 3 suffice.
                if (readings[i].size() >= FramesNeeded * 2 && readsCleanly(readings[i]))
                    return true;
            }
            return false;
        });
        sends = sends || heard;
        for (qsizetype i = 0; i < decoders.size(); ++i) {
            // A sending indicator is found without a poll command.
            if (readsCleanly(readings[i]))
                return Found{settings,
                             decoders[i].format(),
                             {},
                             readings[i].last(),
                             int(readings[i].size())};
        }
        if (sends) {
            cutShort();
            if (!m_notTried.isEmpty())
                break;
            continue;
        }

        for (const FrameFormat& format : askedFormats()) {
            if (outOfTime(clock, options.budgetMs))
                break;
            const QByteArray request = format.defaultPollCommand();
            FrameDecoder decoder(format);
            QList<IndicatorReading> answers;
            QElapsedTimer sinceRequest;
            // Keeps late answers to the previous family's request out of this decoder.
            port.clear(QSerialPort::Input);
            readFor(
                &port, options.askMs, clock, options.budgetMs,
                [&](const QByteArray& bytes) {
                    answers << decoder.feed(bytes);
                    return answers.size() >= FramesNeeded && readsCleanly(answers);
                },
                [&] {
                    // The timer is invalid on the first tick, so the request goes out at once and
                    // then every requestEveryMs: with 600 and 100, about six requests per family.
                    if (!sinceRequest.isValid() ||
                        sinceRequest.elapsed() >= options.requestEveryMs) {
                        port.write(request);
                        port.waitForBytesWritten(50);
                        sinceRequest.start();
                    }
                });
            if (readsCleanly(answers))
                return Found{settings, format, request, answers.last(), int(answers.size())};
        }
        // Marks the current setting as not tried too, since the budget may have cut its listening
        // or asking short.
        cutShort();
        if (!m_notTried.isEmpty())
            break;
    }
    // Reached after the last setting or when the budget ran out; notTried() tells the two apart.
    return Error{Error::Kind::Missing,
                 QStringLiteral("Tidak ada format dan pengaturan jalur yang cocok di %1.")
                     .arg(options.device),
                 {}};
}
