#pragma once

#include "widgets/Twips.h"

#include <QDialog>
#include <QString>

class QCloseEvent;

// Places a control: its object name (the name tests find it by) and its
// position and size in twips, relative to its parent.
template <typename T>
T* PlaceControl(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

// A child window of the main window: a fixed size in twips, the program's
// icon and font, a title bar with only a close box. However it closes (its
// own button, the close box, Esc, or its owner's close), its closing steps
// run and Closed is raised, once.
class ChildWindow : public QDialog {
    Q_OBJECT
public:
    ChildWindow(QWidget* parent, const char* name, const QString& caption, int widthTwips,
                int heightTwips);

signals:
    void Closed();

public slots:
    void done(int result) override;

protected:
    // What the window does before it says Closed (closing its report
    // printer, for instance).
    virtual void ClosingSteps() {}
    // Runs the closing steps and raises Closed, the first time only.
    void RaiseClosed();
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closedRaised = false;
};
