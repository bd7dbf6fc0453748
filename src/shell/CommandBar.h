#pragma once

#include <QString>

class QAction;
class QToolBar;

// Control types of the command bar.
constexpr int xtpControlButton = 1;

// Adds a control of the given type, id and caption to a bar and keeps the four
// further attributes on it (as the properties "flag", "text", "number" and
// "secondText", beside "id" and "type"). Returns the new control.
QAction* AddBarControl(QToolBar* controls, int type, int id, const QString& caption, bool flag,
                       const QString& text, int number, const QString& secondText);

// The id of a bar control (0 for an action that is not one).
int BarControlId(const QAction* control);
