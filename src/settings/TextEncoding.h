#pragma once

#include <QByteArray>
#include <QString>

// The two encodings of Setting.dat: UTF-8, and the Windows code page 1252 of
// the stations that ran the older program.
enum class TextEncoding { Utf8, Windows1252 };

// UTF-8 when the bytes are valid UTF-8 (an empty text, plain ASCII and a text
// behind a UTF-8 byte-order mark included), Windows-1252 otherwise.
TextEncoding DetectTextEncoding(const QByteArray& bytes);

// The encoding's name as the operator reads it in a message.
QString TextEncodingName(TextEncoding encoding);

QString DecodeText(const QByteArray& bytes, TextEncoding encoding);

// The bytes of a text; false (and *refused set to the first character that
// cannot be held) when the encoding has no byte for one of its characters.
bool EncodeText(const QString& text, TextEncoding encoding, QByteArray* out,
                QChar* refused = nullptr);
