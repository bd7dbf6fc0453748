#include "shell/LiveWeightPanel.h"

#include "indicator/IndicatorLink.h"
#include "settings/AppSettings.h"
#include "shell/PictureButton.h"
#include "weighing/WeighingSession.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QBoxLayout>
#include <QIcon>
#include <QLabel>

namespace {

const QString PortTitle = QStringLiteral("Koneksi Indikator");

// The gap between the state word, the button and the weight, in twips.
constexpr int Gap = 105;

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

LiveWeightPanel::LiveWeightPanel(WeighingSession& session, Settings& settings, QWidget* parent)
    : QWidget(parent), m_session(session), m_settings(settings) {
    setObjectName(QStringLiteral("liveWeight"));
    // The state word, in text so a screen reader reads it too; its colour
    // says the same at a glance.
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setFixedSize(twips(1935), twips(495));
    lblState->setFont(programFont(QStringLiteral("Arial"), 11, true));
    lblState->setAlignment(Qt::AlignCenter);
    lblState->setWordWrap(true);
    cmdConnect = new PictureButton(QStringLiteral("Connect"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setFixedSize(twips(1575), twips(615));
    cmdConnect->setFont(programFont(QStringLiteral("Tahoma"), 9.75));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
    // Enter presses the button that has the focus.
    cmdConnect->setAutoDefault(true);
    // Without an indicator the button is hidden; the weight stays where it is.
    QSizePolicy keepPlace = cmdConnect->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    cmdConnect->setSizePolicy(keepPlace);
    lblWeight = new QLabel(this);
    lblWeight->setObjectName(QStringLiteral("lblWeight"));
    // The weight takes all the room the panel gets; its text never widens it.
    lblWeight->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lblWeight->setMinimumSize(twips(2175), twips(495));
    m_weightFont = programFont(QStringLiteral("Arial"), 20.25);
    QFont weightFont = m_weightFont;
    weightFont.setStrikeOut(true);
    lblWeight->setFont(weightFont);
    lblWeight->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The weight label is repainted at nearly every frame; filling its own
    // background spares repainting the frame behind it each time.
    lblWeight->setAutoFillBackground(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(twips(Gap));
    row->addWidget(lblState, 0, Qt::AlignVCenter);
    row->addWidget(cmdConnect, 0, Qt::AlignVCenter);
    row->addWidget(lblWeight, 1);

    cmdConnect->setVisible(m_settings.record().WeighSource == WeighSourceCode::Indicator);
    connect(cmdConnect, &QPushButton::clicked, this, &LiveWeightPanel::cmdConnect_Click);
    connect(&m_session, &WeighingSession::liveChanged, this,
            [this] { showLive(m_session.live()); });
    connect(&m_session, &WeighingSession::settled, this, [this] {
        if (m_session.rules().beepOnStable)
            QApplication::beep();
    });
    connect(&m_session, &WeighingSession::portLost, this, &LiveWeightPanel::Session_PortLost);
    // Told once the receive event is over, not in its middle.
    connect(&m_session, &WeighingSession::noFramesHint, this,
            &LiveWeightPanel::Session_NoFramesHint, Qt::QueuedConnection);
    // The unit is part of the weight's text, and of its widest text.
    connect(&m_settings, &Settings::changed, this, [this] {
        showLive(m_session.live());
        fitWeightFont();
    });
    showLive(m_session.live());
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

void LiveWeightPanel::strikeOut() {
    setStrikeOut(lblWeight, true);
}

void LiveWeightPanel::showPortOpen(bool open) {
    cmdConnect->setText(open ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    cmdConnect->setIcon(QIcon(open ? QStringLiteral(":/icons/port-open.svg")
                                   : QStringLiteral(":/icons/port-closed.svg")));
}

void LiveWeightPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWeightFont();
}

void LiveWeightPanel::fitWeightFont() {
    const QString widest = QStringLiteral("-88888.8 ") + m_settings.record().Satuan;
    QFont font = m_weightFont;
    const int designed = QFontInfo(m_weightFont).pixelSize();
    int pixels = qMax(8, int(lblWeight->height() * 0.8));
    for (; pixels > designed; pixels -= 2) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(widest) <= lblWeight->width())
            break;
    }
    // A box too small for more than the designed font keeps it, and its
    // weight at the left as designed; a larger one reads from afar.
    const bool grown = pixels > designed;
    if (!grown)
        font = m_weightFont;
    font.setStrikeOut(lblWeight->font().strikeOut());
    if (font != lblWeight->font())
        lblWeight->setFont(font);
    lblWeight->setAlignment((grown ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void LiveWeightPanel::cmdConnect_Click() {
    m_settings.reloadIfChanged(); // the port follows a hand edit of Setting.dat
    if (m_session.isConnected()) {
        m_session.disconnectIndicator();
        showPortOpen(false);
        showLive(m_session.live());
        return;
    }
    if (m_session.portConfig().commPort == 0) {
        MessageBox::show(window(),
                         QStringLiteral("Port serial indikator belum diatur. Isi CommPort "
                                        "(dan bila perlu CommDevice) di jendela Setting atau "
                                        "di Setting.dat, lalu tekan Connect lagi."),
                         PortTitle, MessageBox::Icon::Exclamation);
        return;
    }
    if (!m_session.connectIndicator()) {
        MessageBox::show(window(),
                         QStringLiteral("Port indikator %1 tidak dapat dibuka: %2. Periksa "
                                        "kabel indikator dan isian CommPort/Setting di "
                                        "jendela Setting atau Setting.dat, lalu tekan "
                                        "Connect lagi.")
                             .arg(m_session.link()->deviceName(), m_session.connectError()),
                         PortTitle, MessageBox::Icon::Critical);
        showPortOpen(false);
        showLive(m_session.live());
        return;
    }
    // Nothing is shown until the first frame of this connection.
    showPortOpen(true);
    showLive(m_session.live());
}

void LiveWeightPanel::Session_PortLost(const QString& reason) {
    showPortOpen(false);
    showLive(m_session.live());
    MessageBox::show(window(),
                     QStringLiteral("Sambungan ke indikator di %1 terputus: %2. Port ditutup; "
                                    "periksa kabel atau adaptor USB, lalu tekan Connect lagi.")
                         .arg(m_session.link()->deviceName(), reason),
                     PortTitle, MessageBox::Icon::Critical);
}

void LiveWeightPanel::Session_NoFramesHint() {
    if (!m_session.isConnected())
        return;
    const AppSettingsRecord& settings = m_settings.record();
    MessageBox::show(
        window(),
        QStringLiteral("Data dari indikator di %1 tidak dapat dibaca sebagai berat. "
                       "Periksa kecepatan jalur (Setting, sekarang \"%2\") dan "
                       "format data indikator (FrameFormat, sekarang %3). "
                       "Perintah \"brevan indicator detect\" dapat mencarinya: "
                       "tekan Disconnect dulu, lalu jalankan perintah itu.")
            .arg(m_session.link()->deviceName(), settings.Setting,
                 settings.FrameFormat.isEmpty() ? QStringLiteral("A12E") : settings.FrameFormat),
        PortTitle, MessageBox::Icon::Exclamation);
}
