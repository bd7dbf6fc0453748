#pragma once

#include <QFont>
#include <QString>

#include <algorithm>

namespace Report {

// A font of a report at a resolution in device pixels per millimetre: the
// layout measures with it, the drawing draws with it.
inline QFont reportFont(const QString& family, double points, bool bold, bool italic,
                        double pixelsPerMm) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, qRound(points * 25.4 / 72.0 * pixelsPerMm)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace Report
