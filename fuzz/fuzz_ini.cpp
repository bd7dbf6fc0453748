// Any bytes as Setting.dat, any key and value: the reader, the writer and the
// loading of the settings record must neither crash nor break the writer's own
// invariants.
#include "AppSettings.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    // The input is: key, NUL, value, NUL, file text (missing parts are empty).
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray key = parts.value(0).left(64);
    const QByteArray value = parts.value(1).left(300);
    const QByteArray file = parts.size() > 2 ? input.mid(key.size() + value.size() + 2) : input;

    const QByteArray written = WriteINIText(file, "Setting", key, value);
    // The writer always ends the text with exactly one CR LF and never starts it
    // with a line end.
    if (!written.endsWith("\r\n") || (written.size() > 2 && quint8(written.at(0)) <= 13))
        std::abort();
    if (written.contains("\r\n\r\n\r\n"))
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
        AppSettings.SettingsFile = path;
        LoadSettings();
        if (AppSettings.Operator.size() > 254 || AppSettings.Setting.size() > 254 ||
            AppSettings.Satuan.size() > 254)
            std::abort();
    }
    return 0;
}
