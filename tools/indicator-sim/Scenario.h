#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>
#include <random>

// What the simulated indicator sends. A12E frames: status (2 characters),
// weight field (7), unit (2), CR LF, for example "ST  123.5kg\r\n". AND frames:
// "ST,GS,+0123.50kg\r\n" (US in motion, OL over range). TOLEDO frames: STX,
// status bytes A B C, six weight digits, six tare digits, CR and a checksum
// (the kg bit set unless the unit is lb).
namespace Frames {

enum class Format { A12E, AND, Toledo, Sics, Toledo8217, Sbi, Rinstrum, Sma };

// The format of a --format name (a12e, and, toledo, sics, toledo8217, sbi,
// rinstrum, sma); false for an unknown name.
bool formatNamed(const QString& name, Format* format);
// The request a polled indicator of the format answers; empty when it only
// sends by itself.
QByteArray defaultRequest(Format format);

// The seven-character weight field: a blank, the sign (blank or "-") and the
// number zero-padded to five characters, e.g. "  123.5", " -000.5",
// "  012.5"; wider numbers take the leading blanks; numbers that do not fit
// give the overload display "  OL   ".
QByteArray weightField(double weight, int decimals);

QByteArray frame(const QByteArray& status, const QByteArray& field, const QByteArray& unit);

// AND: header, gross, the signed number (eight characters with the point), unit.
QByteArray andFrame(double weight, int decimals, bool steady, const QByteArray& unit);
// TOLEDO continuous output: status byte A places the point, B carries the
// sign, over range and motion; the checksum makes the 7-bit sum of the frame 0.
QByteArray toledoFrame(double weight, int decimals, bool steady, const QByteArray& unit = "kg");

// SICS: "S S     123.45 kg" (D while moving), "S +" over range.
QByteArray sicsFrame(double weight, int decimals, bool steady, const QByteArray& unit);
// TOLEDO8217: STX, the weight, CR; STX "?" and status bytes while moving or
// over range.
QByteArray toledo8217Frame(double weight, int decimals, bool steady);
// SBI: sign, blank, eight characters of value, blank, three of unit (blank
// while not stable), CR LF.
QByteArray sbiFrame(double weight, int decimals, bool steady, const QByteArray& unit);
// RINSTRUM: STX, sign, seven characters of weight, gross, motion, zero and
// range flags, ETX.
QByteArray rinstrumFrame(double weight, int decimals, bool steady);
// SMA: LF, status, range, gross, motion, spare, ten characters of weight,
// three of unit, CR.
QByteArray smaFrame(double weight, int decimals, bool steady, const QByteArray& unit);

// Reads C-style escapes (\r \n \t \\ \xHH) in a script's raw text.
QByteArray unescape(const QString& text);

} // namespace Frames

struct SimOptions {
    double weight = 123.5;
    double amplitude = 0.8;
    int decimals = 1;
    QByteArray unit = "kg";
    // Replaces the status characters when set (for longer or odd frames).
    QByteArray prefix;
    bool hasPrefix = false;
    quint32 seed = 1;
    // flicker: the share of frames one division up (random); below 0 every
    // other frame.
    double share = -1;
    Frames::Format format = Frames::Format::A12E;
};

// One thing to send, or a silence.
struct Step {
    enum class Kind { Send, Pause, End };
    Kind kind = Kind::End;
    QByteArray bytes;
    double seconds = 0;
};

class Scenario {
public:
    explicit Scenario(const SimOptions& options) : m_options(options) {}
    virtual ~Scenario() = default;
    // The next step at t seconds since the start.
    virtual Step next(double t) = 0;

    // The scenario of the name; null for an unknown name. script reads its
    // lines from the given file (stdin when null).
    static std::unique_ptr<Scenario> create(const QString& name, const SimOptions& options,
                                            std::FILE* script);

protected:
    // A frame of the weight; steady false marks it as in motion where the
    // format can say so.
    Step weightFrame(double weight, bool steady) const;
    // What the indicator sends while the load is beyond its range.
    Step overloadFrame() const;
    SimOptions m_options;
};
