#include "core/Clock.h"

namespace Clock {
// The tests' seam (declared in widgets/TestSeams.h).
void set(const QDateTime& moment);
void reset();

namespace {
QDateTime g_fixed;
}

QDateTime now() {
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}
void set(const QDateTime& moment) {
    g_fixed = moment;
}
void reset() {
    g_fixed = QDateTime();
}
} // namespace Clock
