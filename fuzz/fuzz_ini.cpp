// Any bytes as Setting.dat, any key and value: the reader, the writer and the
// loading of the settings record must neither crash nor break the writer's own
// invariants.
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// A key the settings program would write: letters and digits.
bool plainName(const QByteArray& key) {
    if (key.isEmpty())
        return false;
    for (const char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A value the settings dialog lets through, in printable ASCII: no control
// character, no "[", no blanks or quotes around it, at most 254 characters.
bool plainValue(const QByteArray& value) {
    if (value.size() > 254)
        return false;
    for (const char c : value) {
        if (c < 32 || c > 126 || c == '[')
            return false;
    }
    if (!value.isEmpty() && (value.front() == ' ' || value.back() == ' '))
        return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    // The input is: key, NUL, value, NUL, file text (missing parts are empty).
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray key = parts.value(0).left(64);
    const QByteArray value = parts.value(1).left(300);
    const QByteArray file = parts.size() > 2 ? input.mid(key.size() + value.size() + 2) : input;

    const QByteArray written = WriteINIText(file, "Setting", key, value);
    // The writer always ends the text with one line end (CR LF or LF), never
    // starts it with one, and leaves no run of blank CR LF lines.
    if (!written.endsWith('\n') || written.endsWith("\n\n") || written.endsWith("\n\r\n") ||
        (written.size() > 2 && (written.at(0) == '\r' || written.at(0) == '\n')))
        std::abort();
    if (written.contains("\r\n\r\n\r\n"))
        std::abort();
    // Reader and writer agree: a plain key and value the writer wrote read
    // back as written, whatever the file held before.
    if (plainName(key) && plainValue(value) &&
        IniText(ReadINIText(written, QStringLiteral("Setting"), QString::fromLatin1(key))) !=
            QString::fromLatin1(value))
        std::abort();

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setting.dat"));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(written);
        out.close();
        const QString read = ReadINI(QStringLiteral("Setting"), QString::fromUtf8(key), path);
        if (read.size() > 254)
            std::abort();
    }

    // The file text as it came, loaded as the program's settings: any bytes
    // give a record (texts of at most 254 characters, numbers in range).
    if (out.open(QIODevice::WriteOnly)) {
        out.write(file);
        out.close();
        AppSettingsRecord settings;
        settings.SettingsFile = path;
        LoadSettings(&settings);
        if (settings.Operator.size() > 254 || settings.Setting.size() > 254 ||
            settings.Satuan.size() > 254)
            std::abort();
    }
    return 0;
}
