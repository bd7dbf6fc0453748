#include "shell/CommandBar.h"

#include "reports/frmReports.h"
#include "shell/frmSetting.h"
#include "translist/frmTransList.h"

#include <QAction>
#include <QDialog>
#include <QToolBar>

QAction* AddBarControl(QToolBar* controls, int type, int id, const QString& caption, bool flag,
                       const QString& text, int number, const QString& secondText) {
    auto* control = new QAction(caption, controls);
    control->setProperty("type", type);
    control->setProperty("id", id);
    control->setProperty("flag", flag);
    control->setProperty("text", text);
    control->setProperty("number", number);
    control->setProperty("secondText", secondText);
    controls->addAction(control);
    return control;
}

int BarControlId(const QAction* control) {
    return control ? control->property("id").toInt() : 0;
}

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
void openChild(CommandBarPanel* bar, QPointer<Window>& reference, Create create,
               OnClosed onClosed) {
    if (!reference) {
        reference = create();
        QObject::connect(reference.data(), &Window::Closed, bar, onClosed);
    }
    QPointer<Window> window = reference;
    QPointer<CommandBarPanel> self(bar);
    showModal(window.data());
    if (!self)
        return;
    // An instance whose reference was emptied by Closed is gone for good.
    if (window && window != reference)
        window->deleteLater();
}

} // namespace

CommandBarPanel::CommandBarPanel(const QString& programFolder, Settings* settings,
                                 const StationDatabase& database, ReportPrinter& printer,
                                 QWidget* owner)
    : QToolBar(owner), m_programFolder(programFolder), m_settings(settings), m_database(database),
      m_printer(printer), m_owner(owner) {
    setObjectName(QStringLiteral("CommandBars"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    for (const BarButton& button : BarButtons) {
        const QString caption = QString::fromUtf8(button.caption);
        QAction* control = AddBarControl(this, xtpControlButton, button.id, caption, false, caption,
                                         1, QStringLiteral("Controls"));
        control->setObjectName(QString::fromLatin1(button.objectName));
        if (QWidget* widget = widgetForAction(control))
            widget->setObjectName(QString::fromLatin1(button.objectName) +
                                  QStringLiteral("Button"));
    }
    // The bar's display setting: captions only.
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolBar::actionTriggered, this,
            [this](QAction* control) { execute(BarControlId(control)); });
}

void CommandBarPanel::execute(int id) {
    switch (id) {
    case 1:
        openChild(
            this, vfrmTranslist,
            [this] {
                return new frmTransList(m_programFolder, m_settings, m_owner, m_database,
                                        m_printer);
            },
            &CommandBarPanel::vfrmTranslist_Closed);
        break;
    case 2:
        openChild(
            this, vfrmReports,
            [this] { return new frmReports(m_programFolder, m_owner, m_database, m_printer); },
            &CommandBarPanel::vfrmReports_Closed);
        break;
    case 3:
        openChild(
            this, vfrmSetting, [this] { return new frmSetting(m_settings, m_owner, m_database); },
            &CommandBarPanel::vfrmSetting_Closed);
        break;
    case 4:
        m_owner->close();
        break;
    default:
        break;
    }
}

void CommandBarPanel::vfrmTranslist_Closed() {
    vfrmTranslist.clear();
}
void CommandBarPanel::vfrmReports_Closed() {
    vfrmReports.clear();
}
void CommandBarPanel::vfrmSetting_Closed() {
    vfrmSetting.clear();
}

QWidget* CommandBarPanel::childWindow(int id) const {
    switch (id) {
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
