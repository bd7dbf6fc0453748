/*
 * Connects the main window to the weighing session and drives the indicator's serial connection
 * from the window. ConnectSession routes the session's signals to the window: live weight to the
 * panel, a beep on settle, port loss, the no-frames hint and the busy cursor. cmdConnect_Click
 * works as a toggle: a connected session is closed, otherwise a port must be set before the
 * session tries to open it, and any failure is reported in a message box. ShowPortClosed and
 * ShowLiveWeight keep the live panel in step with the port state. SetupSerialPort only checks the
 * port settings at start and lists a problem in startupProblems.
 */
#include "shell/frmMain.h"

#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "shell/LiveWeightPanel.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QLineEdit>

namespace {

const QString PortTitle = QStringLiteral("Koneksi Indikator");

} // namespace

void frmMain::ConnectSession() {
    // Each liveChanged redraws the panel from the session's current live value, so the panel keeps
    // no weight of its own.
    connect(m_session, &WeighingSession::liveChanged, this, &frmMain::ShowLiveWeight);
    // A weight typed by the operator is the entry's weight from then on.
    connect(txtWeight, &QLineEdit::textEdited, m_session, &WeighingSession::weightTyped);
    connect(m_session, &WeighingSession::settled, this, [this] {
        // The rule is read at each settle, so a change to beepOnStable takes effect without
        // reconnecting the signal.
        if (m_session->rules().beepOnStable)
            QApplication::beep();
    });
    connect(m_session, &WeighingSession::portLost, this, &frmMain::Session_PortLost);
    // Told once the receive event is over, not in its middle.
    connect(m_session, &WeighingSession::noFramesHint, this, &frmMain::Session_NoFramesHint,
            Qt::QueuedConnection);
    // Qt stacks override cursors, so each busy=true must be matched by a busy=false or the wait
    // cursor stays.
    connect(m_session, &WeighingSession::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

void frmMain::ShowLiveWeight() {
    m_liveWeight->showLive(m_session->live());
}

void frmMain::SetupSerialPort() {
    // The port itself is set up at each Connect, from the settings in force
    // then; at start the operator learns early of settings that cannot work.
    const Result<> usable = IndicatorLink::checkConfig(m_session->portConfig());
    // A failed check only adds a line to startupProblems; it does not stop the operator from
    // pressing Connect.
    if (!usable)
        startupProblems << QStringLiteral("Pengaturan indikator di Setting.dat tidak dapat "
                                          "dipakai: %1. Perbaiki isiannya (jendela Setting atau "
                                          "Setting.dat), lalu tekan Connect.")
                               .arg(usable.error().text);
}

void frmMain::ShowPortClosed() {
    m_liveWeight->showPortOpen(false);
    ShowLiveWeight();
}

void frmMain::cmdConnect_Click() {
    m_settings->reloadIfChanged(); // the port follows a hand edit of Setting.dat
    // A connected session is closed here and not reopened, so pressing Connect again is what
    // applies new settings.
    if (m_session->isConnected()) {
        m_session->disconnectIndicator();
        ShowPortClosed();
        return;
    }
    // Port 0 means no port is set, and this check comes before connectIndicator, so no open is
    // attempted.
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
        // After a failed open the panel is put back to the closed state, whatever state
        // connectIndicator left it in.
        ShowPortClosed();
        return;
    }
    // Nothing is shown until the first frame of this connection.
    m_liveWeight->showPortOpen(true);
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
    // The hint is queued, so Disconnect or a port loss may have closed the port before it arrives;
    // in that case it is dropped.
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
