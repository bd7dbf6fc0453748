#include "widgets/MessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QQueue>

#include <algorithm>

namespace MessageBox {
namespace {
bool g_testMode = false;
QQueue<Answer> g_answers;
QQueue<QString> g_typed;
QList<Shown> g_shown;
std::function<void(const Shown&)> g_observer;

// The box of the test seam: recorded, answered from the queue.
Answer answerShown(const Shown& box, Answer defaultAnswer) {
    g_shown.append(box);
    if (g_observer)
        g_observer(box);
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    return box.buttons == Buttons::YesNo ? defaultAnswer : Answer::Ok;
}

// Runs a real box with the program's icon and buttons.
Answer runBox(QMessageBox& box, Icon icon, Buttons buttons, Answer defaultAnswer) {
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

} // namespace

Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons,
            Answer defaultAnswer) {
    if (g_testMode)
        return answerShown(Shown{text, title, icon, buttons, QString()}, defaultAnswer);
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    return runBox(box, icon, buttons, defaultAnswer);
}

Answer ask(QWidget* parent, const QString& text, const QString& title, Icon icon,
           const QString& fieldLabel, QString* typed, Answer defaultAnswer) {
    if (g_testMode) {
        const Answer answer =
            answerShown(Shown{text, title, icon, Buttons::YesNo, fieldLabel}, defaultAnswer);
        *typed = g_typed.isEmpty() ? QString() : g_typed.dequeue().trimmed();
        return answer;
    }
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The field goes between the text and the buttons.
    auto* label = new QLabel(fieldLabel, &box);
    auto* field = new QLineEdit(&box);
    field->setObjectName(QStringLiteral("txtReason"));
    label->setBuddy(field);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        auto* buttonBox = box.findChild<QDialogButtonBox*>();
        int row = grid->rowCount(), column = 0, rowSpan = 1, columnSpan = grid->columnCount();
        if (buttonBox && grid->indexOf(buttonBox) >= 0) {
            grid->getItemPosition(grid->indexOf(buttonBox), &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttonBox);
            grid->addWidget(buttonBox, row + 2, column, rowSpan, columnSpan);
        }
        grid->addWidget(label, row, 1, 1, std::max(1, grid->columnCount() - 1));
        grid->addWidget(field, row + 1, 1, 1, std::max(1, grid->columnCount() - 1));
    }
    const Answer answer = runBox(box, icon, Buttons::YesNo, defaultAnswer);
    *typed = field->text().trimmed();
    return answer;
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
void typeNext(const QString& text) {
    g_typed.enqueue(text);
}
QList<Shown> shown() {
    return g_shown;
}
void clearShown() {
    g_shown.clear();
    g_answers.clear();
    g_typed.clear();
}
void setObserver(std::function<void(const Shown&)> observer) {
    g_observer = std::move(observer);
}

} // namespace MessageBox
