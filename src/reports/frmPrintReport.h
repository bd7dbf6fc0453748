#pragma once

#include "db/StationDatabase.h"
#include "reportengine/ReportEngine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ReportPreview;
class Settings;

// Destination codes of PrintReport.
enum class ReportDestination : qint32 {
    Screen = 0,  // a preview window
    Printer = 1, // the default printer
};

class QWidget;

// The report printer: an object (no window of its own) that owns one report
// engine and offers the rest of the program a small set of operations: take
// a request or choose a template, add parameters, set the record selection,
// print to the screen or the printer, and close. Its progress, messages and
// preview windows show over the window it prints for. The windows do not make
// one: they print through the program's ReportPrinter, which keeps one of
// these for each window that prints.
class frmPrintReport : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ReportName READ ReportName WRITE setReportName)
    Q_PROPERTY(int ParameterCount READ ParameterCount)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE setLeftMargin)
    Q_PROPERTY(int RightMargin READ RightMargin WRITE setRightMargin)
    Q_PROPERTY(int TopMargin READ TopMargin WRITE setTopMargin)
    Q_PROPERTY(int BottomMargin READ BottomMargin WRITE setBottomMargin)

public:
    static constexpr ReportDestination ToScreen = ReportDestination::Screen;
    static constexpr ReportDestination ToPrinter = ReportDestination::Printer;

    // settings: where the operator, the unit and the decimals handed to every
    // report are read at the moment of printing. holder: the window that
    // prints through this printer (its parent). The preview windows are
    // windows of the holder, so they stay usable while the holder is modal.
    // database: the station's.
    explicit frmPrintReport(const Settings* settings, QWidget* holder,
                            const StationDatabase& database);
    const StationDatabase& stationDatabase() const { return m_database; }
    ~frmPrintReport() override;

    // The template's full path. Writing it resets the engine and restarts the
    // parameter slots at 1.
    QString ReportName() const { return m_reportName; }
    void setReportName(QString pReportName);

    // Takes a request built for one of the program's reports, in place of
    // the template, parameters and selection held so far.
    void setRequest(const ReportRequest& request);

    // Parameters handed to the engine since the template was last chosen.
    int ParameterCount() const { return int(m_engine.request().parameters.size()); }

    // Adds "name;value; True" in the next slot. A 256th slot is refused with a
    // message; the count and the engine are left as they were.
    bool AddParameterFields(QString pParameter, QString pValue);

    // Selects the one transaction with this ticket number.
    void TicketSelectExpert(QString pRecNo);

    // Selects the transactions of the days pDate1 to pDate2 (both included,
    // in the order given; the time of day does not count) and, when pFilter
    // is not blank, those that also meet that condition.
    void SelectExpert(const QDateTime& pDate1, const QDateTime& pDate2, QString pFilter);
    void SelectExpert(const QDate& pDate1, const QDate& pDate2, const QString& pFilter);

    // Selects the rows as the values say: the program's own reports hand
    // their ticket, days and products over this way, with no formula text.
    void setSelection(const ReportSelection& selection);

    // Adds the fixed parameters, logs on to the data source and produces the
    // report: to a preview window or to the default printer. A failure (an
    // unknown destination among them) is told to the operator, with the advice
    // set by the caller, and returns false; the program goes on.
    bool PrintReport(ReportDestination pDestination);

    // Closes the printer and its preview windows; Closed is raised once.
    void CloseReport();

    // Margins are inert: they read 0 and ignore writes.
    int LeftMargin() const { return 0; }
    int RightMargin() const { return 0; }
    int TopMargin() const { return 0; }
    int BottomMargin() const { return 0; }
    void setLeftMargin(int) {}
    void setRightMargin(int) {}
    void setTopMargin(int) {}
    void setBottomMargin(int) {}

    // A sentence added to every failure message of PrintReport, telling the
    // operator what to do next (for a ticket: where to reprint it).
    void setFailureAdvice(const QString& advice) { m_failureAdvice = advice; }

    // What the engine holds, for callers and tests.
    QString parameterText(int slot) const { return m_engine.parameterField(slot); }
    QString selectionFormula() const { return m_engine.selectionFormula(); }
    const ReportEngine& engine() const { return m_engine; }
    // Where the operator and the report settings are read.
    const Settings* settings() const { return m_settings; }
    // The reason of the last failed PrintReport (empty after a success).
    QString lastError() const { return m_lastError; }
    // The preview windows that are open.
    QList<ReportPreview*> previews() const;
    // The window this printer prints for (null: none).
    QWidget* holder() const { return m_holder; }

    // Its test seam (how long a report runs before its progress shows) is
    // declared in widgets/TestSeams.h.

signals:
    void Closed();

private:
    StationDatabase m_database;
    bool produce(ReportDestination destination, QString* error);
    void fail(const QString& reason);

    const Settings* m_settings = nullptr;
    QPointer<QWidget> m_holder;
    ReportEngine m_engine;
    QString m_reportName;
    QString m_failureAdvice;
    QString m_lastError;
    QList<QPointer<ReportPreview>> m_previews;
    bool m_closed = false;
};
