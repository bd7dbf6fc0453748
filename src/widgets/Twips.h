#pragma once

#include <QRect>
#include <QtMath>

// Layout positions and sizes are given in twips; at 96 dpi 15 twips are one pixel.
constexpr int TwipsPerPixel = 15;

inline int twips(int value) {
    return qRound(value / double(TwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
