#pragma once

#include <QDateTime>

// The program's one clock. Everything that needs the present moment asks here,
// so tests can set the time.
namespace Clock {
QDateTime now();
// (Tests set it through widgets/TestSeams.h.)
} // namespace Clock
