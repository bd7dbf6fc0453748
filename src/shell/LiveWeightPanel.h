#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QPushButton;
class Settings;
class WeighingSession;
struct LiveWeight;

// The live weight of the weighing screen: the state word, the Connect button
// and the weight beside them. It shows what the weighing session reports,
// opens and closes the indicator's port at Connect and tells the operator
// when the port is lost or its data cannot be read. The weight's font grows
// with its box, as large as the widest weight allows.
class LiveWeightPanel : public QWidget {
    Q_OBJECT
public:
    LiveWeightPanel(WeighingSession& session, Settings& settings, QWidget* parent = nullptr);

    // Strikes the weight through until the next frame (a refused take).
    void strikeOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The weight, struck through when nothing can be taken, and the state
    // word in its colour.
    void showLive(const LiveWeight& live);
    // The button's look: "Disconnect" while the port is open, else "Connect".
    void showPortOpen(bool open);
    // The weight's font: the largest whose widest text fits the box, never
    // smaller than the designed one.
    void fitWeightFont();
    void cmdConnect_Click();
    void Session_PortLost(const QString& reason);
    void Session_NoFramesHint();

    WeighingSession& m_session;
    Settings& m_settings;
    QFont m_weightFont;

    QLabel* lblState = nullptr;
    QPushButton* cmdConnect = nullptr;
    QLabel* lblWeight = nullptr;
};
