#include "shell/LiveWeightPanel.h"

#include "shell/PictureButton.h"
#include "weighing/WeighingSession.h"
#include "widgets/Fonts.h"
#include "widgets/Twips.h"

#include <QIcon>
#include <QLabel>

namespace {

template <typename T>
T* place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

void setStrikeOut(QLabel* label, bool on) {
    // Setting the font costs a relayout of the label; skip it when nothing changes.
    if (label->font().strikeOut() == on)
        return;
    QFont font = label->font();
    font.setStrikeOut(on);
    label->setFont(font);
}

// The colour of each state word: green settled, amber moving, red beyond
// range or no data.
QString stateStyle(WeighState state) {
    switch (state) {
    case WeighState::Stable:
        return QStringLiteral("color: white; background-color: #1e7b34;");
    case WeighState::Motion:
        return QStringLiteral("color: black; background-color: #f0a800;");
    case WeighState::Over:
    case WeighState::NoData:
        return QStringLiteral("color: white; background-color: #b3261e;");
    case WeighState::None:
        break;
    }
    return QString();
}

} // namespace

LiveWeightPanel::LiveWeightPanel(QWidget* frame) : QObject(frame) {
    cmdConnect = place(new PictureButton(QStringLiteral("Connect"), frame), "cmdConnect", 2280, 195,
                       1575, 615);
    cmdConnect->setFont(programFont(QStringLiteral("Tahoma"), 9.75));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
    lblWeight = place(new QLabel(frame), "lblWeight", 3960, 240, 2175, 495);
    QFont weightFont = programFont(QStringLiteral("Arial"), 20.25);
    weightFont.setStrikeOut(true);
    lblWeight->setFont(weightFont);
    // The weight label is repainted at nearly every frame; filling its own
    // background spares repainting the frame behind it each time.
    lblWeight->setAutoFillBackground(true);
    // The state word, in text so a screen reader reads it too; its colour
    // says the same at a glance.
    lblState = place(new QLabel(frame), "lblState", 240, 240, 1935, 495);
    lblState->setFont(programFont(QStringLiteral("Arial"), 11, true));
    lblState->setAlignment(Qt::AlignCenter);
    lblState->setWordWrap(true);
    connect(cmdConnect, &QPushButton::clicked, this, &LiveWeightPanel::connectPressed);
}

void LiveWeightPanel::showLive(const LiveWeight& live) {
    setStrikeOut(lblWeight, live.struckThrough);
    // Most frames repeat the weight: repaint only what changed.
    if (lblWeight->text() != live.text)
        lblWeight->setText(live.text);
    const QString word = WeighStateText(live.state);
    if (lblState->text() != word) {
        lblState->setText(word);
        lblState->setStyleSheet(stateStyle(live.state));
        lblState->setAccessibleName(word.isEmpty() ? QStringLiteral("Keadaan timbangan") : word);
    }
}

void LiveWeightPanel::showPortOpen(bool open) {
    cmdConnect->setText(open ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    cmdConnect->setIcon(QIcon(open ? QStringLiteral(":/icons/port-open.svg")
                                   : QStringLiteral(":/icons/port-closed.svg")));
}
