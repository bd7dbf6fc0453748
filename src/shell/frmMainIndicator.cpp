#include "shell/frmMain.h"

#include "core/LocaleText.h"
#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "widgets/MessageBox.h"

#include <QIcon>
#include <QLabel>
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

} // namespace

void frmMain::CreateCommPort() {
    // The weight label is repainted at nearly every frame; filling its own
    // background spares repainting the frame behind it each time.
    lblWeight->setAutoFillBackground(true);
    Indicator = new IndicatorLink(this);
    Indicator->setObjectName(QStringLiteral("Indicator"));
    connect(Indicator, &IndicatorLink::readingChanged, this, &frmMain::Indicator_ReadingChanged);
    connect(Indicator, &IndicatorLink::stableChanged, this,
            [this](bool stable) { WeightStable = stable; });
    connect(Indicator, &IndicatorLink::readingLost, this, [this] {
        if (PortConnected)
            showOnLabel(lblWeight, QStringLiteral("0 ") + appSettings().Satuan, true);
    });
    connect(Indicator, &IndicatorLink::portLost, this, &frmMain::Indicator_PortLost);
    // Told once the receive event is over, not in its middle.
    connect(Indicator, &IndicatorLink::noFramesHint, this, &frmMain::Indicator_NoFramesHint,
            Qt::QueuedConnection);
}

IndicatorPortConfig frmMain::IndicatorConfig() const {
    IndicatorPortConfig config;
    config.commPort = appSettings().CommPort;
    config.device = appSettings().CommDevice;
    config.lineSettings = appSettings().Setting;
    config.continuous = appSettings().CommMode;
    config.frameFormat = appSettings().FrameFormat;
    return config;
}

void frmMain::SetupSerialPort() {
    // The port itself is set up at each Connect, from the settings in force
    // then; at start the operator learns early of settings that cannot work.
    const QString problem = IndicatorLink::configProblem(IndicatorConfig());
    if (!problem.isEmpty())
        startupProblems << QStringLiteral("Pengaturan indikator di Setting.dat tidak dapat "
                                          "dipakai: %1. Perbaiki isiannya (jendela Setting atau "
                                          "Setting.dat), lalu tekan Connect.")
                               .arg(problem);
}

void frmMain::ShowPortClosed() {
    showOnLabel(lblWeight, QStringLiteral("0 ") + appSettings().Satuan, true);
    cmdConnect->setText(QStringLiteral("Connect"));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
}

void frmMain::cmdConnect_Click() {
    m_settings->reloadIfChanged(); // the port follows a hand edit of Setting.dat
    if (PortConnected) {
        Indicator->close();
        ShowPortClosed();
    } else {
        const IndicatorPortConfig config = IndicatorConfig();
        if (config.commPort == 0) {
            MessageBox::show(this,
                             QStringLiteral("Port serial indikator belum diatur. Isi CommPort "
                                            "(dan bila perlu CommDevice) di jendela Setting atau "
                                            "di Setting.dat, lalu tekan Connect lagi."),
                             PortTitle, MessageBox::Icon::Exclamation);
            return;
        }
        if (!Indicator->open(config)) {
            MessageBox::show(this,
                             QStringLiteral("Port indikator %1 tidak dapat dibuka: %2. Periksa "
                                            "kabel indikator dan isian CommPort/Setting di "
                                            "jendela Setting atau Setting.dat, lalu tekan "
                                            "Connect lagi.")
                                 .arg(Indicator->deviceName(), Indicator->errorText()),
                             PortTitle, MessageBox::Icon::Critical);
            ShowPortClosed();
            PortConnected = false;
            return;
        }
        // Nothing is shown until the first frame of this connection.
        ShowPortClosed();
        cmdConnect->setText(QStringLiteral("Disconnect"));
        cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-open.svg")));
    }
    PortConnected = Indicator->isOpen();
    WeightStable = Indicator->isStable();
}

void frmMain::Indicator_ReadingChanged() {
    const IndicatorReading& reading = Indicator->reading();
    if (reading.hasWeight()) {
        CurrentWeight = reading.weight;
        showOnLabel(lblWeight,
                    LocaleText::number(CurrentWeight) + QLatin1Char(' ') + appSettings().Satuan,
                    false);
    } else {
        // What the indicator shows instead of a weight ("OL"), struck through:
        // there is no weight to take.
        showOnLabel(lblWeight, reading.display, true);
    }
}

void frmMain::Indicator_PortLost(const QString& reason) {
    PortConnected = false;
    WeightStable = false;
    ShowPortClosed();
    MessageBox::show(this,
                     QStringLiteral("Sambungan ke indikator di %1 terputus: %2. Port ditutup; "
                                    "periksa kabel atau adaptor USB, lalu tekan Connect lagi.")
                         .arg(Indicator->deviceName(), reason),
                     PortTitle, MessageBox::Icon::Critical);
}

void frmMain::Indicator_NoFramesHint() {
    if (!PortConnected)
        return;
    MessageBox::show(this,
                     QStringLiteral("Data dari indikator di %1 tidak dapat dibaca sebagai berat. "
                                    "Periksa kecepatan jalur (Setting, sekarang \"%2\") dan "
                                    "format data indikator (FrameFormat, sekarang %3).")
                         .arg(Indicator->deviceName(), appSettings().Setting,
                              appSettings().FrameFormat.isEmpty() ? QStringLiteral("A12E")
                                                                  : appSettings().FrameFormat),
                     PortTitle, MessageBox::Icon::Exclamation);
}

QString frmMain::WeightNotTakeableReason() const {
    if (PortConnected && Indicator->hasReading()) {
        const IndicatorReading& reading = Indicator->reading();
        if (reading.status == IndicatorReading::Status::Overload)
            return QStringLiteral("Indikator melaporkan beban di luar kapasitas (OL); berat "
                                  "tidak dapat diambil.");
        if (reading.status == IndicatorReading::Status::NotAWeight)
            return QStringLiteral("Indikator tidak mengirim berat (tampilan \"%1\"); berat "
                                  "tidak dapat diambil.")
                .arg(reading.display);
    }
    return QStringLiteral("Penimbangan tidak stabil");
}
