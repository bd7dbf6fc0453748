#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// The one way the program shows a message box. Texts, titles and icons are the
// program's own. Tests switch on its seam (widgets/TestSeams.h).
namespace MessageBox {

enum class Icon { None, Information, Exclamation, Question, Critical };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct Shown {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString field; // the label of the box's text field; empty for a box without one
};

// Shows a box and returns the answer. For YesNo, defaultAnswer names the
// default button (Yes unless given).
Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon = Icon::None,
            Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Yes);

// A Yes/No box with a one-line text field under its text, labelled
// fieldLabel, for an optional note. The box opens with the focus in the
// field. *typed gets the field's text, trimmed.
Answer ask(QWidget* parent, const QString& text, const QString& title, Icon icon,
           const QString& fieldLabel, QString* typed, Answer defaultAnswer = Answer::Yes);

// Shorthands for the common boxes.
inline void info(QWidget* parent, const QString& text, const QString& title) {
    show(parent, text, title, Icon::Information);
}
inline void error(QWidget* parent, const QString& text, const QString& title) {
    show(parent, text, title, Icon::Critical);
}

// Its test seam is declared in widgets/TestSeams.h.

} // namespace MessageBox
