// Any text as the serial line settings ("9600,N,8,1"): the parser either
// takes it, and then writes it back in a form it takes again unchanged, or
// refuses it with a reason and leaves the settings it was given alone.
#include "indicator/LineSettings.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const Result<LineSettings> parsed = LineSettings::parse(text);
    if (!parsed) {
        check(!parsed.error().text.isEmpty());
        return 0;
    }
    check(parsed->baudRate >= 50 && parsed->baudRate <= 4000000);
    const QString written = parsed->toString();
    const Result<LineSettings> again = LineSettings::parse(written);
    check(again.ok());
    check(*again == *parsed);
    check(again->toString() == written);
    return 0;
}
