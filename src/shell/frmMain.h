#pragma once

#include "weighing/SaveTransaction.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QAction;
class WeighingSession;
class Banner;
class LiveWeightPanel;
class ReportPrinter;
class frmPrintReport;
class frmTransList;
class frmReports;
class frmSetting;
class Settings;
class Station;
struct AppSettingsRecord;

// The main window: the start-up sequence, the weighing screen with the live
// weight and the ticket entry, the command bar and the banner. The weighing
// itself (live reading, taken weight, save) lives in its WeighingSession; the
// window wires its controls to it. Controls are found by object name.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The window of an opened station (its folder holds Setting.dat, the
    // database and the Reports folder): it shows what the start found and
    // works on the station's settings and database. It and the windows it
    // opens print through printer, made for the same station. Both outlive
    // the window.
    frmMain(Station& station, ReportPrinter& printer, QWidget* parent = nullptr);
    ~frmMain() override;

    const QString& programFolder() const { return m_programFolder; }
    // The settings in use, handed on to the child windows.
    Settings* settings() const { return m_settings; }
    WeighingSession* session() const { return m_session; }
    // The station's database, handed on to the child windows.
    const StationDatabase& stationDatabase() const;
    // The program's report printer, handed on to the child windows.
    ReportPrinter& printer() const { return m_printer; }
    // The window's ticket printer, while it holds one.
    frmPrintReport* ticketPrinter() const;
    // What the start-up found that the operator has not been told yet.
    const QStringList& pendingStartupProblems() const { return startupProblems; }
    // A problem found before the window is shown, told with the others.
    void addStartupProblem(const QString& text) { startupProblems << text; }
    // Set once the banner has been painted: it is painted once per run.
    bool bannerPainted() const;
    // The child window the command bar opened, while it is open.
    QWidget* childWindow(int commandId) const;

    // The command bar's buttons, by id (1 list, 2 reports, 3 settings, 4 exit).
    void CommandBars_Execute(int id);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const AppSettingsRecord& appSettings() const;
    // Applies what follows the settings at once (the unit beside the weight).
    void SettingsChanged();
    void CreateControls();
    void CreateShortcuts();
    void FirstDisplay();
    // Scales the weighing area to the window, the live weight filling its box.
    void LayOut();

    // --- Indicator link (frmMainIndicator.cpp) ---
    void ConnectSession();
    // Checks the indicator settings at start (the port opens at Connect).
    void SetupSerialPort();
    void cmdConnect_Click();
    void ShowLiveWeight();
    void Session_PortLost(const QString& reason);
    void Session_NoFramesHint();
    // The closed look of the button: "Connect" and its picture.
    void ShowPortClosed();

    // --- Ticket entry and save (frmMainEntry.cpp) ---
    void LoadProducts();
    void InitEntry();
    void ResetEntry();
    void cmdDT_Click();
    // A refused "Ambil Berat" strikes the weight through until the next frame.
    void StrikeOutWeight();
    void PushButton2_Click();
    int AddNewProduct(bool add);
    void cmdSave_Click();
    // Shows the next ticket number (a preview) in txtRecNo.
    void ShowNextTicketNo();
    // Tells the operator about a database problem of the entry; before the
    // window is first shown it joins startupProblems instead.
    void ReportEntryProblem(const QString& text);
    // Key filters of the entry panel: true drops the key.
    bool txtWeight_KeyPress(QKeyEvent* event);
    bool cmbProducts_KeyPress(QKeyEvent* event);

    // --- Ticket printing (frmMainPrint.cpp) ---
    // Prints the ticket of a saved transaction; false (after telling the
    // operator) when it could not be printed.
    bool PrintTicket(const QString& recNo);
    void CloseTicketPrinter();

    // --- Command bar, child windows and banner (frmMainCommandBar.cpp) ---
    void BuildCommandBar();
    void vfrmTranslist_Closed();
    void vfrmReports_Closed();
    void vfrmSetting_Closed();

    QString m_programFolder;
    Settings* m_settings = nullptr;
    WeighingSession* m_session = nullptr;
    QStringList startupProblems;
    bool m_firstDisplayDone = false;
    bool m_placed = false;
    bool m_saving = false;
    // The next ticket number as read on the save's own connection right after
    // it committed; the clearing that follows shows it without reading again.
    qint64 m_nextTicketHint = 0;

    // The program's report printer.
    ReportPrinter& m_printer;

    // Child-window references.
    QPointer<frmTransList> vfrmTranslist;
    QPointer<frmReports> vfrmReports;
    QPointer<frmSetting> vfrmSetting;

    // Controls, named as their objectName.
    QWidget* centralArea = nullptr;
    QToolBar* CommandBars = nullptr;
    Banner* m_banner = nullptr;
    LiveWeightPanel* m_liveWeight = nullptr;
    QGroupBox* frameWeighing = nullptr;
    QPushButton* cmdConnect = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblWeight = nullptr;
    QGroupBox* frameWeighing2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtRecNo = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmbProducts = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtWeight = nullptr;
    QLabel* lblUnit = nullptr;
    QPushButton* cmdDT = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblDT = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* cmdSave = nullptr;

    // The weighing area's controls at the window's smallest size, for
    // scaling them when the window grows.
    struct BaseLook {
        QPointer<QWidget> widget;
        QRect geometry;
        QFont font;
    };
    QList<BaseLook> m_baseLook;
    QSize m_baseFrameSize;
};
