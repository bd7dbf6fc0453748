#pragma once

#include "core/Result.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportSelection.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The two long steps of a report, told to its progress.
enum class ReportStage { Reading, LayingOut };
// Told the stage and the number of rows done so far, every ProgressRows rows;
// false stops the report.
using ReportProgress = std::function<bool(ReportStage stage, int rows)>;

// One parameter handed to a report: its name and its value, as given.
struct ReportParameter {
    QString name;
    QString value;
};

// What a report is made of: the template file, the parameters in the order
// they were added (slot 1 first) and the rows to read.
struct ReportRequest {
    QString templatePath;
    QList<ReportParameter> parameters;
    ReportSelection selection;
};

// The report engine: a request and a destination. Running it reads the
// template, reads the selected rows and lays out the pages; where the pages
// go is the caller's affair.
class ReportEngine {
public:
    // Forgets the template, the selection and the parameters.
    void reset();

    void setReportFile(const QString& path) { m_request.templatePath = path; }
    // Takes a whole request: template, parameters from slot 1, selection.
    void setRequest(const ReportRequest& request) { m_request = request; }

    void setSelection(const ReportSelection& selection) { m_request.selection = selection; }
    // The selection written as a formula.
    QString selectionFormula() const { return m_request.selection.formulaText(); }

    // Adds a parameter in the next slot.
    void addParameter(const QString& name, const QString& value) {
        m_request.parameters.append(ReportParameter{name, value});
    }
    // The parameter of a slot numbered from 1 written "name;value; True";
    // empty for a slot not filled.
    QString parameterField(int slot) const;
    // Every filled slot, written as parameterField does.
    QMap<int, QString> parameterFields() const;
    // The parameters by name (a later slot wins), as the layout reads them.
    Report::Parameters parameters() const;

    const ReportRequest& request() const { return m_request; }

    // Builds the report from the database. A failure carries a sentence in
    // the program's language; a report stopped through progress fails with
    // the kind Stopped and no text.
    Result<Report::Document> run(const QSqlDatabase& db, const ReportProgress& progress = {}) const;

private:
    ReportRequest m_request;
};
