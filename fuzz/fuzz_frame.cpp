// Any bytes from the indicator's serial line, cut into chunks the way reads
// arrive: the receive buffer fills chunk by chunk, and whenever the threshold
// is reached the window takes one read of at most the read length, as the
// comm port's receive event and the window's handler do. Both read lengths
// are driven: 26 (continuous mode, each read decoded on its own) and 13 (the
// short reads collected across events).
//
// Input: one byte of flags (bit 0: continuous mode), then chunks, each one
// length byte (its value modulo 48) followed by that many bytes.
#include "IndicatorFrame.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A second, plain reading of a weight field: blanks at both ends dropped, then
// an optional sign, digits with at most one point, at least one digit.
std::optional<float> referenceField(const QByteArray& field) {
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
    // Rounding through double first gives the same float for such short texts.
    const std::string copy(text.constData(), size_t(text.size()));
    return float(std::strtod(copy.c_str(), nullptr));
}

// The 0-based index of the CR of the last CR LF, -1 when there is none.
int lastCr(const QByteArray& text) {
    for (int i = int(text.size()) - 2; i >= 0; --i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            return i;
    }
    return -1;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool same(std::optional<float> a, std::optional<float> b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

void checkWeight(std::optional<float> weight) {
    if (weight)
        check(std::isfinite(*weight) && std::fabs(*weight) <= 9999999.f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool continuous = data[0] & 1;
    const int readLength = continuous ? IndicatorFrame::FullReadLength : 13;
    const int threshold = readLength;

    QByteArray buffer;  // the port's receive buffer
    QByteArray stream;  // everything the decoder has been handed
    QByteArray pending; // the window's collected characters
    size_t at = 1;
    while (at < size) {
        const size_t length = qMin<size_t>(data[at] % 48, size - at - 1);
        buffer.append(reinterpret_cast<const char*>(data + at + 1), qsizetype(length));
        at += 1 + length;

        while (buffer.size() >= threshold) {
            const QByteArray read = buffer.left(readLength);
            buffer.remove(0, read.size());
            stream += read;
            if (continuous) {
                const std::optional<float> weight = IndicatorFrame::decodeRead(read);
                checkWeight(weight);
                const int cr = lastCr(read);
                const std::optional<float> expected =
                    cr + 1 >= IndicatorFrame::MinFullReadLineEnd
                        ? referenceField(read.mid(cr - 9, IndicatorFrame::FieldWidth))
                        : std::nullopt;
                check(same(weight, expected));
            } else {
                const std::optional<float> weight = IndicatorFrame::decodeCollected(&pending, read);
                checkWeight(weight);
                check(pending.size() <= 64);
                const int cr = lastCr(stream);
                // A value always comes from the field of the last complete
                // frame of everything received.
                if (weight) {
                    check(cr >= 9);
                    check(same(weight, referenceField(stream.mid(cr - 9, 7))));
                }
                // A frame wholly inside this read is never missed.
                const int crInRead = lastCr(read);
                if (crInRead >= 9)
                    check(same(weight, referenceField(read.mid(crInRead - 9, 7))));
                // No new line end, no value.
                if (cr < 0 || cr + 2 <= stream.size() - read.size())
                    check(!weight);
            }
        }
    }
    return 0;
}
