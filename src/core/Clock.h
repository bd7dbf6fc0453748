#pragma once

#include <QDateTime>

// The program's one clock. Everything that needs the present moment asks here,
// so tests can set the time.
namespace Clock {
QDateTime now();
// Fixes the clock at the given moment (an invalid value lets it run again).
void set(const QDateTime& moment);
void reset();
} // namespace Clock
