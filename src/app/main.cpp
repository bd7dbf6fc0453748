#include "app/CommandLine.h"
#include "app/IndicatorDetect.h"
#include "app/StationInstance.h"
#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "core/Translations.h"
#include "records/BackupScheduler.h"
#include "records/StationLock.h"
#include "reports/ReportPrinter.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "station/Station.h"
#include "station/StationStartup.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The program folder: --station, or else beside the executable, or in the
// user's data folder for an installed program. *problem says why the latter
// could not be made.
QString programFolder(const CommandLine& commandLine, QString* problem) {
    return commandLine.station.isEmpty()
               ? programFolderFor(QCoreApplication::applicationDirPath(), problem)
               : QDir(commandLine.station).absolutePath();
}

QString folderProblemText(const QString& problem) {
    return QStringLiteral("Folder program tidak dapat disiapkan: %1.").arg(problem);
}

} // namespace

int main(int argc, char* argv[]) {
    if (IsIndicatorCommand(argumentList(argc, argv))) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("brevan"));
        QString problem;
        const QString folder = programFolderFor(QCoreApplication::applicationDirPath(), &problem);
        return RunIndicatorCommand(argumentList(argc, argv), folder);
    }
    const CommandLine commandLine = ParseCommandLine(argumentList(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return PrintHelp();
    case CommandLine::Action::Version: {
        // The executable's own path comes from the application object.
        QCoreApplication app(argc, argv);
        return PrintVersion();
    }
    case CommandLine::Action::Invalid:
        std::fprintf(stderr, "brevan: %s\nLihat brevan --help.\n",
                     commandLine.error.toLocal8Bit().constData());
        return ExitCouldNotRun;
    case CommandLine::Action::Backup:
    case CommandLine::Action::Export:
    case CommandLine::Action::Verify:
    case CommandLine::Action::LedgerPublicKey:
    case CommandLine::Action::LedgerRegisterKey:
    case CommandLine::Action::Restore: {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("brevan"));
        installProgramTranslations(app);
        QString problem;
        const QString folder = programFolder(commandLine, &problem);
        if (!problem.isEmpty())
            std::fprintf(stderr, "%s\n", folderProblemText(problem).toLocal8Bit().constData());
        // A verb's own output is its report: the log gets its lines in the
        // station's file only (not echoed), and only in a Log folder a window
        // made (a verb pointed at a wrong folder leaves nothing there).
        if (problem.isEmpty() && QDir(folder).exists(QStringLiteral("Log")))
            EventLog::open(folder);
        const QString verb = app.arguments().mid(1).join(QLatin1Char(' '));
        logInfo(
            QStringLiteral("Perintah dimulai (Brevan %1): brevan %2").arg(BREVAN_VERSION, verb));
        const int status = RunVerb(commandLine, folder);
        logEvent(status == ExitOk ? LogLevel::Info : LogLevel::Warning,
                 QStringLiteral("Perintah selesai dengan kode keluar %1").arg(status));
        return status;
    }
    case CommandLine::Action::Window:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    const bool translated = installProgramTranslations(app);
    QString problem;
    const QString folder = programFolder(commandLine, &problem);

    // One window per station folder: a second start brings the first to the
    // front and ends.
    StationInstance instance(folder);
    switch (instance.claim()) {
    case StationInstance::Claim::Claimed:
        break;
    case StationInstance::Claim::OtherWindow:
        std::fprintf(
            stderr, "%s\n",
            QStringLiteral("Brevan sudah berjalan di folder %1; jendelanya dibawa ke depan.")
                .arg(QDir::toNativeSeparators(folder))
                .toLocal8Bit()
                .constData());
        return ExitOk;
    case StationInstance::Claim::NoAnswer:
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Folder %1 dipakai proses Brevan lain yang tidak menjawab "
                                    "(berkas kunci %2). Tutup proses itu lalu coba lagi.")
                         .arg(QDir::toNativeSeparators(folder),
                              QDir::toNativeSeparators(StationInstance::lockFilePath(folder)))
                         .toLocal8Bit()
                         .constData());
        return ExitCouldNotRun;
    }

    // The window saves into the station for as long as it runs: it holds the
    // station's lock shared, so a restore waits for it to close (and a
    // restore under way is waited for here).
    StationLock saving;
    if (!saving.take(folder, StationLock::Mode::Saving, 0) && saving.busy()) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Menunggu pemulihan database di folder %1 selesai...")
                         .arg(QDir::toNativeSeparators(folder))
                         .toLocal8Bit()
                         .constData());
        if (!saving.take(folder, StationLock::Mode::Saving, -1))
            std::fprintf(stderr, "%s\n", saving.problem().toLocal8Bit().constData());
    }

    EventLog::setEchoToStandardError(true);
    EventLog::open(folder);
    logInfo(QStringLiteral("Brevan %1 dimulai di folder %2")
                .arg(BREVAN_VERSION, QDir::toNativeSeparators(folder)));
    if (!translated)
        logWarning(QStringLiteral("Terjemahan teks Qt tidak dapat dimuat; tombol dan dialog Qt "
                                  "tampil dalam bahasa Inggris"));
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { logInfo(QStringLiteral("Brevan %1 berhenti").arg(BREVAN_VERSION)); });

    // The station is opened before its window: the window shows what the
    // start found. A window's station always opens.
    Result<std::unique_ptr<Station>> opened = Station::open(folder, StationPurpose::Window);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message().toLocal8Bit().constData());
        return ExitCouldNotRun;
    }
    Station& station = **opened;
    // One report printer for the program: every window prints through it.
    ReportPrinter printer(station);
    frmMain window(station, printer);
    if (!problem.isEmpty())
        window.addStartupProblem(folderProblemText(problem));
    QObject::connect(&instance, &StationInstance::activationRequested, &window, [&window] {
        logInfo(QStringLiteral("Start kedua di folder yang sama: jendela dibawa ke depan"));
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.show();

    // A copy of the SQLite database now and once a day; a server is backed up
    // on the server.
    if (BackupScheduler* backups = ScheduleBackups(station.database(), &window)) {
        QObject::connect(backups, &BackupScheduler::failureToTell, &window,
                         [&window](const QString& message) {
                             MessageBox::show(&window, message, QStringLiteral("Cadangan"),
                                              MessageBox::Icon::Exclamation);
                         });
        backups->start();
    }
    return app.exec();
}
