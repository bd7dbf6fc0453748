#include "AppSettings.h"
#include "Fonts.h"
#include "ProgramPaths.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    // Every file the program uses lives in its program folder: beside the
    // executable, or in the user's data folder for an installed program.
    QString problem;
    const QString folder = programFolderFor(QCoreApplication::applicationDirPath(), &problem);
    Settings settings;
    frmMain window(folder, &settings);
    if (!problem.isEmpty())
        window.startupProblems
            << QStringLiteral("Folder program tidak dapat disiapkan: %1.").arg(problem);
    window.show();
    return app.exec();
}
