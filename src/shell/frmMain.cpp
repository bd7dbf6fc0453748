#include "shell/frmMain.h"

#include "core/ProgramPaths.h"
#include "settings/AppSettings.h"
#include "shell/Banner.h"
#include "shell/LiveWeightPanel.h"
#include "shell/PictureButton.h"
#include "station/Station.h"
#include "station/StationStartup.h"
#include "weighing/WeighingSession.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>

// The window's icons live in a resource of this static library, which needs an
// explicit start-up call.
static void initShellResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// Window size in twips.
constexpr int WindowWidth = 9285;
constexpr int WindowHeight = 6870;

QFont controlFont(const QString& family, double points, bool bold = false) {
    return programFont(family, points, bold);
}

template <typename T>
T* place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

QLabel* captionLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = place(new QLabel(text, parent), name, left, top, 1935, 375);
    label->setFont(controlFont(QStringLiteral("Tahoma"), 12, true));
    return label;
}

} // namespace

frmMain::frmMain(Station& station, ReportPrinter& printer, QWidget* parent)
    : QMainWindow(parent), m_programFolder(station.folder()), m_settings(&station.settings()),
      m_printer(printer) {
    initShellResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brevan (Ind. A12E)"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));
    // The layout's size is the smallest; the window can be enlarged and
    // maximised, and the weighing area grows with it (read from afar).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    m_session = new WeighingSession(m_settings, this);
    m_session->setObjectName(QStringLiteral("session"));
    CreateControls();

    // Creation of the main window. The toolkit needs no common-controls
    // initialisation.
    // The station's start (data source, database, ledger, settings file) ran
    // without the window; the window shows what it found.
    if (station.registrationFailure()) {
        // Titled with the executable's name, as the registration always was.
        const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        MessageBox::show(nullptr, *station.registrationFailure(),
                         title.isEmpty() ? QCoreApplication::applicationName() : title,
                         MessageBox::Icon::None);
    }
    m_session->setDatabase(station.database());
    startupProblems << station.problems();
    // The ledger is checked beside the window, which does not wait for it: a finding (data changed
    // outside the program) is told to the operator and logged.
    if (!station.registrationFailure()) {
        auto* ledgerCheck = new StartLedgerCheck(this);
        ledgerCheck->setObjectName(QStringLiteral("startLedgerCheck"));
        connect(ledgerCheck, &StartLedgerCheck::findingToTell, this, [this](const QString& text) {
            MessageBox::show(this, text, QStringLiteral("Buku Besar"), MessageBox::Icon::Critical);
        });
        ledgerCheck->start(station.database());
    }
    startupProblems << m_session->ruleProblems();
    const bool fromIndicator = appSettings().WeighSource == WeighSourceCode::Indicator;
    cmdConnect->setVisible(fromIndicator);
    if (appSettings().CommPort != 0 && fromIndicator)
        SetupSerialPort();
    txtWeight->setReadOnly(fromIndicator);
    SettingsChanged();
    connect(m_settings, &Settings::changed, this, &frmMain::SettingsChanged);

    // Loading the main window.
    BuildCommandBar();
    InitEntry();
    ResetEntry();
}

frmMain::~frmMain() = default;

bool frmMain::bannerPainted() const {
    return m_banner->painted();
}

const StationDatabase& frmMain::stationDatabase() const {
    return m_session->database();
}

const AppSettingsRecord& frmMain::appSettings() const {
    return m_settings->record();
}

void frmMain::SettingsChanged() {
    lblUnit->setText(appSettings().Satuan);
    ShowLiveWeight();
}

void frmMain::CreateControls() {
    auto* central = new QWidget(this);
    centralArea = central;
    central->setObjectName(QStringLiteral("centralArea"));
    central->setMinimumSize(twips(WindowWidth), twips(WindowHeight));
    setCentralWidget(central);

    CommandBars = new QToolBar(this);
    CommandBars->setObjectName(QStringLiteral("CommandBars"));
    CommandBars->setMovable(false);
    CommandBars->setFloatable(false);
    CommandBars->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, CommandBars);

    m_banner = new Banner(WindowWidth, central);

    frameWeighing = place(new QGroupBox(central), "frameWeighing", 720, 2040, 6375, 4695);
    m_liveWeight = new LiveWeightPanel(frameWeighing);
    cmdConnect = m_liveWeight->connectButton();
    lblWeight = m_liveWeight->weightLabel();
    lblState = m_liveWeight->stateLabel();

    frameWeighing2 = place(new QGroupBox(QStringLiteral("Penimbangan"), frameWeighing),
                           "frameWeighing2", 240, 840, 5895, 3495);
    QWidget* entry = frameWeighing2;
    const QFont entryFont = controlFont(QStringLiteral("Tahoma"), 12);
    const QFont buttonFont = controlFont(QStringLiteral("Tahoma"), 9.75);
    Label1 = captionLabel(entry, "Label1", QStringLiteral("No. Urut : "), 120, 360);
    txtRecNo = place(new QLineEdit(entry), "txtRecNo", 2160, 360, 2295, 375);
    txtRecNo->setReadOnly(true);
    txtRecNo->setFont(entryFont);
    Label2 = captionLabel(entry, "Label2", QStringLiteral("Barang : "), 120, 840);
    cmbProducts = place(new QComboBox(entry), "cmbProducts", 2160, 840, 3375, 420);
    cmbProducts->setEditable(true);
    cmbProducts->setInsertPolicy(QComboBox::NoInsert);
    cmbProducts->setFont(controlFont(QStringLiteral("MS Sans Serif"), 12));
    Label3 = captionLabel(entry, "Label3", QStringLiteral("Berat : "), 120, 1440);
    txtWeight = place(new QLineEdit(entry), "txtWeight", 2160, 1440, 1215, 375);
    txtWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtWeight->setFont(entryFont);
    lblUnit = place(new QLabel(entry), "lblUnit", 3405, 1440, 855, 375);
    lblUnit->setFont(controlFont(QStringLiteral("Tahoma"), 12, true));
    cmdDT = place(new PictureButton(QStringLiteral("Ambil Berat"), entry), "cmdDT", 4320, 1320,
                  1215, 615);
    cmdDT->setFont(buttonFont);
    cmdDT->setIcon(QIcon(QStringLiteral(":/icons/take-weight.svg")));
    Label4 = captionLabel(entry, "Label4", QStringLiteral("Tanggal/Jam : "), 120, 1920);
    lblDT = place(new QLabel(entry), "lblDT", 2160, 1920, 2895, 375);
    lblDT->setFont(controlFont(QStringLiteral("Tahoma"), 12, true));
    PushButton2 = place(new PictureButton(QStringLiteral("&Batal"), entry), "PushButton2", 2160,
                        2400, 975, 855);
    PushButton2->setFont(buttonFont);
    PushButton2->setIcon(QIcon(QStringLiteral(":/icons/cancel.svg")));
    cmdSave =
        place(new PictureButton(QStringLiteral("&Simpan"), entry), "cmdSave", 3240, 2400, 975, 855);
    cmdSave->setFont(buttonFont);
    cmdSave->setIcon(QIcon(QStringLiteral(":/icons/save.svg")));
    for (QPushButton* button : {PushButton2, cmdSave})
        button->setIconSize(QSize(24, 24));
    cmdDT->setIconSize(QSize(18, 18));
    // Enter presses the button that has the focus.
    for (QPushButton* button : {cmdConnect, cmdDT, PushButton2, cmdSave})
        button->setAutoDefault(true);

    ConnectSession();
    CreateShortcuts();

    connect(m_liveWeight, &LiveWeightPanel::connectPressed, this, &frmMain::cmdConnect_Click);
    connect(cmdDT, &QPushButton::clicked, this, &frmMain::cmdDT_Click);
    connect(PushButton2, &QPushButton::clicked, this, &frmMain::PushButton2_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    txtWeight->installEventFilter(this);
    cmbProducts->installEventFilter(this);
    if (cmbProducts->lineEdit())
        cmbProducts->lineEdit()->installEventFilter(this);

    // The timer that paints the banner runs from the moment the window loads.
    m_banner->startPainting();
}

void frmMain::CreateShortcuts() {
    // The keys of a weighing station: F5 takes the weight, F9 saves, Esc
    // cancels the entry.
    const auto bind = [this](const QKeySequence& key, QPushButton* button) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    };
    bind(QKeySequence(Qt::Key_F5), cmdDT);
    bind(QKeySequence(Qt::Key_F9), cmdSave);
    bind(QKeySequence(Qt::Key_Escape), PushButton2);
    cmdDT->setToolTip(QStringLiteral("Ambil Berat (F5)"));
    cmdSave->setToolTip(QStringLiteral("Simpan (F9)"));
    PushButton2->setToolTip(QStringLiteral("Batal (Esc)"));
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_firstDisplayDone)
        LayOut();
}

void frmMain::LayOut() {
    if (m_baseLook.isEmpty()) {
        // The layout as made: the window's smallest size.
        m_baseFrameSize = frameWeighing->size();
        for (QWidget* widget : frameWeighing->findChildren<QWidget*>()) {
            if (!widget->isWindow())
                m_baseLook.append(BaseLook{widget, widget->geometry(), widget->font()});
        }
    }
    QWidget* inner = centralWidget();
    // The banner spans the window.
    m_banner->spanTo(inner->width());
    const double scale = qMax(1.0, qMin(double(inner->width()) / twips(WindowWidth),
                                        double(inner->height()) / twips(WindowHeight)));
    // The entry panel grows with the window, up to half as large again; the
    // room left goes to the live weight.
    const double entryScale = qMin(scale, 1.5);
    for (const BaseLook& base : std::as_const(m_baseLook)) {
        if (!base.widget)
            continue;
        const QRect& g = base.geometry;
        base.widget->setGeometry(qRound(g.x() * entryScale), qRound(g.y() * entryScale),
                                 qRound(g.width() * entryScale), qRound(g.height() * entryScale));
        QFont font = base.widget->font();
        const QFont& from = base.font;
        if (from.pointSizeF() > 0)
            font.setPointSizeF(from.pointSizeF() * entryScale);
        else if (from.pixelSize() > 0)
            font.setPixelSize(qRound(from.pixelSize() * entryScale));
        base.widget->setFont(font);
    }
    if (scale <= 1.0) {
        // The smallest size: the layout as designed, centred.
        frameWeighing->resize(m_baseFrameSize);
        lblWeight->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        frameWeighing->move((inner->width() - frameWeighing->width()) / 2,
                            (inner->height() - frameWeighing->height()) / 2);
        return;
    }
    // Enlarged: the weighing area fills the window below the banner. On top,
    // the connect button with the state word under it, and beside them the
    // live weight over all the width left; the entry panel below, centred.
    const int margin = twips(180);
    const int top = m_banner->height() + margin / 2;
    frameWeighing->setGeometry(margin, top, inner->width() - 2 * margin,
                               qMax(m_baseFrameSize.height(), inner->height() - top - margin / 2));
    const int frameWidth = frameWeighing->width();
    const int frameHeight = frameWeighing->height();
    const int panelHeight = frameWeighing2->height();
    frameWeighing2->move((frameWidth - frameWeighing2->width()) / 2,
                         frameHeight - panelHeight - margin);
    const int band = qMax(cmdConnect->height(), frameWeighing2->y() - 2 * margin);
    cmdConnect->move(margin, margin);
    lblState->setGeometry(margin, cmdConnect->geometry().bottom() + margin / 2, cmdConnect->width(),
                          qMin(band - cmdConnect->height() - margin / 2, 2 * cmdConnect->height()));
    const int weightLeft = cmdConnect->geometry().right() + margin;
    lblWeight->setGeometry(weightLeft, margin, frameWidth - weightLeft - margin, band);
    lblWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The live weight as large as its box allows for its widest text.
    QFont font = lblWeight->font();
    const QString widest = QStringLiteral("-88888.8 ") + appSettings().Satuan;
    int pixels = qMax(8, int(lblWeight->height() * 0.8));
    for (; pixels > 8; pixels -= 2) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(widest) <= lblWeight->width())
            break;
    }
    lblWeight->setFont(font);
    QFont stateFont = lblState->font();
    stateFont.setPixelSize(qMax(10, qMin(lblState->height() / 3, lblState->width() / 6)));
    lblState->setFont(stateFont);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == txtWeight)
            return txtWeight_KeyPress(key);
        if (watched == cmbProducts || (cmbProducts && watched == cmbProducts->lineEdit()))
            return cmbProducts_KeyPress(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::setVisible(bool visible) {
    if (visible && !isVisible() && !m_placed) {
        // The window opens centred on its screen (without a window manager
        // it would sit in the corner); the child windows centre over it. It
        // is placed before it first appears, once its size is settled.
        m_placed = true;
        ensurePolished();
        adjustSize();
        if (const QScreen* display = screen()) {
            QRect placed(QPoint(), size());
            placed.moveCenter(display->availableGeometry().center());
            move(placed.topLeft());
        }
    }
    QMainWindow::setVisible(visible);
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_firstDisplayDone)
        return;
    m_firstDisplayDone = true;
    FirstDisplay();
}

void frmMain::FirstDisplay() {
    // Each step stands on its own; none can stop the ones after it.
    QWidget* inner = centralWidget();
    frameWeighing->move((inner->width() - frameWeighing->width()) / 2,
                        (inner->height() - frameWeighing->height()) / 2);
    QCoreApplication::processEvents();
    m_banner->startPainting();
    m_banner->spanTo(m_banner->width());
    // A window shown larger than its layout (maximised) grows the layout.
    if (inner->width() > twips(WindowWidth) || inner->height() > twips(WindowHeight))
        LayOut();

    if (!startupProblems.isEmpty()) {
        const QStringList problems = startupProblems;
        startupProblems.clear();
        QTimer::singleShot(0, this, [this, problems] {
            MessageBox::show(this, problems.join(QLatin1Char('\n')), QStringLiteral("Brevan"),
                             MessageBox::Icon::Exclamation);
        });
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    CloseTicketPrinter();
    event->accept();
}
