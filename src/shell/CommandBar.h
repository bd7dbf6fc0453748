#pragma once

#include <QPointer>
#include <QString>
#include <QToolBar>

class QAction;
class QDialog;
class ReportPrinter;
class Settings;
class StationDatabase;
class frmReports;
class frmSetting;
class frmTransList;

// Control types of the command bar.
constexpr int xtpControlButton = 1;

// Adds a control of the given type, id and caption to a bar and keeps the four
// further attributes on it (as the properties "flag", "text", "number" and
// "secondText", beside "id" and "type"). Returns the new control.
QAction* AddBarControl(QToolBar* controls, int type, int id, const QString& caption, bool flag,
                       const QString& text, int number, const QString& secondText);

// The id of a bar control (0 for an action that is not one).
int BarControlId(const QAction* control);

// The main window's command bar (CommandBars): "Daftar Transaksi",
// "Laporan", "Setting" and "Keluar Windows". It opens the child windows
// modally over its owner, keeps each one while it is open and lets go of
// it when it says Closed; "Keluar Windows" closes the owner.
class CommandBarPanel : public QToolBar {
    Q_OBJECT
public:
    // The child windows work on the station's folder, settings and database
    // and print through the program's printer; database is the one the
    // owner's session holds (the reference follows it when the session is
    // given another).
    CommandBarPanel(const QString& programFolder, Settings* settings,
                    const StationDatabase& database, ReportPrinter& printer, QWidget* owner);

    // Runs a button by id (1 list, 2 reports, 3 settings, 4 exit); an
    // unknown id does nothing.
    void execute(int id);
    // The child window a button opened, while it is open.
    QWidget* childWindow(int id) const;

private:
    void vfrmTranslist_Closed();
    void vfrmReports_Closed();
    void vfrmSetting_Closed();

    QString m_programFolder;
    Settings* m_settings;
    const StationDatabase& m_database;
    ReportPrinter& m_printer;
    QWidget* m_owner;
    QPointer<frmTransList> vfrmTranslist;
    QPointer<frmReports> vfrmReports;
    QPointer<frmSetting> vfrmSetting;
};
