#include "shell/frmMain.h"

#include "core/ProgramPaths.h"
#include "settings/AppSettings.h"
#include "shell/PictureBox.h"
#include "shell/PictureButton.h"
#include "widgets/Fonts.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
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

frmMain::frmMain(const QString& programFolder, Settings* settings, QWidget* parent)
    : QMainWindow(parent), m_programFolder(programFolder),
      m_settings(settings ? settings : new Settings(this)) {
    initShellResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brevan (Ind. A12E)"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/brevan.svg")));
    // Fixed single border, no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    CreateControls();

    // Creation of the main window. The toolkit needs no common-controls
    // initialisation.
    const QString settingsFile =
        joinPath(m_programFolder, QString::fromLatin1(ProgramFiles::SettingsFile));
    m_settings->setFile(settingsFile);
    PrepareDataSource();
    if (!QFile::exists(settingsFile)) {
        QString error;
        if (!WriteDefaultSettings(settingsFile, &error))
            startupProblems << QStringLiteral("Setting.dat tidak dapat dibuat di %1: %2")
                                   .arg(settingsFile, error);
    }
    startupProblems << m_settings->reload();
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

const AppSettingsRecord& frmMain::appSettings() const {
    return m_settings->record();
}

void frmMain::SettingsChanged() {
    lblUnit->setText(appSettings().Satuan);
    // An open port shows the unit with its next reading.
    if (!PortConnected)
        lblWeight->setText(QStringLiteral("0 ") + appSettings().Satuan);
}

void frmMain::CreateControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    central->setFixedSize(twips(WindowWidth), twips(WindowHeight));
    setCentralWidget(central);

    CommandBars = new QToolBar(this);
    CommandBars->setObjectName(QStringLiteral("CommandBars"));
    CommandBars->setMovable(false);
    CommandBars->setFloatable(false);
    CommandBars->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, CommandBars);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    Picture1 = place(new PictureBox(central), "Picture1", 0, 0, WindowWidth, 1050);
    Image1 = place(new QLabel(Picture1), "Image1", 0, 5, 4365, 1050);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/banner.svg")).pixmap(Image1->size()));
    lblCompany = place(new QLabel(Picture1), "lblCompany", 4800, 810, 4095, 255);
    lblCompany->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCompany->setAttribute(Qt::WA_TranslucentBackground);
    lblCompany->setText(QStringLiteral("Brevan - timbangan Ind. A12E"));

    frameWeighing = place(new QGroupBox(central), "frameWeighing", 720, 2040, 6375, 4695);
    cmdConnect = place(new PictureButton(QStringLiteral("Connect"), frameWeighing), "cmdConnect",
                       2280, 195, 1575, 615);
    cmdConnect->setFont(controlFont(QStringLiteral("Tahoma"), 9.75));
    cmdConnect->setIcon(QIcon(QStringLiteral(":/icons/port-closed.svg")));
    lblWeight = place(new QLabel(frameWeighing), "lblWeight", 3960, 240, 2175, 495);
    QFont weightFont = controlFont(QStringLiteral("Arial"), 20.25);
    weightFont.setStrikeOut(true);
    lblWeight->setFont(weightFont);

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

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    CreateCommPort();

    connect(cmdConnect, &QPushButton::clicked, this, &frmMain::cmdConnect_Click);
    connect(cmdDT, &QPushButton::clicked, this, &frmMain::cmdDT_Click);
    connect(PushButton2, &QPushButton::clicked, this, &frmMain::PushButton2_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    txtWeight->installEventFilter(this);
    cmbProducts->installEventFilter(this);
    if (cmbProducts->lineEdit())
        cmbProducts->lineEdit()->installEventFilter(this);

    // The timer that paints the banner runs from the moment the window loads.
    Timer1->start();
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
    Timer1->start();
    lblCompany->move(Picture1->width() - lblCompany->width() - twips(100),
                     Picture1->height() - lblCompany->height());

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
