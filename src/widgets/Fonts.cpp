/*
 * Builds a sans-serif QFont of the given size and weight. When the requested family is not
 * installed, it falls back to Liberation Sans, and failing that to an empty family.
 */
#include "widgets/Fonts.h"

#include <QFontDatabase>

QFont programFont(const QString& family, double points, bool bold) {
    QString chosen = family;
    if (!QFontDatabase::hasFamily(family)) {
        const QString narrow = QStringLiteral("Liberation Sans");
        chosen = QFontDatabase::hasFamily(narrow) ? narrow : QString();
    }
    QFont font(chosen);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont defaultProgramFont() {
    return programFont(QStringLiteral("MS Sans Serif"), 8.25);
}
