#include "app/IndicatorDetect.h"

#include "app/StationInstance.h"

#include "app/CommandLine.h"
#include "core/ProgramPaths.h"
#include "indicator/CommPort.h"
#include "indicator/FormatFinder.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>

#include <cstdio>

namespace {

void printTo(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

int couldNotRun(const QString& text) {
    printTo(stderr, QStringLiteral("brevan indicator: %1").arg(text));
    return ExitCouldNotRun;
}

// Whether a window of the program runs in the station folder.
bool windowRunsIn(const QString& folder) {
    return StationInstance::windowRunsIn(folder);
}

QString describe(const IndicatorReading& reading) {
    switch (reading.status) {
    case IndicatorReading::Status::Weight:
    case IndicatorReading::Status::Motion: {
        QString text = QString::number(reading.weight, 'f', reading.decimals);
        if (!reading.unit.isEmpty())
            text += QLatin1Char(' ') + reading.unit;
        return text + (reading.status == IndicatorReading::Status::Motion
                           ? QStringLiteral(" (bergerak)")
                           : QString());
    }
    case IndicatorReading::Status::Overload:
        return reading.display;
    case IndicatorReading::Status::Tare:
        return QStringLiteral("%1 %2 (tara)")
            .arg(reading.display, QString::number(reading.weight, 'f', reading.decimals));
    case IndicatorReading::Status::NotAWeight:
    case IndicatorReading::Status::WrongLayout:
        return QStringLiteral("\"%1\"").arg(reading.display);
    }
    return QString();
}

} // namespace

bool IsIndicatorCommand(const QStringList& arguments) {
    // The first word that is neither an option nor an option's value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1Char('-'))) {
            const bool takesValue =
                !argument.contains(QLatin1Char('=')) &&
                (argument == QLatin1String("--station") || argument == QLatin1String("-station"));
            i += takesValue ? 1 : 0;
            continue;
        }
        return argument == QLatin1String("indicator");
    }
    return false;
}

QString IndicatorCommandHelp() {
    return QStringLiteral(
        "Pemakaian:\n"
        "  brevan [--station DIR] indicator detect [--device PATH | --port N] [--seconds S] "
        "[--write]\n"
        "      mencari kecepatan, paritas, bit data dan format data indikator: mendengarkan\n"
        "      (dan untuk indikator yang harus diminta, meminta) pada pengaturan jalur yang\n"
        "      umum, lalu mencetak baris Setting.dat yang cocok\n"
        "\n"
        "Pilihan:\n"
        "  --device PATH   perangkat port (bawaan: CommDevice atau CommPort di Setting.dat)\n"
        "  --port N        nomor port (COMn, /dev/ttyS(n-1))\n"
        "  --seconds S     lama pencarian paling lama (bawaan: sampai semua pengaturan jalur\n"
        "                  dicoba)\n"
        "  --write         menyimpan baris itu ke Setting.dat (tidak saat jendela program\n"
        "                  berjalan di folder itu)\n"
        "\n"
        "Kode keluar: 0 format ditemukan, 1 tidak ada yang cocok, 2 tidak dapat dijalankan.");
}

int RunIndicatorCommand(const QStringList& arguments, const QString& defaultFolder) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption station(QStringLiteral("station"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption device(QStringLiteral("device"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QString(), QStringLiteral("S"));
    const QCommandLineOption write(QStringLiteral("write"));
    parser.addOptions({help, station, device, port, seconds, write});
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments))
        return couldNotRun(parser.errorText());
    const QStringList words = parser.positionalArguments();
    if (parser.isSet(help)) {
        printTo(stdout, IndicatorCommandHelp());
        return ExitOk;
    }
    if (words.size() != 2 || words[1] != QLatin1String("detect"))
        return couldNotRun(QStringLiteral("perintah yang dikenal: indicator detect (lihat brevan "
                                          "indicator --help)"));
    if (parser.isSet(device) && parser.isSet(port))
        return couldNotRun(QStringLiteral("pakai --device atau --port, tidak keduanya"));
    const QString folder =
        parser.isSet(station) ? QDir(parser.value(station)).absolutePath() : defaultFolder;
    const QString settingsFile = joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));

    FormatFinder::Options options;
    QList<QPair<QString, QString>> portKeys;
    if (parser.isSet(device)) {
        // A path with a folder in it is a file path from the current folder
        // (run/x), written out in full so the station finds it from anywhere;
        // a bare name (ttyUSB0) is a device name, as in CommDevice.
        const QString value = parser.value(device).trimmed();
        options.device = value.contains(QLatin1Char('/')) && QDir::isRelativePath(value)
                             ? QDir::cleanPath(QDir::current().absoluteFilePath(value))
                             : value;
        portKeys = {{QStringLiteral("CommDevice"), options.device}};
    } else if (parser.isSet(port)) {
        bool ok = false;
        const int number = parser.value(port).toInt(&ok);
        if (!ok || number < 1 || number > 255)
            return couldNotRun(QStringLiteral("--port perlu nomor 1 sampai 255"));
        options.device = CommPort::portNumberDevice(number);
        portKeys = {{QStringLiteral("CommPort"), QString::number(number)},
                    {QStringLiteral("CommDevice"), QString()}};
    } else {
        // The port the station is set to.
        const Result<IniValue> commDevice =
            ReadINIValue(SettingSection, QStringLiteral("CommDevice"), settingsFile);
        const Result<IniValue> commPort =
            ReadINIValue(SettingSection, QStringLiteral("CommPort"), settingsFile);
        if (commDevice && !commDevice->value.trimmed().isEmpty())
            options.device = commDevice->value.trimmed();
        else if (commPort && commPort->value.toInt() > 0)
            options.device = CommPort::portNumberDevice(commPort->value.toInt());
        else
            return couldNotRun(QStringLiteral("tidak ada port: pakai --device PATH atau --port N"));
    }
    if (parser.isSet(seconds)) {
        bool ok = false;
        const double value = parser.value(seconds).toDouble(&ok);
        if (!ok || value <= 0 || value > 3600)
            return couldNotRun(QStringLiteral("--seconds perlu angka 0 sampai 3600"));
        options.budgetMs = qint64(value * 1000);
    }
    if (parser.isSet(write) && windowRunsIn(folder))
        return couldNotRun(QStringLiteral("jendela program sedang berjalan di %1 dan memegang "
                                          "port; tutup dulu jendelanya")
                               .arg(QDir::toNativeSeparators(folder)));

    QElapsedTimer took;
    took.start();
    FormatFinder finder;
    const Result<FormatFinder::Found> found = finder.find(options, [](const QString& line) {
        printTo(stderr, QStringLiteral("mencoba %1").arg(line));
    });
    const QString time =
        QStringLiteral("Waktu pencarian: %1 detik.").arg(double(took.elapsed()) / 1000, 0, 'f', 1);
    if (!found && found.error().kind != Error::Kind::Missing)
        return couldNotRun(found.error().text);
    if (!found) {
        printTo(stdout, found.error().text);
        if (!finder.notTried().isEmpty())
            printTo(stdout, QStringLiteral("Waktu habis; %1 dari %2 pengaturan jalur belum dicoba "
                                           "(atau terpotong): %3. Jalankan lagi dengan --seconds "
                                           "lebih besar, atau tanpa --seconds untuk mencoba "
                                           "semuanya.")
                                .arg(finder.notTried().size())
                                .arg(FormatFinder::lineSettingsToTry().size())
                                .arg(finder.notTried().join(QStringLiteral(" "))));
        printTo(stdout, time);
        return ExitFailureFound;
    }

    QList<QPair<QString, QString>> keys{{QStringLiteral("Setting"), found->lineSettings},
                                        {QStringLiteral("FrameFormat"), found->format.name()}};
    // A family that is always asked needs no PollCommand, nor does one that
    // sends by itself; the others get the request they answered. The key is
    // always written, so a request left from an earlier indicator goes.
    keys.append({QStringLiteral("PollCommand"),
                 found->format.pollOnly() ? QString() : pollCommandText(found->pollCommand)});
    keys = portKeys + keys;

    printTo(stdout,
            QStringLiteral("Format %1 pada %2, %3%4.")
                .arg(found->format.name(), options.device, found->lineSettings,
                     found->pollCommand.isEmpty() ? QString()
                                                  : QStringLiteral(" (diminta dengan \"%1\")")
                                                        .arg(pollCommandText(found->pollCommand))));
    printTo(stdout, QStringLiteral("Contoh bacaan: %1 (%2 frame terbaca bersih).")
                        .arg(describe(found->sample))
                        .arg(found->frames));
    printTo(stdout, QStringLiteral("Baris untuk Setting.dat, bagian [%1]:").arg(SettingSection));
    for (const auto& [key, value] : keys)
        printTo(stdout, QStringLiteral("%1=%2").arg(key, value));
    printTo(stdout, time);
    if (parser.isSet(write)) {
        // Asked again: the window may have been started during the search.
        if (windowRunsIn(folder))
            return couldNotRun(QStringLiteral("jendela program mulai berjalan di %1; Setting.dat "
                                              "tidak diubah")
                                   .arg(QDir::toNativeSeparators(folder)));
        if (const Result<> written = WriteINIKeys(SettingSection, keys, settingsFile); !written)
            return couldNotRun(
                QStringLiteral("Setting.dat tidak dapat ditulis: %1").arg(written.error().text));
        printTo(stdout,
                QStringLiteral("Disimpan di %1.").arg(QDir::toNativeSeparators(settingsFile)));
    }
    return ExitOk;
}
