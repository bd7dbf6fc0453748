#pragma once

#include <QFont>
#include <QString>

// The font a window asks for, or the closest the machine has: a family the
// machine lacks (Tahoma, MS Sans Serif) becomes a sans-serif of the same size,
// preferring Liberation Sans, whose letters are as wide as those of the
// original fonts, so captions fit their twips-sized controls.
QFont programFont(const QString& family, double points, bool bold = false);

// The program's default font: 8.25 pt sans-serif.
QFont defaultProgramFont();
