#include "DataSource.h"
#include "Fonts.h"
#include "IniFile.h"
#include "LedgerCheck.h"
#include "ProgramPaths.h"
#include "frmMain.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

namespace {

// "brevan verify [--station DIR]": checks the station's ledger without a
// display; prints one line per finding and a summary.
int runVerify(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevan"));
    QStringList args = QCoreApplication::arguments().mid(2);
    QString folder;
    if (args.size() == 2 && args[0] == QLatin1String("--station")) {
        folder = args[1];
    } else if (!args.isEmpty()) {
        std::fputs("usage: brevan verify [--station DIR]\n", stderr);
        return VerifyCouldNotCheck;
    } else {
        folder = programFolderFor(QCoreApplication::applicationDirPath());
    }
    const QString settingsFile = joinPath(folder, QString::fromLatin1(ProgramFiles::SettingsFile));
    const auto read = [&settingsFile](const QString& key) {
        const QString value = ReadINI(DatabaseSectionName, key, settingsFile);
        return value == QLatin1String("Error") ? QString() : value;
    };
    QStringList lines;
    const VerifyStatus status = VerifyStation(
        folder, joinPath(folder, QString::fromLatin1(ProgramFiles::DatabaseFile)), read, &lines);
    for (const QString& line : lines)
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && qstrcmp(argv[1], "verify") == 0)
        return runVerify(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    // Every file the program uses lives in its program folder: beside the
    // executable, or in the user's data folder for an installed program.
    QString problem;
    const QString folder = programFolderFor(QCoreApplication::applicationDirPath(), &problem);
    frmMain window(folder);
    if (!problem.isEmpty())
        window.startupProblems
            << QStringLiteral("Folder program tidak dapat disiapkan: %1.").arg(problem);
    window.show();
    return app.exec();
}
