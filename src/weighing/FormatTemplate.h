#pragma once

#include <QString>

// Builds a text from a template: runs of the date letters d, m, y, h, s are
// replaced by the present date and time in that pattern, runs of "#" by the
// value written with at least as many digits as the run is long, and every
// other character is copied.
QString FormatTemplate(const QString& templateText, const QString& value);
