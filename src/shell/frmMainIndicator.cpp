#include "shell/frmMain.h"

#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString PortTitle = QStringLiteral("Koneksi Indikator");

void setStrikeOut(QLabel* label, bool on) {
    // Setting the font costs a relayout of the label; skip it when nothing changes.
    if (label->font().strikeOut() == on)
        return;
    QFont font = label->font();
    font.setStrikeOut(on);
    label->setFont(font);
}

void showOnLabel(QLabel* label, const QString& text, bool struckThrough) {
    setStrikeOut(label, struckThrough);
    // Most frames repeat the weight: repaint only what changed.
    if (label->text() != text)
        label->setText(text);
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

void frmMain::ConnectSession() {
    // The weight label is repainted at nearly every frame; filling its own
    // background spares repainting the frame behind it each time.
    lblWeight->setAutoFillBackground(true);
    connect(m_session, &WeighingSession::liveChanged, this, &frmMain::ShowLiveWeight);
    // A weight typed by the operator is the entry's weight from then on.
    connect(txtWeight, &QLineEdit::textEdited, m_session, &WeighingSession::weightTyped);
    connect(m_session, &WeighingSession::settled, this, [this] {
        if (m_session->rules().beepOnStable)
            QApplication::beep();
    });
    connect(m_session, &WeighingSession::portLost, this, &frmMain::Session_PortLost);
    // Told once the receive event is over, not in its middle.
    connect(m_session, &WeighingSession::noFramesHint, this, &frmMain::Session_NoFramesHint,
            Qt::QueuedConnection);
    connect(m_session, &WeighingSession::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

void frmMain::ShowLiveWeight() {
    const LiveWeight live = m_session->live();
    showOnLabel(lblWeight, live.text, live.struckThrough);
    const QString word = WeighStateText(live.state);
    if (lblState->text() != word) {
        lblState->setText(word);
        lblState->setStyleSheet(stateStyle(live.state));
        lblState->setAccessibleName(word.isEmpty() ? QStringLiteral("Keadaan timbangan") : word);
    }
}

void frmMain::SetupSerialPort() {
    // The port itself is set up at each Connect, from the settings in force
    // then; at start the operator learns early of settings that cannot work.
    const Result<> usable = IndicatorLink::checkConfig(m_session->portConfig());
    if (!usable)
        startupProblems << QStringLiteral("Pengaturan indikator di Setting.dat tidak dapat "
                                          "dipakai: %1. Perbaiki isiannya (jendela Setting atau "
                                          "Setting.dat), lalu tekan Connect.")
                               .arg(usable.error().text);
}

void frmMain::ShowPortClosed() {
    cmdConnect->setText(QStringLiteral("Connect"));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
    ShowLiveWeight();
}

void frmMain::cmdConnect_Click() {
    m_settings->reloadIfChanged(); // the port follows a hand edit of Setting.dat
    if (m_session->isConnected()) {
        m_session->disconnectIndicator();
        ShowPortClosed();
        return;
    }
    if (m_session->portConfig().commPort == 0) {
        MessageBox::show(this,
                         QStringLiteral("Port serial indikator belum diatur. Isi CommPort "
                                        "(dan bila perlu CommDevice) di jendela Setting atau "
                                        "di Setting.dat, lalu tekan Connect lagi."),
                         PortTitle, MessageBox::Icon::Exclamation);
        return;
    }
    if (!m_session->connectIndicator()) {
        MessageBox::show(this,
                         QStringLiteral("Port indikator %1 tidak dapat dibuka: %2. Periksa "
                                        "kabel indikator dan isian CommPort/Setting di "
                                        "jendela Setting atau Setting.dat, lalu tekan "
                                        "Connect lagi.")
                             .arg(m_session->link()->deviceName(), m_session->connectError()),
                         PortTitle, MessageBox::Icon::Critical);
        ShowPortClosed();
        return;
    }
    // Nothing is shown until the first frame of this connection.
    cmdConnect->setText(QStringLiteral("Disconnect"));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-open.svg")));
    ShowLiveWeight();
}

void frmMain::Session_PortLost(const QString& reason) {
    ShowPortClosed();
    MessageBox::show(this,
                     QStringLiteral("Sambungan ke indikator di %1 terputus: %2. Port ditutup; "
                                    "periksa kabel atau adaptor USB, lalu tekan Connect lagi.")
                         .arg(m_session->link()->deviceName(), reason),
                     PortTitle, MessageBox::Icon::Critical);
}

void frmMain::Session_NoFramesHint() {
    if (!m_session->isConnected())
        return;
    MessageBox::show(this,
                     QStringLiteral("Data dari indikator di %1 tidak dapat dibaca sebagai berat. "
                                    "Periksa kecepatan jalur (Setting, sekarang \"%2\") dan "
                                    "format data indikator (FrameFormat, sekarang %3). "
                                    "Perintah \"brevan indicator detect\" dapat mencarinya: "
                                    "tekan Disconnect dulu, lalu jalankan perintah itu.")
                         .arg(m_session->link()->deviceName(), appSettings().Setting,
                              appSettings().FrameFormat.isEmpty() ? QStringLiteral("A12E")
                                                                  : appSettings().FrameFormat),
                     PortTitle, MessageBox::Icon::Exclamation);
}
