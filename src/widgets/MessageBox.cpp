#include "widgets/MessageBox.h"
#include "widgets/TestSeams.h"

#include "core/EventLog.h"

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

// Every box the operator sees goes into the log: warnings and errors at
// warning level, the rest as information.
void logShown(const QString& text, const QString& title, Icon icon) {
    const LogLevel level =
        icon == Icon::Exclamation || icon == Icon::Critical ? LogLevel::Warning : LogLevel::Info;
    logEvent(level, QStringLiteral("Kotak pesan \"%1\": %2").arg(title, text));
}

// The box of the test seam: recorded, answered from the queue.
Answer answerShown(const Shown& box, Answer defaultAnswer) {
    g_shown.append(box);
    if (g_observer)
        g_observer(box);
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    return box.buttons == Buttons::YesNo ? defaultAnswer : Answer::Ok;
}

// Gives a real box the program's icon and buttons. The box lays itself out
// anew when its icon is set, so anything added to its layout comes after.
void setUpBox(QMessageBox& box, Icon icon, Buttons buttons, Answer defaultAnswer) {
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
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
}

// Shows a box set up by setUpBox until it is answered.
Answer runBox(QMessageBox& box, Buttons buttons) {
    const int result = box.exec();
    if (buttons == Buttons::YesNo)
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    return Answer::Ok;
}

} // namespace

Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons,
            Answer defaultAnswer) {
    logShown(text, title, icon);
    if (g_testMode)
        return answerShown(Shown{text, title, icon, buttons, QString()}, defaultAnswer);
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    setUpBox(box, icon, buttons, defaultAnswer);
    return runBox(box, buttons);
}

Answer ask(QWidget* parent, const QString& text, const QString& title, Icon icon,
           const QString& fieldLabel, QString* typed, Answer defaultAnswer) {
    logShown(text, title, icon);
    if (g_testMode) {
        const Answer answer =
            answerShown(Shown{text, title, icon, Buttons::YesNo, fieldLabel}, defaultAnswer);
        *typed = g_typed.isEmpty() ? QString() : g_typed.dequeue().trimmed();
        return answer;
    }
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(title);
    setUpBox(box, icon, Buttons::YesNo, defaultAnswer);
    // The field goes between the text and the buttons, under the text.
    auto* label = new QLabel(fieldLabel, &box);
    auto* field = new QLineEdit(&box);
    field->setObjectName(QStringLiteral("txtReason"));
    label->setBuddy(field);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttonBox = box.findChild<QDialogButtonBox*>();
    const int buttonsAt = grid && buttonBox ? grid->indexOf(buttonBox) : -1;
    if (buttonsAt >= 0) {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(buttonsAt, &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttonBox);
        const int textColumn = std::min(2, grid->columnCount() - 1);
        const int textSpan = grid->columnCount() - textColumn;
        grid->addWidget(label, row, textColumn, 1, textSpan);
        grid->addWidget(field, row + 1, textColumn, 1, textSpan);
        grid->addWidget(buttonBox, row + 2, column, rowSpan, columnSpan);
    }
    // The box opens with the keyboard in the field, so a note typed at once
    // lands there; Enter still answers with the default button.
    field->setFocus();
    const Answer answer = runBox(box, Buttons::YesNo);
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
