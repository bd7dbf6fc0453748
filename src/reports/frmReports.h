#pragma once

#include "db/StationDatabase.h"
#include "widgets/ChildWindow.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class ReportPrinter;
class frmPrintReport;

// The reports window: one of the two daily reports, or the history of
// deletions and reprints, for a range of days, optionally for one product,
// always to the preview window. It prints through the program's report
// printer, which shows the previews over this window, and raises Closed once
// when it closes. It deletes itself after closing; hold it in a QPointer.
class frmReports : public ChildWindow {
    Q_OBJECT
public:
    // programFolder holds the Reports folder with the templates.
    // database: the station's. printer: the program's, which outlives the
    // window.
    frmReports(const QString& programFolder, QWidget* parent, const StationDatabase& database,
               ReportPrinter& printer);
    const StationDatabase& stationDatabase() const { return m_database; }
    ~frmReports() override;

    // The window's report printer, while it holds one.
    frmPrintReport* reportPrinter() const;

    void cmdPrint_Click();
    void cmdClose_Click();

    // The template of a report list position; empty for none.
    QString templatePath(int position) const;

    // The products the filter box offers: those of the product list and of
    // the stored weighings.
    QStringList ReadKnownProducts() const;

public slots:
    void done(int result) override;

protected:
    // Closes the printer and lets pending events run.
    void ClosingSteps() override;

private:
    // Controls, named as their objectName.
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cmbReports = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* dtStart = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtEnd = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtProduct = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdClose = nullptr;

    QString m_programFolder;
    QStringListModel* m_products = nullptr;
    StationDatabase m_database;
    ReportPrinter& m_printer;
};
