// Measures the indicator link: how fast the frame decoder runs, how long a
// frame takes from the line to the weight label, and what a running 9600 baud
// link costs in processor time. Prints its figures; asserts nothing.

#include "TestWindow.h"
#include "core/ProgramPaths.h"
#include "indicator/CommPort.h"
#include "indicator/FrameFormat.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"
#include "shell/frmMain.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int FrameLength = 13;
constexpr int BitsPerCharacter = 10;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

QByteArray frameFor(double weight) {
    return "ST" + QByteArray::number(weight, 'f', 1).rightJustified(7, ' ') + "kg\r\n";
}

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- Decoder throughput -------------------------------------------------------

void benchDecoder() {
    // 26-character reads at every offset of a stream of frames, as the port hands them over.
    QByteArray stream;
    for (int i = 0; i < 64; ++i)
        stream += frameFor(100 + i * 0.5);
    std::vector<QByteArray> reads;
    for (int offset = 0; offset + 26 <= stream.size(); ++offset)
        reads.push_back(stream.mid(offset, 26));

    auto measure = [&](auto&& decodeOne) {
        qint64 count = 0;
        double sum = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1000) {
            for (const QByteArray& read : reads) {
                if (const auto w = decodeOne(read))
                    sum += *w;
            }
            count += qint64(reads.size());
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (sum == -1) // keeps the work from being optimised away
            std::puts("");
        return count / seconds;
    };
    // Each read goes through the stream decoder, as the link hands them over.
    auto lastWeight = [](FrameDecoder& decoder, QByteArrayView read) -> std::optional<float> {
        const QList<IndicatorReading> readings = decoder.feed(read);
        if (readings.isEmpty())
            return std::nullopt;
        return readings.last().weight;
    };
    FrameDecoder full;
    const double perRead = measure([&](const QByteArray& read) { return lastWeight(full, read); });
    FrameDecoder shortReads;
    const double collected = measure([&](const QByteArray& read) {
        return lastWeight(shortReads, QByteArrayView(read).first(13));
    });
    std::printf("decoder: %.2f million 26-character reads/s (one or two frames each); "
                "13-character reads: %.2f million reads/s\n",
                perRead / 1e6, collected / 1e6);
}

// --- A window on a pseudo-terminal -------------------------------------------

struct BenchStation {
    QTemporaryDir folder;
    std::unique_ptr<frmMain> window;

    bool open(const QString& device, int baud) { return create(device, baud) && connectPort(); }
    bool create(const QString& device, int baud) {
        const QString file = joinPath(folder.path(), QStringLiteral("Setting.dat"));
        if (!WriteDefaultSettings(file) ||
            !WriteINIKeys(SettingSection,
                          {{QStringLiteral("CommPort"), QStringLiteral("1")},
                           {QStringLiteral("CommDevice"), device},
                           {QStringLiteral("Setting"), QStringLiteral("%1,N,8,1").arg(baud)}},
                          file))
            return false;
        window = std::make_unique<TestWindow>(folder.path());
        window->show();
        runEventLoopFor(300);
        return true;
    }
    bool connectPort() {
        window->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        return window->session()->isConnected();
    }
    QLabel* label() const { return window->findChild<QLabel*>(QStringLiteral("lblWeight")); }
};

// Sees the weight label paint and hands each new caption to a callback.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLabel* label, std::function<void(const QString&)> onNewText)
        : m_label(label), m_onNewText(std::move(onNewText)) {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Paint && m_label->text() != m_last) {
            m_last = m_label->text();
            m_onNewText(m_last);
        }
        return false;
    }

private:
    QLabel* m_label;
    QString m_last;
    std::function<void(const QString&)> m_onNewText;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Frames at the full pace of the line, each with its own weight; the time
// from the write of a frame's last character to the label painting it.
void benchLatency(int baud, int seconds) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::printf("latency at %d baud: no pseudo-terminal\n", baud);
        return;
    }
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    ::close(slave);

    BenchStation station;
    if (!station.open(device, baud)) {
        std::printf("latency at %d baud: the port did not open\n", baud);
        ::close(master);
        return;
    }

    const double frameTime = double(FrameLength * BitsPerCharacter) / baud;
    const double lineRate = 1 / frameTime;
    const int total = int(lineRate * seconds) + 1;
    std::vector<std::atomic<qint64>> writtenAt(size_t(total) + 1);
    std::vector<double> latencies;
    latencies.reserve(size_t(total));
    int unknown = 0;
    PaintWatch watch(station.label(), [&](const QString& text) {
        const qint64 paintedAt = nowNs();
        const double weight = text.section(QLatin1Char(' '), 0, 0).toDouble();
        const long index = std::lround((weight - 1000) * 10);
        if (index < 0 || index >= total || writtenAt[size_t(index)] == 0) {
            ++unknown;
            return;
        }
        latencies.push_back((paintedAt - writtenAt[size_t(index)]) / 1e6);
    });

    std::atomic<bool> done = false;
    std::thread writer([&] {
        const auto start = SteadyClock::now() + std::chrono::milliseconds(50);
        for (int i = 0; i < total; ++i) {
            const QByteArray frame = frameFor(1000 + i / 10.0);
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(frameTime * (i + 1))));
            // Stamped just before the write, so the window cannot paint the
            // frame before its stamp is there; a 13-byte write takes microseconds.
            writtenAt[size_t(i)] = nowNs();
            if (::write(master, frame.constData(), size_t(frame.size())) != frame.size())
                writtenAt[size_t(i)] = 0;
        }
        done = true;
    });
    while (!done)
        runEventLoopFor(20);
    runEventLoopFor(200);
    writer.join();
    const int backlog = station.window->session()->link()->port()->inBufferCount();

    std::printf("latency at %6d baud: line allows %6.1f frames/s; sent %d frames, label showed "
                "%zu (%.1f/s)\n",
                baud, lineRate, total, latencies.size(), latencies.size() / (total * frameTime));
    std::printf("                       last character written -> label painted: median %.3f ms, "
                "p99 %.3f ms, max %.3f ms; characters left in the port buffer at the end: %d%s\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0),
                backlog,
                unknown ? qPrintable(QStringLiteral("; %1 unknown captions").arg(unknown)) : "");
    station.window->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    ::close(master);
}

double cpuSeconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
           r.ru_stime.tv_usec / 1e6;
}

// Processor share of this process while the event loop runs for a while.
double coreShare(int seconds) {
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(seconds * 1000);
    return (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
}

// Processor time of the program side of a running 9600 baud link, with the
// simulator (a separate process) sending rate frames a second (at most what
// the line allows), handing over chunk characters at a time. Beside it: the
// window idle with its port closed, and a bare QSerialPort reading the same line.
void benchCpu(int seconds, int rate, int chunk, const QString& scenario) {
    QTemporaryDir linkFolder;
    const QString link = linkFolder.filePath(QStringLiteral("indicator"));
    QProcess sim;
    sim.start(QStringLiteral(INDICATOR_SIM),
              {QStringLiteral("--scenario"), scenario, QStringLiteral("--baud"),
               QStringLiteral("9600"), QStringLiteral("--rate"), QString::number(rate),
               QStringLiteral("--chunk"), QString::number(chunk), QStringLiteral("--link"), link});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::printf("cpu: the simulator did not start\n");
        return;
    }

    double bare = 0;
    {
        QSerialPort port(link);
        port.setBaudRate(9600);
        if (!port.open(QIODevice::ReadWrite)) {
            std::printf("cpu: the bare port did not open\n");
            return;
        }
        qint64 received = 0;
        QObject::connect(&port, &QSerialPort::readyRead,
                         [&] { received += port.readAll().size(); });
        bare = coreShare(seconds);
    }

    BenchStation station;
    station.create(link, 9600);
    const double idle = coreShare(seconds);
    if (!station.connectPort()) {
        std::printf("cpu: the port did not open\n");
        return;
    }
    int captions = 0;
    PaintWatch watch(station.label(), [&](const QString&) { ++captions; });
    runEventLoopFor(300);
    captions = 0;
    QElapsedTimer wall;
    wall.start();
    const double running = coreShare(seconds);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double frames = std::min<double>(rate, 9600.0 / (FrameLength * BitsPerCharacter));
    std::printf("cpu at 9600 baud, %-6s load, %5.1f frames/s, %2d character(s) per hand-over "
                "(%.1f new captions/s): %.2f%% of one core; bare QSerialPort reading the same "
                "line: %.2f%% (ratio %.2f); the window idle with the port closed: %.2f%%\n",
                qPrintable(scenario), frames, chunk, captions / elapsed, 100 * running, 100 * bare,
                bare > 0 ? running / bare : 0.0, 100 * idle);
    station.window->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    sim.terminate();
    sim.waitForFinished();
}

// A polled indicator (SICS, asked with "SI" CR LF every interval) on a 9600
// baud line: answers a second and processor share of the link, beside a bare
// QSerialPort sending the same request on a timer and reading the answers.
void benchPolled(int seconds, int interval) {
    QProcess sim;
    sim.start(QStringLiteral(INDICATOR_SIM),
              {QStringLiteral("--format"), QStringLiteral("sics"), QStringLiteral("--polled"),
               QStringLiteral("--scenario"), QStringLiteral("steady"), QStringLiteral("--baud"),
               QStringLiteral("9600")});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::printf("polled: the simulator did not start\n");
        return;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    double bare = 0;
    double bareAnswers = 0;
    {
        QSerialPort port(device);
        port.setBaudRate(9600);
        if (!port.open(QIODevice::ReadWrite)) {
            std::printf("polled: the bare port did not open\n");
            return;
        }
        int answers = 0;
        QObject::connect(&port, &QSerialPort::readyRead,
                         [&] { answers += int(port.readAll().count('\n')); });
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, [&] { port.write("SI\r\n"); });
        ask.start(interval);
        runEventLoopFor(300);
        answers = 0;
        QElapsedTimer wall;
        wall.start();
        bare = coreShare(seconds);
        bareAnswers = answers / (wall.nsecsElapsed() / 1e9);
    }

    IndicatorLink link;
    IndicatorPortConfig config;
    config.device = device;
    config.commPort = 1;
    config.lineSettings = QStringLiteral("9600,N,8,1");
    config.frameFormat = QStringLiteral("SICS");
    config.pollCommand = QStringLiteral("SI\\r\\n");
    config.pollInterval = interval;
    if (const Result<> opened = link.open(config); !opened) {
        std::printf("polled: the link did not open: %s\n", qPrintable(opened.error().text));
        return;
    }
    int readings = 0;
    QObject::connect(&link, &IndicatorLink::readingChanged, [&] { ++readings; });
    runEventLoopFor(300);
    readings = 0;
    QElapsedTimer wall;
    wall.start();
    const double running = coreShare(seconds);
    const double answers = readings / (wall.nsecsElapsed() / 1e9);
    std::printf("polled SICS at 9600 baud, a request every %3d ms: the link %.1f answers/s, "
                "%.2f%% of one core; bare QSerialPort asking on a timer: %.1f answers/s, %.2f%% "
                "(ratio %.2f)\n",
                interval, answers, 100 * running, bareAnswers, 100 * bare,
                bare > 0 ? running / bare : 0.0);
    link.close();
    sim.terminate();
    sim.waitForFinished();
}

} // namespace

int main(int argc, char* argv[]) {
    // The window's pictures live in the shell library's resources.
    Q_INIT_RESOURCE(resources);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    MessageBox::setTestMode(true);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Parts by name on the command line (decoder, latency, cpu, polled); all by
    // default.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("decoder"), QStringLiteral("latency"), QStringLiteral("cpu"),
                 QStringLiteral("polled")};
    if (parts.contains(QStringLiteral("decoder")))
        benchDecoder();
    if (parts.contains(QStringLiteral("latency"))) {
        benchLatency(9600, 5);
        benchLatency(115200, 5);
    }
    if (parts.contains(QStringLiteral("cpu"))) {
        // Each character on its own (a bare line) and a frame at a time (a
        // receive FIFO or a USB adapter hands characters on in groups); a
        // load that sways (a new caption at nearly every event) and one at rest.
        for (const int rate : {10, 1000}) {
            benchCpu(6, rate, 1, QStringLiteral("steady"));
            benchCpu(6, rate, 1, QStringLiteral("wobble"));
        }
        benchCpu(6, 1000, FrameLength, QStringLiteral("wobble"));
    }
    if (parts.contains(QStringLiteral("polled"))) {
        benchPolled(5, 200);
        benchPolled(5, 20);
    }
    for (const MessageBox::Shown& box : MessageBox::shown()) {
        if (box.title == QLatin1String("Koneksi Indikator"))
            std::printf("message: %s\n", qPrintable(box.text));
    }
    return 0;
}
