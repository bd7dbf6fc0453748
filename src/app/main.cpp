#include "Fonts.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevan"));
    QApplication::setFont(defaultProgramFont());
    // Every file the program uses lives beside the executable.
    frmMain window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
