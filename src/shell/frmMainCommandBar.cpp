#include "shell/frmMain.h"

#include "reports/frmReports.h"
#include "shell/CommandBar.h"
#include "shell/frmSetting.h"
#include "translist/frmTransList.h"

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

struct BarButton {
    int id;
    const char* caption;
    const char* objectName;
};

// The command bar's buttons, left to right.
constexpr BarButton BarButtons[] = {
    {1, "Daftar Transaksi", "barTransList"},
    {2, "Laporan", "barReports"},
    {3, "Setting", "barSetting"},
    {4, "Keluar Windows", "barExit"},
};

// Shows a child window modally over its owner and returns when it is closed
// or hidden. The owner's timers and serial events go on meanwhile.
void showModal(QDialog* window) {
    if (window->isVisible()) {
        // Already on the screen (a nested call): bring it to the front.
        window->raise();
        window->activateWindow();
        return;
    }
    // Centred over its owner. Left to itself the dialog would allow for a
    // guessed window frame, and stand off centre where there is none.
    if (const QWidget* owner = window->parentWidget()) {
        QRect placed(QPoint(), window->size());
        placed.moveCenter(owner->geometry().center());
        window->move(placed.topLeft());
    }
    window->exec();
}

// Opens the child window held by a reference: creates it when the reference
// is empty, shows it modally, and lets go of an instance that said Closed.
template <typename Window, typename Create, typename OnClosed>
void openChild(frmMain* owner, QPointer<Window>& reference, Create create, OnClosed onClosed) {
    if (!reference) {
        reference = create();
        QObject::connect(reference.data(), &Window::Closed, owner, onClosed);
    }
    QPointer<Window> window = reference;
    QPointer<frmMain> self(owner);
    showModal(window.data());
    if (!self)
        return;
    // An instance whose reference was emptied by Closed is gone for good.
    if (window && window != reference)
        window->deleteLater();
}

} // namespace

void frmMain::BuildCommandBar() {
    for (const BarButton& button : BarButtons) {
        const QString caption = QString::fromUtf8(button.caption);
        QAction* control = AddBarControl(CommandBars, xtpControlButton, button.id, caption, false,
                                         caption, 1, QStringLiteral("Controls"));
        control->setObjectName(QString::fromLatin1(button.objectName));
        if (QWidget* widget = CommandBars->widgetForAction(control))
            widget->setObjectName(QString::fromLatin1(button.objectName) +
                                  QStringLiteral("Button"));
    }
    // The bar's display setting: captions only.
    CommandBars->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(CommandBars, &QToolBar::actionTriggered, this,
            [this](QAction* control) { CommandBars_Execute(BarControlId(control)); });
}

void frmMain::CommandBars_Execute(int id) {
    switch (id) {
    case 1:
        openChild(
            this, vfrmTranslist,
            [this] {
                return new frmTransList(m_programFolder, m_settings, this, stationDatabase(),
                                        m_printer);
            },
            &frmMain::vfrmTranslist_Closed);
        break;
    case 2:
        openChild(
            this, vfrmReports,
            [this] { return new frmReports(m_programFolder, this, stationDatabase(), m_printer); },
            &frmMain::vfrmReports_Closed);
        break;
    case 3:
        openChild(
            this, vfrmSetting,
            [this] { return new frmSetting(m_settings, this, stationDatabase()); },
            &frmMain::vfrmSetting_Closed);
        break;
    case 4:
        close();
        break;
    default:
        break;
    }
}

void frmMain::vfrmTranslist_Closed() {
    vfrmTranslist.clear();
}
void frmMain::vfrmReports_Closed() {
    vfrmReports.clear();
}
void frmMain::vfrmSetting_Closed() {
    vfrmSetting.clear();
}

QWidget* frmMain::childWindow(int commandId) const {
    switch (commandId) {
    case 1:
        return vfrmTranslist.data();
    case 2:
        return vfrmReports.data();
    case 3:
        return vfrmSetting.data();
    default:
        return nullptr;
    }
}
