// A simulated weighing indicator on a pseudo-terminal: prints the device
// path on its first line of output and sends weight frames at the pace of a
// real serial line until it is stopped (Ctrl+C, SIGTERM) or its scenario ends.
// Polled, it sends a frame only in answer to each request read from the line;
// during a scenario's pause requests go unanswered.

#include "PseudoTerminal.h"
#include "Scenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Set by the signal handler and checked by every loop in main, so a stop is noticed within one
// sleep or receive step; once set it is never cleared.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; the loops decide where to stop, so a frame already being sent is finished
// first.
void onSignal(int) {
    g_stop = 1;
}

// SIGINT, SIGTERM and SIGHUP all lead to the same orderly end. SIGPIPE is ignored so that writing
// after the far end has gone does not end the process through the signal's default action.
void installSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a script read from the terminal is interrupted too.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Returns 2 so that each setup failure can be written as "return fail(...)" and gives exit status
// 2.
int fail(const QString& text) {
    std::fprintf(stderr, "indicator-sim: %s\n", qPrintable(text));
    return 2;
}

} // namespace

// The arguments are checked first, then the scenario is made, the signals are set, the
// pseudo-terminal is opened and its path is printed. After that one of two loops runs: the polled
// loop answers requests, the free-running loop sends at --rate.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("indicator-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated weighing indicator on a pseudo-terminal. A12E frames look like "
        "\"ST  123.5kg\\r\\n\" (status, 7-character weight field, unit, CR LF); AND frames "
        "like \"ST,GS,+0123.50kg\\r\\n\"; TOLEDO frames are the continuous output (STX, "
        "three status bytes, weight and tare digits, CR, checksum); SICS \"S S     123.5 kg\"; "
        "TOLEDO8217 STX weight CR, always polled with \"W\"; SBI \"+    123.5 kg \"; RINSTRUM "
        "STX sign weight flags ETX; SMA LF flags weight unit CR. --polled answers requests (SICS "
        "\"SI\\r\\n\", SBI ESC P, SMA \"W\\r\", or --request) instead of sending by itself.\n"
        "Scenarios: steady, ramp, wobble, negative, overload, motion, noise, flicker (the last "
        "digit one division up on every other frame, or on a random --share of them), silence "
        "(3 s of frames, 5 s of nothing), wide (\"ST,GS,21340.50kg\", wider than the A12E "
        "field), script.\n"
        "Script lines: \"<weight> [seconds]\", \"moving <weight> [seconds]\", \"over "
        "[seconds]\", \"pause <seconds>\", \"raw <text with \\r\\n>\", \"# comment\"."));
    parser.addHelpOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("What to send (default steady)."),
                                            QStringLiteral("name"), QStringLiteral("steady"));
    const QCommandLineOption linkOption(QStringLiteral("link"),
                                        QStringLiteral("Place a symbolic link to the device here."),
                                        QStringLiteral("path"));
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Line speed for pacing (default 9600)."),
                                        QStringLiteral("bits/s"), QStringLiteral("9600"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Frames per second (default 10)."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption weightOption(QStringLiteral("weight"),
                                          QStringLiteral("Weight of the load (default 123.5)."),
                                          QStringLiteral("value"), QStringLiteral("123.5"));
    const QCommandLineOption amplitudeOption(
        QStringLiteral("amplitude"), QStringLiteral("Sway of the wobble scenario (default 0.8)."),
        QStringLiteral("value"), QStringLiteral("0.8"));
    const QCommandLineOption decimalsOption(QStringLiteral("decimals"),
                                            QStringLiteral("Decimals of the weight (default 1)."),
                                            QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption unitOption(QStringLiteral("unit"),
                                        QStringLiteral("Unit sent in the frames: kg, lb, g, t "
                                                       "(default kg)."),
                                        QStringLiteral("text"), QStringLiteral("kg"));
    const QCommandLineOption prefixOption(
        QStringLiteral("prefix"),
        QStringLiteral("Text before the weight field instead of the status ST/US."),
        QStringLiteral("text"));
    const QCommandLineOption scriptOption(
        QStringLiteral("script"),
        QStringLiteral("Script file for the script scenario (default: standard input)."),
        QStringLiteral("file"));
    const QCommandLineOption chunkOption(
        QStringLiteral("chunk"),
        QStringLiteral("Characters handed over at once, as a receive FIFO or USB adapter does "
                       "(default 1: each character as it arrives)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the noise scenario."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption shareOption(
        QStringLiteral("share"),
        QStringLiteral("flicker: share of frames one division up, 0 to 1 (default: every other)."),
        QStringLiteral("p"), QStringLiteral("-1"));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Stop after this many frames."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Stop after this many seconds."),
                                            QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("Frame format: a12e, and, toledo, sics, toledo8217, sbi, rinstrum, sma "
                       "(default a12e)."),
        QStringLiteral("name"), QStringLiteral("a12e"));
    const QCommandLineOption polledOption(
        QStringLiteral("polled"),
        QStringLiteral("Answer each request read from the line instead of sending by itself "
                       "(always so for toledo8217)."));
    const QCommandLineOption requestOption(
        QStringLiteral("request"),
        QStringLiteral("The request answered when polled, with \\r \\n \\xHH escapes "
                       "(default: the format's own)."),
        QStringLiteral("text"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Echo every frame on stderr."));
    parser.addOptions({scenarioOption, linkOption, baudOption, rateOption, weightOption,
                       amplitudeOption, decimalsOption, unitOption, prefixOption, scriptOption,
                       chunkOption, seedOption, shareOption, countOption, durationOption,
                       formatOption, polledOption, requestOption, verboseOption});
    // Handles --help and rejects unknown options before any value below is read.
    parser.process(app);

    bool ok = false;
    const int baud = parser.value(baudOption).toInt(&ok);
    if (!ok || baud < 50)
        return fail(QStringLiteral("--baud needs a whole number of at least 50"));
    const double rate = parser.value(rateOption).toDouble(&ok);
    if (!ok || rate <= 0)
        return fail(QStringLiteral("--rate needs a positive number"));
    SimOptions options;
    options.weight = parser.value(weightOption).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("--weight needs a number"));
    options.amplitude = parser.value(amplitudeOption).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("--amplitude needs a number"));
    options.decimals = parser.value(decimalsOption).toInt(&ok);
    if (!ok || options.decimals < 0 || options.decimals > 4)
        return fail(QStringLiteral("--decimals needs 0 to 4"));
    // Keeps the unit exactly two Latin-1 characters: "t" becomes "t " and "gram" becomes "gr".
    options.unit = parser.value(unitOption).toLatin1().left(2).leftJustified(2, ' ');
    // hasPrefix tells an unset --prefix apart from one set to empty text, since prefix is filled
    // either way.
    options.hasPrefix = parser.isSet(prefixOption);
    options.prefix = Frames::unescape(parser.value(prefixOption));
    options.seed = parser.value(seedOption).toUInt();
    // Only the upper bound is checked, so the default of -1 passes and stands for "every other
    // frame".
    options.share = parser.value(shareOption).toDouble(&ok);
    if (!ok || options.share > 1)
        return fail(QStringLiteral("--share needs a number from 0 to 1"));
    if (!Frames::formatNamed(parser.value(formatOption), &options.format))
        return fail(QStringLiteral("--format needs a12e, and, toledo, sics, toledo8217, sbi, "
                                   "rinstrum or sma"));
    // An explicit --request replaces the format's default request.
    const QByteArray request = parser.isSet(requestOption)
                                   ? Frames::unescape(parser.value(requestOption))
                                   : Frames::defaultRequest(options.format);
    // Toledo8217 is always polled, with or without --polled.
    const bool polled = parser.isSet(polledOption) || options.format == Frames::Format::Toledo8217;
    // An empty request would be found at position 0 in every search, so polling requires a
    // non-empty one.
    if (polled && request.isEmpty())
        return fail(QStringLiteral("--polled needs --request for this format"));
    const int chunk = parser.value(chunkOption).toInt(&ok);
    if (!ok || chunk < 1)
        return fail(QStringLiteral("--chunk needs a whole number of at least 1"));
    // These are not checked. Text that does not parse reads as 0, and a value of 0 or less sets no
    // limit because both loops test for a value greater than 0.
    const long long count = parser.value(countOption).toLongLong();
    const double duration = parser.value(durationOption).toDouble();

    // Stays null when --script is absent or is "-". A file that was opened is closed at each of
    // the two normal returns.
    std::FILE* script = nullptr;
    if (parser.isSet(scriptOption) && parser.value(scriptOption) != QLatin1String("-")) {
        script = std::fopen(parser.value(scriptOption).toLocal8Bit().constData(), "r");
        if (!script)
            return fail(QStringLiteral("cannot read %1").arg(parser.value(scriptOption)));
    }
    // A null result means the scenario name was not recognised.
    const auto scenario = Scenario::create(parser.value(scenarioOption), options, script);
    if (!scenario)
        return fail(QStringLiteral("unknown scenario %1").arg(parser.value(scenarioOption)));

    // Installed only after the arguments are checked, so a signal during parsing still ends the
    // process the default way.
    installSignals();
    PseudoTerminal line;
    QString error;
    if (!line.open(&error))
        return fail(QStringLiteral("cannot open a pseudo-terminal: %1").arg(error));
    if (parser.isSet(linkOption) && !line.link(parser.value(linkOption), &error))
        return fail(
            QStringLiteral("cannot place the link %1: %2").arg(parser.value(linkOption), error));
    // Flushed at once so that a parent reading standard output gets the device path before any
    // frame is sent.
    std::printf("%s\n", qPrintable(line.devicePath()));
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    const bool verbose = parser.isSet(verboseOption);
    if (polled) {
        // Each request gets the scenario's next frame, unless a pause is on.
        QByteArray asked;
        // Starting at begin means the first request is never silenced.
        auto silentUntil = begin;
        long long answers = 0;
        while (!g_stop) {
            // Elapsed time since start, used only to enforce --duration.
            const double t = std::chrono::duration<double>(Clock::now() - begin).count();
            if (duration > 0 && t >= duration)
                break;
            // Incoming bytes are appended, so a request split across reads still matches once its
            // last byte arrives.
            asked += line.receive(50);
            // Keeps only the last request.size() bytes. That is enough to hold any partial request
            // still waiting for the rest of its bytes.
            if (asked.size() > 4096)
                asked = asked.right(request.size()); // noise: keep what could start a request
            // The inner loop answers every complete request now in the buffer, not just the first
            // one.
            qsizetype at = asked.indexOf(request);
            bool ended = false;
            while (at >= 0 && !g_stop) {
                // Drops everything up to the end of the match, including any noise before the
                // request.
                asked.remove(0, at + request.size());
                if (verbose)
                    std::fprintf(stderr, "request\n");
                // A request that arrives during a pause is consumed without an answer. It is not
                // kept to be answered later.
                if (Clock::now() >= silentUntil) {
                    // The scenario gets the time at which the request is handled, not the time the
                    // bytes arrived.
                    const Step step =
                        scenario->next(std::chrono::duration<double>(Clock::now() - begin).count());
                    if (step.kind == Step::Kind::End) {
                        ended = true;
                        break;
                    }
                    // The request that drew the pause step gets no frame. Requests keep being
                    // ignored until silentUntil passes.
                    if (step.kind == Step::Kind::Pause) {
                        silentUntil =
                            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(step.seconds));
                    } else {
                        line.send(step.bytes, baud, chunk);
                        if (verbose)
                            std::fprintf(stderr, "%s", qPrintable(QString::fromLatin1(step.bytes)));
                        // Counts frames sent, so unanswered requests do not count toward --count.
                        if (count > 0 && ++answers >= count) {
                            ended = true;
                            break;
                        }
                    }
                }
                at = asked.indexOf(request);
            }
            // The scenario's end or the --count limit leaves the outer loop too.
            if (ended)
                break;
        }
        // Waits until the line has carried the last answer, plus 50 ms, before the pseudo-terminal
        // is closed on return.
        std::this_thread::sleep_until(line.lineFreeAt() + std::chrono::milliseconds(50));
        if (script)
            std::fclose(script);
        return 0;
    }
    // One frame slot per period: --rate 10 gives 100 ms.
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    // The first frame is due at once.
    auto nextSlot = begin;
    long long frames = 0;
    while (!g_stop) {
        const double t = std::chrono::duration<double>(Clock::now() - begin).count();
        if (duration > 0 && t >= duration)
            break;
        const Step step = scenario->next(t);
        if (g_stop || step.kind == Step::Kind::End)
            break;
        // The pause is slept in steps of at most 50 ms so that a stop is noticed. Resetting
        // nextSlot to the present afterwards means missed slots are not caught up in a burst.
        if (step.kind == Step::Kind::Pause) {
            const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(step.seconds));
            while (!g_stop && Clock::now() < until)
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
            // Continuing asks the scenario again with a fresh t, taken after the pause.
            nextSlot = Clock::now();
            continue;
        }
        // A frame starts at its slot, or when the line has finished the last one.
        while (!g_stop && Clock::now() < nextSlot)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(nextSlot - Clock::now(), std::chrono::milliseconds(50)));
        if (g_stop)
            break;
        // The frame is sent with pacing at --baud and handed over in blocks of --chunk characters.
        line.send(step.bytes, baud, chunk);
        if (verbose)
            std::fprintf(stderr, "%s", qPrintable(QString::fromLatin1(step.bytes)));
        // Take --rate 100, giving a 10 ms period, and a frame that keeps the line busy for 15 ms.
        // The next slot then becomes the moment the line is free. Frames never overlap, and the
        // real rate drops to what the line can carry.
        nextSlot = std::max(nextSlot + period, line.lineFreeAt());
        // Counts frames actually sent; pauses do not count.
        if (count > 0 && ++frames >= count)
            break;
    }
    // Let the last frame reach the far end before the line goes away.
    std::this_thread::sleep_until(line.lineFreeAt() + std::chrono::milliseconds(50));
    // Reached after a stop, the scenario's end, or the --duration or --count limit.
    if (script)
        std::fclose(script);
    return 0;
}
