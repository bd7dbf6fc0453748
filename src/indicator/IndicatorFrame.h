#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Decoding the weighing indicator's text frames. A frame ends in CR LF and
// carries the weight in the seven characters that end three characters before
// the CR (the two characters between are the unit):
//
//     S T ␣ ␣ 1 2 3 . 5 k g CR LF
//           └─ field ─┘
//
// The field holds blanks, a sign, digits and "." as the decimal point, which
// is read as a point whatever the regional settings say.
namespace IndicatorFrame {

inline constexpr int FieldWidth = 7;
// The read length of the continuous transmission mode. A read of this length
// always holds a complete frame of up to 13 characters.
inline constexpr int FullReadLength = 26;
// In a full read, the CR of the last CR LF must stand at this position
// (counted from 1) or later for the field to be taken.
inline constexpr int MinFullReadLineEnd = 13;

// The position (counted from 1) of the CR of the last CR LF pair, 0 when the
// text holds none.
int lastLineEnd(QByteArrayView text);

// The value of a weight field: blanks at both ends are dropped, and what is
// left must be an optional sign, digits and at most one "." with at least one
// digit. Anything else (an overload display, noise) gives no value.
std::optional<float> parseWeightField(QByteArrayView field);

// The weight of one read: the field of the last complete frame, when its CR
// stands at position 13 or later. No value when there is no such frame or the
// field is not a number.
std::optional<float> decodeRead(QByteArrayView read);

// The weight for short reads (shorter than a frame), which can never hold a
// frame of their own: the characters are collected across reads in *pending,
// and the field of the last complete frame received is taken as soon as its
// CR LF arrives. *pending keeps what follows that frame (at most a frame's
// worth of characters on a line that never sends CR LF).
std::optional<float> decodeCollected(QByteArray* pending, QByteArrayView read);

// The stability judgement of one timer tick: true (stable) when the current
// weight equals the weight seen at the previous tick; otherwise the current
// weight is remembered in *lastTickWeight and the reading is not stable.
bool judgeStability(float currentWeight, float* lastTickWeight);

} // namespace IndicatorFrame
