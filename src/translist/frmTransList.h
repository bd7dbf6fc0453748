#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeView;
class TransListModel;
class frmPrintReport;

// The transaction list: the weighings of a range of whole days, with deletion
// after a question and the reprint of a ticket to the screen.
class frmTransList : public QDialog {
    Q_OBJECT
public:
    // programFolder holds the Reports folder.
    explicit frmTransList(const QString& programFolder, QWidget* parent = nullptr);
    ~frmTransList() override;

    void SetupList();
    // Lists the transactions of the pickers' range. Returns false (after
    // telling the operator why) when the database failed; the list then
    // stays as it was.
    bool LoadTransactions();
    void cmdDelete_Click();
    void cmdPrint_Click();
    void cmdClose_Click();
    void vfrmPrintReport_Closed();

    // The ticket number of the selected row; a null text when none is selected.
    QString SelectedRecNo() const;

    QPointer<frmPrintReport> vfrmPrintReport;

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
    TransListModel* model = nullptr;

signals:
    // Raised once when the window closes, however it is closed.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Closing by Esc.
    void reject() override;

private:
    void CreateControls();
    int SelectedRow() const;
    // Closes the printer, then raises Closed (once).
    void ClosingSteps();

    QString m_programFolder;
    bool m_closedRaised = false;
};

// Records a printed ticket (or a reprint) in the ledger under the station's
// operator; a failure is told to the operator, the print stands.
void RecordPrintedTicket(QWidget* parent, const QString& recNo, bool reprint);
