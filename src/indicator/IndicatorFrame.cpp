/*
 * Reads the weight from indicator text frames that end in CR LF, taken either from one full read
 * or from characters collected across short reads, and judges stability tick by tick. Both
 * decoders find the last CR LF with lastLineEnd, then fieldBefore cuts the field and
 * parseWeightField reads it. decodeCollected carries the bytes after that frame in *pending, which
 * it caps at MaxPending.
 */
#include "IndicatorFrame.h"

#include <charconv>

namespace IndicatorFrame {

namespace {
// Collected characters kept while no CR LF arrives: enough for any frame,
// small enough that noise cannot grow the buffer.
constexpr qsizetype MaxPending = 64;

// The field of the frame whose CR stands at position lineEnd (from 1).
std::optional<float> fieldBefore(QByteArrayView text, int lineEnd) {
    // The CR sits at index lineEnd-1, so the field spans indices lineEnd-10 to lineEnd-4. For "ST
    // 123.5kg" CR LF, lineEnd is 12 and the field is "  123.5". Callers must ensure lineEnd is at
    // least 10.
    return parseWeightField(text.sliced(lineEnd - 1 - 9, FieldWidth));
}
} // namespace

int lastLineEnd(QByteArrayView text) {
    // Starting at size-2 keeps text[i + 1] in range, and scanning backwards finds the last pair
    // first.
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            return int(i + 1);
    }
    return 0;
}

std::optional<float> parseWeightField(QByteArrayView field) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field[begin] == ' ')
        ++begin;
    while (end > begin && field[end - 1] == ' ')
        --end;
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading '+'.
    if (begin < end && (field[begin] == '-' || field[begin] == '+')) {
        negative = field[begin] == '-';
        ++begin;
    }
    bool digit = false;
    bool point = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    float value = 0;
    const char* first = field.data() + begin;
    const char* last = field.data() + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<float> decodeRead(QByteArrayView read) {
    const int lineEnd = lastLineEnd(read);
    if (lineEnd < MinFullReadLineEnd)
        return std::nullopt;
    return fieldBefore(read, lineEnd);
}

std::optional<float> decodeCollected(QByteArray* pending, QByteArrayView read) {
    QByteArray text = *pending;
    text.append(read);
    const int lineEnd = lastLineEnd(text);
    if (lineEnd == 0) {
        *pending = text.size() > MaxPending ? text.right(MaxPending) : text;
        return std::nullopt;
    }
    *pending = text.mid(lineEnd + 1);
    if (pending->size() > MaxPending)
        *pending = pending->right(MaxPending);
    // The field must lie wholly within the characters received.
    if (lineEnd < 1 + 9)
        return std::nullopt;
    return fieldBefore(text, lineEnd);
}

bool judgeStability(float currentWeight, float* lastTickWeight) {
    // Weights are compared exactly, so the first tick after any change is always unstable.
    if (currentWeight != *lastTickWeight) {
        *lastTickWeight = currentWeight;
        return false;
    }
    return true;
}

} // namespace IndicatorFrame
