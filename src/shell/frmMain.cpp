#include "shell/frmMain.h"

#include "indicator/IndicatorLink.h"
#include "reports/ReportPrinter.h"
#include "settings/AppSettings.h"
#include "shell/Banner.h"
#include "shell/CommandBar.h"
#include "shell/EntryPanel.h"
#include "shell/LiveWeightPanel.h"
#include "station/Station.h"
#include "station/StationStartup.h"
#include "weighing/WeighingSession.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QScreen>
#include <QTimer>

// The window's icons live in a resource of this static library, which needs an
// explicit start-up call.
static void initShellResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// The window's smallest size in twips, below the command bar.
constexpr int WindowWidth = 9285;
constexpr int WindowHeight = 6870;
// The weighing area's designed size, and the margins of its live weight and
// entry, in twips.
constexpr int AreaWidth = 6375;
constexpr int AreaHeight = 4695;
constexpr QMargins AreaMargins(240, 195, 240, 360);
// The space between the live weight and the entry, in twips.
constexpr int AreaSpacing = 30;
// The margin left around the weighing area in a grown window, in twips.
constexpr int GrownMargin = 180;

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
    if (appSettings().CommPort != 0 && appSettings().WeighSource == WeighSourceCode::Indicator)
        SetupSerialPort();

    // Loading the main window.
    m_entry->start();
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

QWidget* frmMain::childWindow(int commandId) const {
    return CommandBars->childWindow(commandId);
}

void frmMain::CommandBars_Execute(int id) {
    CommandBars->execute(id);
}

void frmMain::CreateControls() {
    centralArea = new QWidget(this);
    centralArea->setObjectName(QStringLiteral("centralArea"));
    centralArea->setMinimumSize(twips(WindowWidth), twips(WindowHeight));
    setCentralWidget(centralArea);

    CommandBars =
        new CommandBarPanel(m_programFolder, m_settings, m_session->database(), m_printer, this);
    addToolBar(Qt::TopToolBarArea, CommandBars);

    m_banner = new Banner(WindowWidth, centralArea);

    // The weighing area: the live weight on top, taking what room there is,
    // and the entry under it at its own size.
    frameWeighing = new QGroupBox(centralArea);
    frameWeighing->setObjectName(QStringLiteral("frameWeighing"));
    // Its margins are measured from the box's corner.
    frameWeighing->setAttribute(Qt::WA_LayoutOnEntireRect);
    frameWeighing->setMinimumSize(twips(AreaWidth), twips(AreaHeight));
    frameWeighing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_liveWeight = new LiveWeightPanel(*m_session, *m_settings, frameWeighing);
    m_entry = new EntryPanel(
        *m_session, *m_settings, [this](const QString& recNo) { return PrintTicket(recNo); },
        frameWeighing);
    connect(m_entry, &EntryPanel::problemFound, this, &frmMain::ReportEntryProblem);
    connect(m_entry, &EntryPanel::weightRefused, m_liveWeight, &LiveWeightPanel::strikeOut);
    auto* area = new QVBoxLayout(frameWeighing);
    area->setContentsMargins(twips(AreaMargins.left()), twips(AreaMargins.top()),
                             twips(AreaMargins.right()), twips(AreaMargins.bottom()));
    area->setSpacing(twips(AreaSpacing));
    area->addWidget(m_liveWeight, 1);
    area->addWidget(m_entry, 0, Qt::AlignHCenter);

    // The banner spans the window; the weighing area fills what is below it.
    auto* window = new QVBoxLayout(centralArea);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(m_banner);
    m_weighingRoom = new QVBoxLayout;
    m_weighingRoom->addWidget(frameWeighing);
    window->addLayout(m_weighingRoom, 1);
    FitWeighingArea();

    // A save that waits for the database shows a busy cursor.
    connect(m_session, &WeighingSession::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });

    // The timer that paints the banner runs from the moment the window loads.
    m_banner->startPainting();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitWeighingArea();
}

void frmMain::FitWeighingArea() {
    const QSize smallest = centralArea->minimumSize();
    const QSize grown = centralArea->size().expandedTo(smallest) - smallest;
    const QSize area = frameWeighing->minimumSize();
    // At the smallest size the area is centred in the window, the banner
    // included: the room left and right split evenly, the rest of the room
    // above and below under it. Each pixel the window grows by takes a pixel
    // off those margins, down to a narrow one.
    const int slackWidth = smallest.width() - area.width();
    const int top = qMax(0, (smallest.height() - area.height()) / 2 - m_banner->height());
    const int slackHeight = smallest.height() - area.height() - m_banner->height() - top;
    const int margin = twips(GrownMargin);
    const int left = qMax(margin, slackWidth / 2 - grown.width());
    const int right = qMax(margin, slackWidth - slackWidth / 2 - grown.width());
    const int bottom = qMax(margin, slackHeight - grown.height());
    const QMargins margins(left, top, right, bottom);
    if (m_weighingRoom->contentsMargins() == margins)
        return;
    m_weighingRoom->setContentsMargins(margins);
    // Laid out now, so the live weight's font fits its new box at once.
    if (centralArea->layout())
        centralArea->layout()->activate();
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

QSize frmMain::sizeHint() const {
    return minimumSizeHint();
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
    FitWeighingArea();
    QCoreApplication::processEvents();
    m_banner->startPainting();

    if (!startupProblems.isEmpty()) {
        const QStringList problems = startupProblems;
        startupProblems.clear();
        QTimer::singleShot(0, this, [this, problems] {
            MessageBox::show(this, problems.join(QLatin1Char('\n')), QStringLiteral("Brevan"),
                             MessageBox::Icon::Exclamation);
        });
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

void frmMain::ReportEntryProblem(const QString& text) {
    if (!m_firstDisplayDone) {
        if (!startupProblems.contains(text))
            startupProblems << text;
        return;
    }
    MessageBox::show(this, text, QStringLiteral("Database"), MessageBox::Icon::Critical);
}

// Prints the ticket of a transaction that has just been stored: to the
// printer when PrintTo is 0, to the screen otherwise. The transaction stays
// stored whatever happens here; a failed print says where to reprint it. A
// ticket that reaches a printer is recorded; a record that fails is told over
// the window it was printed from.
bool frmMain::PrintTicket(const QString& recNo) {
    return m_printer
        .printTicket(this, recNo, TicketPrint::AfterSave,
                     appSettings().PrintTo == PrintToCode::Printer ? frmPrintReport::ToPrinter
                                                                   : frmPrintReport::ToScreen,
                     QStringLiteral("Transaksi %1 sudah tersimpan. Tiketnya dapat dicetak ulang "
                                    "dari \"Daftar Transaksi\".")
                         .arg(recNo))
        .ok();
}

frmPrintReport* frmMain::ticketPrinter() const {
    return m_printer.heldBy(this);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The ticket printer closes with the main window.
    m_printer.closeFor(this);
    event->accept();
}
