#include "Scenario.h"

#include <QStringList>
#include <cmath>
#include <numbers>

namespace Frames {

QByteArray weightField(double weight, int decimals) {
    const double rounded = std::round(std::fabs(weight) * std::pow(10.0, decimals));
    const bool negative = weight < 0 && rounded != 0;
    QByteArray number = QByteArray::number(std::fabs(weight), 'f', decimals);
    while (number.size() < 5)
        number.prepend('0');
    QByteArray field = (negative ? "-" : " ") + number;
    while (field.size() < 7)
        field.prepend(' ');
    if (field.size() > 7)
        return "  OL   ";
    return field;
}

QByteArray frame(const QByteArray& status, const QByteArray& field, const QByteArray& unit) {
    return status + field + unit + "\r\n";
}

QByteArray andFrame(double weight, int decimals, bool steady, const QByteArray& unit) {
    // Seven characters, eight with the sign: "+0012.50".
    QByteArray number = QByteArray::number(std::fabs(weight), 'f', decimals);
    if (number.size() > 7)
        return "OL,GS,+9999999" + unit + "\r\n";
    number = number.rightJustified(7, '0');
    const bool negative = weight < 0 && number.toDouble() != 0;
    return QByteArray(steady ? "ST" : "US") + ",GS," + (negative ? "-" : "+") + number + unit +
           "\r\n";
}

QByteArray toledoFrame(double weight, int decimals, bool steady, const QByteArray& unit) {
    const double scaled = std::round(std::fabs(weight) * std::pow(10.0, decimals));
    const bool overload = scaled > 999999;
    const QByteArray digits =
        overload ? QByteArray("999999") : QByteArray::number(qint64(scaled)).rightJustified(6, '0');
    const char statusA = char(0x20 | 0x08 | (2 + qBound(0, decimals, 5)));
    char statusB = 0x20 | (unit.trimmed().toLower() == "lb" ? 0 : 0x10); // always 1; kg or lb
    if (weight < 0 && scaled != 0)
        statusB |= 0x02;
    if (overload)
        statusB |= 0x04;
    if (!steady)
        statusB |= 0x08;
    QByteArray frame = "\x02";
    frame.append(statusA).append(statusB).append(char(0x20));
    frame += digits + "000000\r";
    int sum = 0;
    for (const char c : frame)
        sum += uchar(c);
    frame.append(char((-sum) & 0x7f));
    return frame;
}

bool formatNamed(const QString& name, Format* format) {
    static const struct {
        const char* name;
        Format format;
    } names[] = {{"a12e", Format::A12E},
                 {"and", Format::AND},
                 {"toledo", Format::Toledo},
                 {"sics", Format::Sics},
                 {"toledo8217", Format::Toledo8217},
                 {"sbi", Format::Sbi},
                 {"rinstrum", Format::Rinstrum},
                 {"sma", Format::Sma}};
    for (const auto& named : names) {
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            *format = named.format;
            return true;
        }
    }
    return false;
}

QByteArray defaultRequest(Format format) {
    switch (format) {
    case Format::Sics:
        return "SI\r\n";
    case Format::Toledo8217:
        return "W";
    case Format::Sbi:
        return "\x1bP";
    case Format::Sma:
        return "W\r";
    default:
        return QByteArray();
    }
}

QByteArray sicsFrame(double weight, int decimals, bool steady, const QByteArray& unit) {
    if (weight > 1e6)
        return "S +\r\n";
    return QByteArray("S ") + (steady ? "S " : "D ") +
           QByteArray::number(weight, 'f', decimals).rightJustified(10, ' ') + ' ' +
           unit.trimmed() + "\r\n";
}

QByteArray toledo8217Frame(double weight, int decimals, bool steady) {
    // STX "?" and one status byte (bit 6 always set): bit 0 in motion, bit 1
    // over capacity, bit 2 under zero (DIVA Service Manual 6.1.4.3).
    if (weight > 1e6)
        return "\x02?B\r";
    if (weight < 0)
        return "\x02?D\r";
    if (!steady)
        return "\x02?A\r";
    return "\x02" + QByteArray::number(weight, 'f', decimals).rightJustified(6, '0') + "\r";
}

QByteArray sbiFrame(double weight, int decimals, bool steady, const QByteArray& unit) {
    if (weight > 1e6)
        return "+        H    \r\n";
    const QByteArray value = QByteArray::number(std::fabs(weight), 'f', decimals);
    return QByteArray(weight < 0 ? "- " : "+ ") + value.rightJustified(8, ' ') + ' ' +
           (steady ? unit.trimmed() : QByteArray()).leftJustified(3, ' ') + "\r\n";
}

QByteArray rinstrumFrame(double weight, int decimals, bool steady) {
    if (weight > 1e6)
        return "\x02        O  -\x03";
    const QByteArray value = QByteArray::number(std::fabs(weight), 'f', decimals);
    const bool zero = std::fabs(weight) < 1e-9;
    return "\x02" + QByteArray(weight < 0 ? "-" : " ") + value.rightJustified(7, ' ') + 'G' +
           (steady ? ' ' : 'M') + (zero ? 'Z' : ' ') + "-\x03";
}

QByteArray smaFrame(double weight, int decimals, bool steady, const QByteArray& unit) {
    const QByteArray unitField = unit.trimmed().leftJustified(3, ' ');
    if (weight > 1e6)
        return "\nO1G " + QByteArray(11, ' ') + unitField + "\r";
    const bool zero = std::fabs(weight) < 1e-9;
    return "\n" + QByteArray(zero ? "Z" : " ") + "1G" + (steady ? "  " : "M ") +
           QByteArray::number(weight, 'f', decimals).rightJustified(10, ' ') + unitField + "\r";
}

QByteArray unescape(const QString& text) {
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out.append(in[i]);
            continue;
        }
        const char c = in[++i];
        switch (c) {
        case 'r':
            out.append('\r');
            break;
        case 'n':
            out.append('\n');
            break;
        case 't':
            out.append('\t');
            break;
        case 'x': {
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 2;
            } else {
                out.append("\\x");
            }
            break;
        }
        default:
            out.append(c);
            break;
        }
    }
    return out;
}

} // namespace Frames

Step Scenario::weightFrame(double weight, bool steady) const {
    switch (m_options.format) {
    case Frames::Format::AND:
        return Step{Step::Kind::Send,
                    Frames::andFrame(weight, m_options.decimals, steady, m_options.unit), 0};
    case Frames::Format::Toledo:
        return Step{Step::Kind::Send,
                    Frames::toledoFrame(weight, m_options.decimals, steady, m_options.unit), 0};
    case Frames::Format::Sics:
        return Step{Step::Kind::Send,
                    Frames::sicsFrame(weight, m_options.decimals, steady, m_options.unit), 0};
    case Frames::Format::Toledo8217:
        return Step{Step::Kind::Send, Frames::toledo8217Frame(weight, m_options.decimals, steady),
                    0};
    case Frames::Format::Sbi:
        return Step{Step::Kind::Send,
                    Frames::sbiFrame(weight, m_options.decimals, steady, m_options.unit), 0};
    case Frames::Format::Rinstrum:
        return Step{Step::Kind::Send, Frames::rinstrumFrame(weight, m_options.decimals, steady), 0};
    case Frames::Format::Sma:
        return Step{Step::Kind::Send,
                    Frames::smaFrame(weight, m_options.decimals, steady, m_options.unit), 0};
    case Frames::Format::A12E:
        break;
    }
    const QByteArray status = m_options.hasPrefix ? m_options.prefix : (steady ? "ST" : "US");
    return Step{
        Step::Kind::Send,
        Frames::frame(status, Frames::weightField(weight, m_options.decimals), m_options.unit), 0};
}

Step Scenario::overloadFrame() const {
    switch (m_options.format) {
    case Frames::Format::AND:
        return Step{Step::Kind::Send, "OL,GS,+9999999" + m_options.unit + "\r\n", 0};
    case Frames::Format::Toledo:
    case Frames::Format::Sics:
    case Frames::Format::Toledo8217:
    case Frames::Format::Sbi:
    case Frames::Format::Rinstrum:
    case Frames::Format::Sma:
        return weightFrame(1e9, true); // beyond any range: the format's overload answer
    case Frames::Format::A12E:
        break;
    }
    return Step{Step::Kind::Send, Frames::frame("ST", "  OL   ", m_options.unit), 0};
}

namespace {

// One weight for ever.
class Steady : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double) override { return weightFrame(m_options.weight, true); }
};

// A load put on the scale: empty, rising, a small overshoot dying away,
// resting, taken off; then again.
class Ramp : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override {
        const double w = m_options.weight;
        const double phase = std::fmod(t, Period);
        if (phase < 2)
            return weightFrame(0, true);
        if (phase < 5)
            return weightFrame(w * (phase - 2) / 3, false);
        if (phase < 6.5) {
            const double s = phase - 5;
            const double swing =
                0.03 * w * std::exp(-3 * s) * std::cos(2 * std::numbers::pi * 2 * s);
            return weightFrame(w + swing, false);
        }
        if (phase < 12.5)
            return weightFrame(w, true);
        return weightFrame(w * (1 - (phase - 12.5)), false);
    }

private:
    static constexpr double Period = 13.5;
};

// A load that never settles: swaying around the weight.
class Wobble : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override {
        const double a = m_options.amplitude;
        const double sway = a * std::sin(2 * std::numbers::pi * t / 1.3) +
                            0.3 * a * std::sin(2 * std::numbers::pi * t / 0.37);
        return weightFrame(m_options.weight + sway, false);
    }
};

// A load that goes beyond the scale's range and back: three seconds of the
// weight, three of overload.
class Overload : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override {
        return int(t / 3) % 2 == 0 ? weightFrame(m_options.weight, true) : overloadFrame();
    }
};

// The indicator's own motion flag: the same weight, three seconds marked as
// in motion, three seconds as settled.
class Motion : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override { return weightFrame(m_options.weight, int(t / 3) % 2 == 1); }
};

// Readings below zero (an empty scale after a tare, a small drift), three
// seconds each.
class Negative : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override {
        const double values[] = {-0.5, -12.5, -std::fabs(m_options.weight)};
        return weightFrame(values[int(t / 3) % 3], true);
    }
};

// A bad line: good frames mixed with garbage, broken frames and fields that
// are not numbers.
class Noise : public Scenario {
public:
    Noise(const SimOptions& options) : Scenario(options), m_random(options.seed) {}
    Step next(double) override {
        const Step good = weightFrame(m_options.weight, true);
        switch (pick(10)) {
        case 0: { // random bytes
            QByteArray junk;
            const int n = 1 + pick(20);
            for (int i = 0; i < n; ++i)
                junk.append(char(pick(256)));
            return Step{Step::Kind::Send, junk, 0};
        }
        case 1: // a frame cut short
            return Step{Step::Kind::Send, good.bytes.left(1 + pick(int(good.bytes.size()) - 2)), 0};
        case 2: { // a field that is not a number
            static const QByteArray fields[] = {"  OL   ", "-------", " ERR 01",
                                                "  12 .5", "  1x3.5", "       "};
            return Step{Step::Kind::Send, Frames::frame("ST", fields[pick(6)], m_options.unit), 0};
        }
        case 3: // CR or LF missing
            return Step{Step::Kind::Send,
                        good.bytes.left(good.bytes.size() - 1 - pick(2)) + (pick(2) ? "\n" : ""),
                        0};
        default:
            return good;
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    std::mt19937 m_random;
};

// A settled load whose last digit flickers by one division, as indicators
// with light filtering show all day: every other frame one division up, or
// (with a share) a random share of the frames.
class Flicker : public Scenario {
public:
    Flicker(const SimOptions& options) : Scenario(options), m_random(options.seed) {}
    Step next(double) override {
        const double division = std::pow(10.0, -m_options.decimals);
        const bool up =
            m_options.share < 0
                ? (m_frame++ % 2 == 1)
                : std::uniform_real_distribution<double>(0, 1)(m_random) < m_options.share;
        return weightFrame(m_options.weight + (up ? division : 0), true);
    }

private:
    std::mt19937 m_random;
    long long m_frame = 0;
};

// A line that falls silent: three seconds of the weight, then five seconds
// of nothing (a pulled cable, an indicator switched off), again and again.
class Silence : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double t) override {
        const double phase = std::fmod(t, 8.0);
        if (phase < 3)
            return weightFrame(m_options.weight, true);
        return Step{Step::Kind::Pause, {}, 8.0 - phase};
    }
};

// Frames a little wider than the default layout: a header, gross and an
// eight-character number, e.g. "ST,GS,21340.50kg".
class Wide : public Scenario {
public:
    using Scenario::Scenario;
    Step next(double) override {
        const QByteArray number =
            QByteArray::number(std::fabs(m_options.weight), 'f', m_options.decimals)
                .rightJustified(8, '0');
        return Step{Step::Kind::Send,
                    "ST,GS," + QByteArray(m_options.weight < 0 ? "-" : "") + number +
                        m_options.unit.trimmed() + "\r\n",
                    0};
    }
};

// Lines of a script:  "<weight> [seconds]" sends that weight (for the given
// seconds, else one frame); "pause <seconds>" keeps the line silent;
// "raw <text>" sends text with \r \n \xHH escapes; "#" starts a comment.
class Script : public Scenario {
public:
    Script(const SimOptions& options, std::FILE* file) : Scenario(options), m_file(file) {}
    Step next(double t) override {
        if (t < m_until)
            return current();
        for (;;) {
            char buffer[4096];
            if (!std::fgets(buffer, sizeof buffer, m_file))
                return Step{};
            const QString line = QString::fromLocal8Bit(buffer).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1String("raw ")))
                return Step{Step::Kind::Send, Frames::unescape(line.mid(4)), 0};
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            if ((words[0] == QLatin1String("pause") || words[0] == QLatin1String("sleep")) &&
                words.size() == 2) {
                const double seconds = words[1].toDouble(&ok);
                if (ok)
                    return Step{Step::Kind::Pause, {}, seconds};
            } else {
                Mode mode = Mode::Steady;
                if (words[0] == QLatin1String("moving")) {
                    mode = Mode::Moving;
                    words.removeFirst();
                } else if (words[0] == QLatin1String("over")) {
                    mode = Mode::Over;
                    words[0] = QStringLiteral("0");
                }
                if (!words.isEmpty() && words.size() <= 2) {
                    const double weight = words[0].toDouble(&ok);
                    double seconds = 0;
                    if (ok && words.size() == 2)
                        seconds = words[1].toDouble(&ok);
                    if (ok) {
                        m_mode = mode;
                        m_weight = weight;
                        m_until = t + seconds;
                        return current();
                    }
                }
            }
            std::fprintf(stderr, "indicator-sim: script line not understood: %s\n",
                         qPrintable(line));
        }
    }

private:
    enum class Mode { Steady, Moving, Over };
    Step current() const {
        if (m_mode == Mode::Over)
            return overloadFrame();
        return weightFrame(m_weight, m_mode == Mode::Steady);
    }

    std::FILE* m_file;
    Mode m_mode = Mode::Steady;
    double m_weight = 0;
    double m_until = -1;
};

} // namespace

std::unique_ptr<Scenario> Scenario::create(const QString& name, const SimOptions& options,
                                           std::FILE* script) {
    if (name == QLatin1String("steady"))
        return std::make_unique<Steady>(options);
    if (name == QLatin1String("ramp"))
        return std::make_unique<Ramp>(options);
    if (name == QLatin1String("wobble"))
        return std::make_unique<Wobble>(options);
    if (name == QLatin1String("negative"))
        return std::make_unique<Negative>(options);
    if (name == QLatin1String("overload"))
        return std::make_unique<Overload>(options);
    if (name == QLatin1String("motion"))
        return std::make_unique<Motion>(options);
    if (name == QLatin1String("noise"))
        return std::make_unique<Noise>(options);
    if (name == QLatin1String("flicker"))
        return std::make_unique<Flicker>(options);
    if (name == QLatin1String("silence"))
        return std::make_unique<Silence>(options);
    if (name == QLatin1String("wide"))
        return std::make_unique<Wide>(options);
    if (name == QLatin1String("script"))
        return std::make_unique<Script>(options, script ? script : stdin);
    return nullptr;
}
