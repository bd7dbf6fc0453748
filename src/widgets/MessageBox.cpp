#include "widgets/MessageBox.h"

#include <QMessageBox>
#include <QQueue>

namespace MessageBox {
namespace {
bool g_testMode = false;
QQueue<Answer> g_answers;
QList<Shown> g_shown;
std::function<void(const Shown&)> g_observer;
} // namespace

Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons,
            Answer defaultAnswer) {
    if (g_testMode) {
        const Shown box{text, title, icon, buttons};
        g_shown.append(box);
        if (g_observer)
            g_observer(box);
        if (!g_answers.isEmpty())
            return g_answers.dequeue();
        return buttons == Buttons::YesNo ? defaultAnswer : Answer::Ok;
    }
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultAnswer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

void setTestMode(bool on) {
    g_testMode = on;
}
bool testMode() {
    return g_testMode;
}
void answerNext(Answer answer) {
    g_answers.enqueue(answer);
}
QList<Shown> shown() {
    return g_shown;
}
void clearShown() {
    g_shown.clear();
    g_answers.clear();
}
void setObserver(std::function<void(const Shown&)> observer) {
    g_observer = std::move(observer);
}

} // namespace MessageBox
