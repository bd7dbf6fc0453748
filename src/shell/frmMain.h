#pragma once

#include "weighing/SaveTransaction.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QAction;
class IndicatorLink;
struct IndicatorPortConfig;
class PictureBox;
class frmPrintReport;
class frmTransList;
class frmReports;
class frmSetting;
class Settings;
struct AppSettingsRecord;

// The main window: the start-up sequence, the weighing screen with the live
// weight and the ticket entry, the command bar and the banner.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // programFolder holds Setting.dat, the database and the Reports folder.
    // The start-up fills the settings from the folder's Setting.dat; without
    // settings passed in the window keeps its own.
    explicit frmMain(const QString& programFolder, Settings* settings = nullptr,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    const QString& programFolder() const { return m_programFolder; }
    // The settings in use, handed on to the child windows and the printer.
    Settings* settings() const { return m_settings; }

    // Live-weight state, as the indicator link last reported it.
    float CurrentWeight = 0;
    bool WeightStable = false;
    bool PortConnected = false;
    // The weight box's text as last filled from the indicator.
    QString m_weightFromIndicator;

    // Child-window references and the ticket printer.
    QPointer<frmTransList> vfrmTranslist;
    QPointer<frmReports> vfrmReports;
    QPointer<frmSetting> vfrmSetting;
    QPointer<frmPrintReport> vfrmPrintReport;

    // Controls, named as their objectName.
    QToolBar* CommandBars = nullptr;
    PictureBox* Picture1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblCompany = nullptr;
    QGroupBox* frameWeighing = nullptr;
    QPushButton* cmdConnect = nullptr;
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
    QTimer* Timer1 = nullptr;
    IndicatorLink* Indicator = nullptr;

    // Messages of the start-up (settings out of range and the like), shown
    // once the window is up.
    QStringList startupProblems;

    // --- Indicator link (frmMainIndicator.cpp) ---
    void CreateCommPort();
    // Checks the indicator settings at start (the port opens at Connect).
    void SetupSerialPort();
    // The port settings in force now.
    IndicatorPortConfig IndicatorConfig() const;
    void cmdConnect_Click();
    void Indicator_ReadingChanged();
    void Indicator_PortLost(const QString& reason);
    void Indicator_NoFramesHint();
    // The closed look: "0 <unit>" struck through, "Connect" and its picture.
    void ShowPortClosed();
    // Why "Ambil Berat" cannot take the weight now.
    QString WeightNotTakeableReason() const;

    // --- Ticket entry and save (frmMainEntry.cpp) ---
    void PrepareDataSource();
    qint64 GetNextTicketNo(bool commit);
    void LoadProducts();
    void InitEntry();
    void ResetEntry();
    void cmdDT_Click();
    void PushButton2_Click();
    // True when the entry may be saved; *weight is then the weight to store.
    bool ValidateEntry(double* weight = nullptr);
    int AddNewProduct(bool add);
    void cmdSave_Click();
    // Shows the next ticket number (a preview) in txtRecNo.
    void ShowNextTicketNo();
    // Tells the operator about a database problem of the entry; before the
    // window is first shown it joins startupProblems instead.
    void ReportEntryProblem(const QString& text);
    // Runs the save so that while it waits for a lock the window keeps
    // painting and its timers and serial events run, the cursor shows that
    // it is busy, and the operator's input waits.
    Result<SavedWeighing> RunSave(const SaveRequest& request);

    // --- Ticket printing (frmMainPrint.cpp) ---
    // Prints the ticket of a saved transaction; false (after telling the
    // operator) when it could not be printed.
    bool PrintTicket(const QString& recNo);
    void CloseTicketPrinter();
    void vfrmPrintReport_Closed();

    // --- Command bar, child windows and banner (frmMainCommandBar.cpp) ---
    void BuildCommandBar();
    void CommandBars_Execute(int id);
    void vfrmTranslist_Closed();
    void vfrmReports_Closed();
    void vfrmSetting_Closed();
    void Timer1_Timer();
    // Set once the banner has been painted: it is painted once per run.
    bool BannerPainted = false;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const AppSettingsRecord& appSettings() const;
    // Applies what follows the settings at once (the unit beside the weight).
    void SettingsChanged();
    void CreateControls();
    void FirstDisplay();
    // Key filters of the entry panel (frmMainEntry.cpp): true drops the key.
    bool txtWeight_KeyPress(QKeyEvent* event);
    bool cmbProducts_KeyPress(QKeyEvent* event);

    QString m_programFolder;
    Settings* m_settings = nullptr;
    bool m_firstDisplayDone = false;
    bool m_placed = false;
    bool m_saving = false;
    // The next ticket number as read on the save's own connection right after
    // it committed; the clearing that follows shows it without reading again.
    qint64 m_nextTicketHint = 0;
};
