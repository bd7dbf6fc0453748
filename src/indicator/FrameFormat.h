#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

// What one frame of the indicator says.
struct IndicatorReading {
    enum class Status {
        Weight,     // a weight the indicator calls settled (or does not qualify)
        Motion,     // a weight the indicator marks as still moving
        Overload,   // over (or under) the scale's range: no weight
        NotAWeight, // a frame whose weight field is no number (error codes, blanks)
        // A frame whose number does not fit the format's layout (a wider
        // number, a sign or digit just before the field, a unit column
        // holding a digit): reading it would cut the weight, so it is none.
        WrongLayout,
        // A tare value the indicator sends in the same stream as its weights
        // (an A&D "TR"/"PT" line, a Sartorius "T1"/"T2" memory, an SMA "T"
        // answer): weight, decimals and unit hold it and display names it
        // ("TR", "PT", "T1", ...). It is shown, never taken, and it is no
        // settled weight.
        Tare,
    };
    Status status = Status::NotAWeight;
    // The weight as sent: a double keeps every digit of a nine-digit reading
    // (123456.785); written with `decimals` places it gives the sent text back.
    double weight = 0;
    // What the indicator sent instead of a weight, e.g. "OL" (Overload,
    // NotAWeight), or the whole line (WrongLayout).
    QString display;
    // The unit the frame names ("kg", "lb"), as sent; empty when the frame
    // names none.
    QString unit;
    // Digits after the decimal point as sent (1 for 1234.5, 0 for 1235).
    int decimals = 0;
    // The indicator's division as the frame gives it (TOLEDO status A: the
    // increment and its dummy zeros, e.g. 0.05 for x5 with two decimals); 0
    // when the frame gives none.
    double division = 0;

    // A weight to judge and take (a tare value is not one).
    bool hasWeight() const { return status == Status::Weight || status == Status::Motion; }
    bool operator==(const IndicatorReading&) const = default;
};

// The value of a weight field: blanks at both ends are dropped, and what is
// left must be an optional sign, digits and at most one "." with at least one
// digit. Anything else (an overload display, noise) gives no value.
std::optional<double> parseWeightField(QByteArrayView field);

// The layout of the indicator's frames, named by the optional key FrameFormat.
// Each reader follows its maker's manual (named at the reader):
//
//   A12E (also when the key is absent)  "ST  123.5kg" CR LF: the weight is the
//        seven characters that end three characters before the CR, read only
//        when the frame has that shape around them: before the field nothing
//        that continues a number (a digit, sign or point), after it a
//        two-character unit without digits. A status header before the field
//        (ST, US in motion, OL over range; with or without GS/NT) is honoured.
//        The XK3190-A12(E)'s own frame is read too: "WG004.139kg3D" CR LF
//        (W, G or N, seven of weight, the unit, the XOR of the first eleven
//        bytes in hex, checked), and "         OL23" / "         LO23" for
//        over and under range.
//   AND     "ST,GS,+0012.50kg" CR LF: header ST settled, US in motion, OL over
//           range (UL with a minus sign); GS/NT weigh, TR/PT are tare values;
//           the decimal point may be a comma ("ST,+0001,234 kg" is 1.234).
//   TOLEDO  STX, status bytes A B C, six weight digits, six tare digits, CR,
//           an optional checksum. A places the point and gives the increment
//           (the division), B sign, range, motion, kg/lb, C the unit (g, t,
//           oz) and the expanded display, which is no weight.
//   regex:PATTERN  a regular expression matched against each line; its named
//           group "weight" is the weight, an optional group "motion" that
//           matched text marks the frame as in motion, an optional group
//           "unit" names the unit.
//   SICS    "S S     123.45 kg" CR LF (METTLER TOLEDO's standard command set):
//           S stable, D dynamic, I busy, +/- over/underload; continuous (SIR)
//           or asked for with "SI".
//   TOLEDO8217  asked for with "W"; STX, the weight, CR; or STX "?", one
//           status byte (motion, over capacity, under zero), CR.
//   SBI     Sartorius print format of 16 or 22 characters: sign, value,
//           unit; no unit while unstable; the 22-character form's ID code
//           tells gross and net (weights) from tare memories (tare values)
//           and application values (none); error lines are no weight.
//   RINSTRUM  STX, sign, seven weight characters, gross/net, motion, zero
//           and range flags, optionally three of unit, ETX.
//   SMA     LF, status, range, gross/net/tare, motion, a spare character, ten
//           of weight and three of unit, CR: the scale makers' standard answer
//           to "W" CR; n = T is a tare value.
//
// Underload is read as Overload with the display "UL": no weight either way.
class FrameFormat {
public:
    enum class Kind { A12E, AND, Toledo, Pattern, Sics, Toledo8217, Sbi, Rinstrum, Sma };

    FrameFormat() = default;
    // The format a FrameFormat value names (names without regard to case, blanks
    // around them dropped); an Invalid error, whose text is the reason, when it
    // cannot be used.
    static Result<FrameFormat> parse(const QString& text);

    Kind kind() const { return m_kind; }
    QString name() const;
    // Every named format, as FrameFormat values (regex aside).
    static QStringList names();

    // The request a polled indicator of this family answers (empty: the
    // family only sends by itself).
    QByteArray defaultPollCommand() const;
    // The indicator sends nothing unless asked: it is always polled.
    bool pollOnly() const { return m_kind == Kind::Toledo8217; }

    // The reading of one frame of a line format: the line without its line end
    // (for TOLEDO: STX to CR, checksum already checked and removed). No value
    // when the bytes are not a frame of this format at all (noise).
    std::optional<IndicatorReading> decode(QByteArrayView frame) const;

private:
    std::optional<IndicatorReading> decodeA12E(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeAnd(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeToledo(QByteArrayView frame) const;
    std::optional<IndicatorReading> decodePattern(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeSics(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeToledo8217(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeSbi(QByteArrayView line) const;
    std::optional<IndicatorReading> decodeRinstrum(QByteArrayView frame) const;
    std::optional<IndicatorReading> decodeSma(QByteArrayView line) const;

    Kind m_kind = Kind::A12E;
    QRegularExpression m_pattern;
    bool m_hasMotionGroup = false;
    bool m_hasUnitGroup = false;
};

// Cuts the byte stream from the indicator into frames of one format, as the
// bytes arrive in reads of any size, and reads each frame the moment its end
// has arrived. What is waiting for a line end is bounded, so noise cannot
// grow it. Idle bytes between frames (NUL, XON, XOFF, sent by idle lines,
// adapters and flow control) are dropped in every format; where such a value
// stands in a frame (a TOLEDO checksum, a TOLEDO8217 status byte) it is kept.
class FrameDecoder {
public:
    // Characters kept while a frame waits for its end: far more than any frame.
    static constexpr qsizetype MaxPending = 256;

    explicit FrameDecoder(FrameFormat format = {}) : m_format(std::move(format)) {}

    const FrameFormat& format() const { return m_format; }
    // Every reading of the frames that the bytes complete, oldest first.
    QList<IndicatorReading> feed(QByteArrayView bytes);
    // Forgets what was collected (a new connection).
    void reset();
    qsizetype pendingSize() const { return m_pending.size(); }
    // Lines (or frames) that ended but read as no frame of the format, and
    // lines too long to be one, since the decoder was made or reset.
    qsizetype unreadCount() const { return m_unreadCount; }
    // Such a line came after the last frame that was read.
    bool unreadSinceFrame() const { return m_unreadSinceFrame; }

private:
    // The bytes without idle bytes between frames.
    QByteArray dropIdle(QByteArrayView bytes);
    void feedLines(QByteArrayView bytes, QList<IndicatorReading>* out);
    void feedToledo(QByteArrayView bytes, QList<IndicatorReading>* out);
    void feedStxEtx(QByteArrayView bytes, QList<IndicatorReading>* out);
    void takeLine(QList<IndicatorReading>* out);
    // Adds to the line being collected, keeping at most MaxPending characters.
    void collect(QByteArrayView bytes);
    // Hands on the reading of a frame that ended; bytes that read as none
    // (blanks and idle bytes aside) are counted as unread.
    void found(std::optional<IndicatorReading>&& reading, QByteArrayView bytes,
               QList<IndicatorReading>* out);
    void countUnread();

    FrameFormat m_format;
    QByteArray m_pending;
    // A12E and AND/regex: the CR of a CR LF has arrived (the LF still to come).
    bool m_afterCr = false;
    // TOLEDO: the indicator has been seen sending a checksum after its frames.
    bool m_toledoChecksum = false;
    // TOLEDO: the checksum the last frame read would have.
    uchar m_toledoExpected = 0;
    // TOLEDO8217: the bytes kept last were STX "?": the next is a status byte.
    bool m_statusNext = false;
    char m_lastKept = 0;
    // TOLEDO8217: the last weight answered, shown while a status answer says
    // the scale is in motion.
    double m_lastWeight = 0;
    int m_lastDecimals = 0;
    qsizetype m_unreadCount = 0;
    bool m_unreadSinceFrame = false;
};
