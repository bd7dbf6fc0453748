#pragma once

#include "weighing/SaveTransaction.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QGroupBox;
class WeighingSession;
class Banner;
class CommandBarPanel;
class EntryPanel;
class LiveWeightPanel;
class ReportPrinter;
class frmPrintReport;
class Settings;
class Station;
struct AppSettingsRecord;

// The main window: the command bar, the banner across the top and below it
// the weighing area (frameWeighing) with the live weight over the ticket
// entry. The window composes these panels, tells what the start-up found and
// prints the ticket of a save. The weighing itself (live reading, taken
// weight, save) lives in its WeighingSession. Controls are found by object
// name.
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
    // The window opens at its smallest size.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const AppSettingsRecord& appSettings() const;
    void CreateControls();
    void FirstDisplay();
    // The room around the weighing area: at the window's smallest size the
    // area keeps its designed size, centred; as the window grows the area
    // takes the room, down to a narrow margin.
    void FitWeighingArea();
    // Checks the indicator settings at start (the port opens at Connect).
    void SetupSerialPort();
    // Tells the operator about a database problem of the entry; before the
    // window is first shown it joins startupProblems instead.
    void ReportEntryProblem(const QString& text);

    // Prints the ticket of a saved transaction; false (after telling the
    // operator) when it could not be printed.
    bool PrintTicket(const QString& recNo);

    QString m_programFolder;
    Settings* m_settings = nullptr;
    WeighingSession* m_session = nullptr;
    QStringList startupProblems;
    bool m_firstDisplayDone = false;
    bool m_placed = false;

    // The program's report printer.
    ReportPrinter& m_printer;

    // Controls and panels; the controls named as their objectName.
    QWidget* centralArea = nullptr;
    CommandBarPanel* CommandBars = nullptr;
    Banner* m_banner = nullptr;
    QGroupBox* frameWeighing = nullptr;
    LiveWeightPanel* m_liveWeight = nullptr;
    EntryPanel* m_entry = nullptr;
    // Holds frameWeighing under the banner; its margins are the room around it.
    QBoxLayout* m_weighingRoom = nullptr;
};
