#pragma once

#include <QObject>

class QLabel;
class QPushButton;
class QWidget;
struct LiveWeight;

// The live weight of the main window's weighing area: the Connect button,
// the state word under it and the weight beside them. It shows what the
// weighing session reports and tells when Connect is pressed; the window
// decides what the press does and where the controls sit when it grows.
class LiveWeightPanel : public QObject {
    Q_OBJECT
public:
    // Places the controls in the weighing area (frame), at the window's
    // smallest size.
    explicit LiveWeightPanel(QWidget* frame);

    // The weight, struck through when nothing can be taken, and the state
    // word in its colour.
    void showLive(const LiveWeight& live);
    // The button's look: "Disconnect" while the port is open, else "Connect".
    void showPortOpen(bool open);

    QPushButton* connectButton() const { return cmdConnect; }
    QLabel* weightLabel() const { return lblWeight; }
    QLabel* stateLabel() const { return lblState; }

signals:
    void connectPressed();

private:
    QPushButton* cmdConnect = nullptr;
    QLabel* lblWeight = nullptr;
    QLabel* lblState = nullptr;
};
