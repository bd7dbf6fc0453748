/*
 * Converts settings text between bytes and QString in UTF-8 or Windows-1252. DetectTextEncoding
 * chooses UTF-8 only when a strict decode reports no error. The Windows-1252 decoder sends bytes
 * 0x80 to 0x9F through the table and every other byte to the code point of the same number.
 * encode1252 reverses that mapping one character at a time.
 */
#include "settings/TextEncoding.h"

#include <QStringDecoder>

namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of
// the same number, as Windows itself decodes them, so they survive a round trip.
constexpr char16_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF are written as themselves. Any other character is
// looked up in the table, so U+20AC at index 0 gives byte 0x80, and a character with no entry is
// refused.
bool encode1252(char16_t c, char* out) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *out = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (High1252[i] == c) {
            *out = char(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

TextEncoding DetectTextEncoding(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? TextEncoding::Windows1252 : TextEncoding::Utf8;
}

QString TextEncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? QStringLiteral("UTF-8")
                                          : QStringLiteral("Windows-1252");
}

QString DecodeText(const QByteArray& bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const quint8 b = quint8(byte);
        // For example, byte 0x93 reads High1252[0x13], which is U+201C.
        text += (b >= 0x80 && b <= 0x9F) ? QChar(High1252[b - 0x80]) : QChar(b);
    }
    return text;
}

bool EncodeText(const QString& text, TextEncoding encoding, QByteArray* out, QChar* refused) {
    if (encoding == TextEncoding::Utf8) {
        *out = text.toUtf8();
        return true;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        char byte = 0;
        // Each QChar is one UTF-16 unit, so a surrogate half is refused. The first refused
        // character stops the loop and leaves *out untouched.
        if (!encode1252(c.unicode(), &byte)) {
            if (refused)
                *refused = c;
            return false;
        }
        bytes += byte;
    }
    *out = bytes;
    return true;
}
