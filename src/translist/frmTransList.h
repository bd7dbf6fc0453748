#pragma once

#include "db/StationDatabase.h"
#include "widgets/ChildWindow.h"

#include <QDate>
#include <QPointer>
#include <QString>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QTreeView;
class TransListModel;
class ReportPrinter;
class Settings;
class frmPrintReport;

// The transaction list: the weighings of a range of whole days (today when it
// opens), sortable by any column, with deletion after a question and the
// reprint of a ticket to the screen.
class frmTransList : public ChildWindow {
    Q_OBJECT
public:
    // programFolder: the station's folder (where an export is offered).
    // settings: the operator and the unit of a deletion and an export.
    // database: the station's. printer: the program's, which prints the
    // reprints with the previews over this window; it outlives the window.
    frmTransList(const QString& programFolder, const Settings* settings, QWidget* parent,
                 const StationDatabase& database, ReportPrinter& printer);
    const StationDatabase& stationDatabase() const { return m_database; }
    ~frmTransList() override;

    void SetupList();
    // Lists the transactions of the pickers' range. Returns false (after
    // telling the operator why) when the database failed; the list then
    // stays as it was.
    bool LoadTransactions();
    void cmdDelete_Click();
    void cmdPrint_Click();
    void cmdClose_Click();
    // Writes the listed range (listing the pickers' range first when nothing
    // was listed yet) to a CSV or XLSX file the operator chooses.
    void cmdExport_Click();

    // The ticket number of the selected row; a null text when none is selected.
    QString SelectedRecNo() const;

    // The report printer of the window's reprints, while it holds one.
    frmPrintReport* reportPrinter() const;

protected:
    // Closes the printer before Closed is raised.
    void ClosingSteps() override;
    void showEvent(QShowEvent* event) override;

private:
    // Controls, named as their objectName.
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* dtStart = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtEnd = nullptr;
    QPushButton* PushButton1 = nullptr;
    QTreeView* lvTrans = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdExport = nullptr;
    TransListModel* model = nullptr;

    void CreateControls();
    int SelectedRow() const;

    QString m_programFolder;
    const Settings* m_settings = nullptr;
    bool m_openedOnce = false;
    // The range of the last search that listed (null before one).
    QDate m_listedFirst;
    QDate m_listedLast;
    StationDatabase m_database;
    ReportPrinter& m_printer;
};
