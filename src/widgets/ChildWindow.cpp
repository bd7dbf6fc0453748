#include "widgets/ChildWindow.h"

#include "widgets/Fonts.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>

ChildWindow::ChildWindow(QWidget* parent, const char* name, const QString& caption, int widthTwips,
                         int heightTwips)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    // The program icon (present when the program's resources are linked in).
    if (QFile::exists(QStringLiteral(":/icons/brevan.svg")))
        setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(widthTwips), twips(heightTwips));
    // The layouts are made for the platform's small dialog font.
    setFont(defaultProgramFont());
}

void ChildWindow::RaiseClosed() {
    if (m_closedRaised)
        return;
    m_closedRaised = true;
    ClosingSteps();
    emit Closed();
}

void ChildWindow::done(int result) {
    RaiseClosed();
    QDialog::done(result);
}

void ChildWindow::closeEvent(QCloseEvent* event) {
    // A visible window closes through done(); a hidden one does not.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        RaiseClosed();
}
