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

    LineSettings untouched;
    untouched.baudRate = 1234;
    untouched.parity = QSerialPort::MarkParity;
    LineSettings parsed = untouched;
    QString error;
    if (!LineSettings::parse(text, &parsed, &error)) {
        check(!error.isEmpty());
        check(parsed == untouched);
        return 0;
    }
    check(parsed.baudRate >= 50 && parsed.baudRate <= 4000000);
    const QString written = parsed.toString();
    LineSettings again;
    check(LineSettings::parse(written, &again, nullptr));
    check(again == parsed);
    check(again.toString() == written);
    return 0;
}
