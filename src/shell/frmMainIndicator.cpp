#include "frmMain.h"

#include "AppSettings.h"
#include "CommPort.h"
#include "IndicatorFrame.h"
#include "LocaleText.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString PortTitle = QStringLiteral("Koneksi Indikator");
constexpr int StabilityInterval = 500;

void setStrikeOut(QLabel* label, bool on) {
    // Setting the font costs a relayout of the label; skip it when nothing changes.
    if (label->font().strikeOut() == on)
        return;
    QFont font = label->font();
    font.setStrikeOut(on);
    label->setFont(font);
}

} // namespace

void frmMain::CreateCommPort() {
    // The weight label is repainted at nearly every frame; filling its own
    // background spares repainting the frame behind it each time.
    lblWeight->setAutoFillBackground(true);
    MSComm1 = new CommPort(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));
    connect(MSComm1, &CommPort::OnComm, this, &frmMain::MSComm1_OnComm);
}

void frmMain::SetupSerialPort() {
    MSComm1->setInputLen(appSettings().CommMode ? IndicatorFrame::FullReadLength : 13);
    MSComm1->setRThreshold(MSComm1->inputLen());
    MSComm1->setCommPort(appSettings().CommPort);
    MSComm1->setDevice(appSettings().CommDevice);
    QString error;
    if (!MSComm1->setSettings(appSettings().Setting, &error)) {
        startupProblems << QStringLiteral("Pengaturan port serial \"%1\" di Setting.dat tidak "
                                          "dapat dipakai: %2. Port indikator tidak disiapkan; "
                                          "perbaiki isian Setting lalu jalankan ulang program.")
                               .arg(appSettings().Setting, error);
    }
}

void frmMain::ShowPortClosed() {
    lblWeight->setText(QStringLiteral("0 ") + appSettings().Satuan);
    setStrikeOut(lblWeight, true);
    cmdConnect->setText(QStringLiteral("Connect"));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
}

void frmMain::cmdConnect_Click() {
    if (PortConnected) {
        MSComm1->setPortOpen(false);
        QCoreApplication::processEvents();
        ShowPortClosed();
    } else {
        if (MSComm1->deviceName().isEmpty()) {
            MessageBox::show(this,
                             QStringLiteral("Port serial indikator belum diatur. Isi CommPort "
                                            "(dan bila perlu CommDevice) di Setting.dat, lalu "
                                            "jalankan ulang program."),
                             PortTitle, MessageBox::Icon::Exclamation);
            return;
        }
        if (!MSComm1->setPortOpen(true)) {
            MessageBox::show(this,
                             QStringLiteral("Port indikator %1 tidak dapat dibuka: %2. Periksa "
                                            "kabel indikator dan isian CommPort/Setting di "
                                            "Setting.dat, lalu tekan Connect lagi.")
                                 .arg(MSComm1->deviceName(), MSComm1->errorText()),
                             PortTitle, MessageBox::Icon::Critical);
            return;
        }
        QCoreApplication::processEvents();
        // The port may have been lost (or closed by a nested click) while the
        // events ran; the button then keeps showing the closed state.
        if (MSComm1->portOpen()) {
            cmdConnect->setText(QStringLiteral("Disconnect"));
            cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-open.svg")));
        }
    }
    // The flag follows the port: in the normal course this inverts it, and
    // a nested click or a lost port can never leave it out of step.
    PortConnected = MSComm1->portOpen();
    if (!PortConnected)
        CommPending.clear();
}

void frmMain::MSComm1_OnComm() {
    const CommPort::Event event = MSComm1->commEvent();
    if (event == CommPort::Event::PortLost) {
        // The port is already closed: show it and tell the operator.
        CommPending.clear();
        PortConnected = false;
        ShowPortClosed();
        MessageBox::show(this,
                         QStringLiteral("Sambungan ke indikator di %1 terputus: %2. Port "
                                        "ditutup; periksa kabel atau adaptor USB, lalu tekan "
                                        "Connect lagi.")
                             .arg(MSComm1->deviceName(), MSComm1->errorText()),
                         PortTitle, MessageBox::Icon::Critical);
        return;
    }

    if (event == CommPort::Event::Receive) {
        const QByteArray text = MSComm1->input();
        const int readLength = MSComm1->inputLen();
        // Reads shorter than a frame are collected until a frame is complete.
        const std::optional<float> weight =
            readLength > 0 && readLength < IndicatorFrame::FullReadLength
                ? IndicatorFrame::decodeCollected(&CommPending, text)
                : IndicatorFrame::decodeRead(text);
        if (weight)
            CurrentWeight = *weight;
    } else {
        QCoreApplication::processEvents();
    }

    Timer2->stop();
    QCoreApplication::processEvents();
    // A click or a lost port during the events may have closed the port; the
    // label then keeps its closed look.
    if (MSComm1->portOpen()) {
        setStrikeOut(lblWeight, false);
        lblWeight->setText(LocaleText::number(CurrentWeight) + QLatin1Char(' ') +
                           appSettings().Satuan);
    }
    Timer2->start(StabilityInterval);
    QCoreApplication::processEvents();
}

void frmMain::Timer2_Timer() {
    WeightStable = IndicatorFrame::judgeStability(CurrentWeight, &LastTickWeight);
}
