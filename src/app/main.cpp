#include "AppSettings.h"
#include "Fonts.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    // Every file the program uses lives beside the executable.
    Settings settings;
    frmMain window(QCoreApplication::applicationDirPath(), &settings);
    window.show();
    return app.exec();
}
