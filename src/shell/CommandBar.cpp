#include "shell/CommandBar.h"

#include <QAction>
#include <QToolBar>

QAction* AddBarControl(QToolBar* controls, int type, int id, const QString& caption, bool flag,
                       const QString& text, int number, const QString& secondText) {
    auto* control = new QAction(caption, controls);
    control->setProperty("type", type);
    control->setProperty("id", id);
    control->setProperty("flag", flag);
    control->setProperty("text", text);
    control->setProperty("number", number);
    control->setProperty("secondText", secondText);
    controls->addAction(control);
    return control;
}

int BarControlId(const QAction* control) {
    return control ? control->property("id").toInt() : 0;
}
