#include "app/CommandLine.h"
#include "app/IndicatorDetect.h"
#include "core/ProgramPaths.h"
#include "records/BackupScheduler.h"
#include "settings/AppSettings.h"
#include "shell/frmMain.h"
#include "store/DataSource.h"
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
        std::printf("%s\n", CommandLineHelp().toLocal8Bit().constData());
        return ExitOk;
    case CommandLine::Action::Version:
        std::printf("brevan %s\n", BREVAN_VERSION);
        return ExitOk;
    case CommandLine::Action::Invalid:
        std::fprintf(stderr, "brevan: %s\nLihat brevan --help.\n",
                     commandLine.error.toLocal8Bit().constData());
        return ExitCouldNotRun;
    case CommandLine::Action::Backup:
    case CommandLine::Action::Export:
    case CommandLine::Action::Verify: {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("brevan"));
        QString problem;
        const QString folder = programFolder(commandLine, &problem);
        if (!problem.isEmpty())
            std::fprintf(stderr, "%s\n", folderProblemText(problem).toLocal8Bit().constData());
        return RunVerb(commandLine, folder);
    }
    case CommandLine::Action::Window:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    QString problem;
    Settings settings;
    frmMain window(programFolder(commandLine, &problem), &settings);
    if (!problem.isEmpty())
        window.addStartupProblem(folderProblemText(problem));
    window.show();

    // A copy of the SQLite database now and once a day; a server is backed up
    // on the server.
    const DataSourceInfo source = RegisteredDataSource(DataSourceName);
    if (!source.name.isEmpty() && !source.isServer()) {
        auto* backups = new BackupScheduler(source.database, &window);
        QObject::connect(backups, &BackupScheduler::failureToTell, &window,
                         [&window](const QString& message) {
                             MessageBox::show(&window, message, QStringLiteral("Cadangan"),
                                              MessageBox::Icon::Exclamation);
                         });
        backups->start();
    }
    return app.exec();
}
