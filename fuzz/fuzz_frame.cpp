// Any bytes from the indicator's serial line, cut into chunks the way reads
// arrive, through the frame decoder of each format.
//
// Input: one byte of flags (bits 0-3, modulo 9: the format A12E, AND, TOLEDO,
// regex, SICS, TOLEDO8217, SBI, RINSTRUM, SMA),
// then chunks, each one length byte (its value modulo 48) followed by that
// many bytes.
//
// Checks: no crash; the collected characters stay bounded; every weight (and
// tare value) is a finite number, its decimals and division not below zero;
// for the line formats the readings do not depend on how the bytes were cut;
// for A12E every reading equals a second, plain reading of each CR LF-ended
// line of the whole stream with its idle bytes (NUL, XON, XOFF) left out: the
// maker's 13-character frame when it has that shape (none when its XOR
// checksum is wrong), else the field before the unit (no weight where the
// layout around the field does not fit).
#include "indicator/FrameFormat.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

namespace {

// A second, plain reading of a weight field: blanks at both ends dropped, then
// an optional sign, digits with at most one point, at least one digit.
std::optional<double> referenceField(const QByteArray& field) {
    QByteArray text = field;
    while (!text.isEmpty() && text.front() == ' ')
        text.remove(0, 1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    int i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    int points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    const std::string copy(text.constData(), size_t(text.size()));
    return std::strtod(copy.c_str(), nullptr);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

const char* const Formats[] = {
    "A12E", "AND",        "TOLEDO", "regex:^(?<motion>M)?\\s*W:(?<weight>\\S+)\\s*kg$",
    "SICS", "TOLEDO8217", "SBI",    "RINSTRUM",
    "SMA"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int formatIndex = (data[0] & 15) % int(std::size(Formats));
    const Result<FrameFormat> format =
        FrameFormat::parse(QString::fromLatin1(Formats[formatIndex]));
    check(format.ok());

    FrameDecoder chunked(*format);
    QByteArray stream;
    QList<IndicatorReading> readings;
    size_t at = 1;
    while (at < size) {
        const size_t length = qMin<size_t>(data[at] % 48, size - at - 1);
        const QByteArrayView chunk(reinterpret_cast<const char*>(data + at + 1), qsizetype(length));
        stream.append(chunk);
        at += 1 + length;
        readings << chunked.feed(chunk);
        check(chunked.pendingSize() <= FrameDecoder::MaxPending + 48);
    }
    for (const IndicatorReading& reading : readings) {
        if (reading.hasWeight() || reading.status == IndicatorReading::Status::Tare) {
            check(std::isfinite(reading.weight));
            check(reading.decimals >= 0);
            check(reading.division >= 0 && std::isfinite(reading.division));
        }
    }
    if (format->kind() == FrameFormat::Kind::Toledo)
        return 0; // whether a checksum follows is learned from the bytes after a CR
    FrameDecoder whole(*format);
    check(whole.feed(stream) == readings);

    if (format->kind() == FrameFormat::Kind::A12E) {
        // The plain reading: each CR LF ends a line (a line at most as long as
        // the decoder keeps); its field is the seven characters before the last two.
        // A line whose layout does not fit (a number character in the unit
        // columns, or just before the field) gives no weight; one whose
        // header may say OL is only counted.
        struct Expected {
            bool known;
            std::optional<double> weight;
        };
        const auto numberCharacter = [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
        };
        QByteArray kept;
        for (const char c : std::as_const(stream)) {
            if (c != '\0' && c != '\x11' && c != '\x13')
                kept.append(c);
        }
        QList<Expected> expected;
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
            if (kept[i] != '\r' || kept[i + 1] != '\n')
                continue;
            const QByteArray line = kept.mid(lineStart, i - lineStart);
            lineStart = i + 2;
            ++i;
            if (line.size() < 9)
                continue;
            // The maker's frame: W, G/N, seven of weight, a unit without
            // number characters, or nine blanks and OL/LO; the XOR of the
            // first eleven bytes in two hex digits.
            if (line.size() == 13 && hexDigit(line[11]) >= 0 && hexDigit(line[12]) >= 0) {
                bool printableLine = true;
                for (const char c : line)
                    printableLine = printableLine && uchar(c) >= 0x20 && uchar(c) < 0x7f;
                const bool outOfRange = line.startsWith("         ") &&
                                        (line.mid(9, 2) == "OL" || line.mid(9, 2) == "LO");
                const bool weightFrame = line[0] == 'W' && (line[1] == 'G' || line[1] == 'N') &&
                                         !numberCharacter(line[9]) && !numberCharacter(line[10]);
                if (printableLine && (outOfRange || weightFrame)) {
                    uchar sum = 0;
                    for (qsizetype k = 0; k < 11; ++k)
                        sum ^= uchar(line[k]);
                    if (sum != hexDigit(line[11]) * 16 + hexDigit(line[12]))
                        continue; // damaged: no reading
                    expected << Expected{true, outOfRange ? std::nullopt
                                                          : referenceField(line.mid(2, 7))};
                    continue;
                }
            }
            const QByteArray field = line.mid(line.size() - 9, 7);
            const QByteArray unit = line.right(2);
            const QByteArray prefix = line.left(line.size() - 9);
            bool printable = true;
            for (const char c : field + unit)
                printable = printable && uchar(c) >= 0x20 && uchar(c) < 0x7f;
            if (!printable)
                continue;
            std::optional<double> weight = referenceField(field);
            if (numberCharacter(unit[0]) || numberCharacter(unit[1]) ||
                (weight && !prefix.isEmpty() && numberCharacter(prefix.back())))
                weight.reset();
            expected << Expected{!prefix.contains("OL"), weight};
        }
        check(expected.size() == readings.size());
        for (qsizetype i = 0; i < readings.size(); ++i) {
            if (!expected[i].known)
                continue;
            check(readings[i].hasWeight() == expected[i].weight.has_value());
            if (expected[i].weight)
                check(readings[i].weight == *expected[i].weight);
        }
    }
    return 0;
}
