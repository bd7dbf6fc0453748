#pragma once

#include "reportengine/ReportDocument.h"
#include "reportengine/SelectionFormula.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The two long steps of a report, told to its progress.
enum class ReportStage { Reading, LayingOut };
// Told the stage and the number of rows done so far, every ProgressRows rows;
// false stops the report.
using ReportProgress = std::function<bool(ReportStage stage, int rows)>;

// The report engine behind the report printer: a template file, parameter
// texts in numbered slots, a selection formula and a destination. Running it
// reads the template, translates the formula, reads the selected rows and lays
// out the pages; where the pages go is the printer's affair.
class ReportEngine {
public:
    // Forgets the template, the selection, the parameters and the destination.
    void reset();

    void setReportFile(const QString& path) { m_reportFile = path; }
    const QString& reportFile() const { return m_reportFile; }

    void setSelectionFormula(const QString& formula) { m_selectionFormula = formula; }
    const QString& selectionFormula() const { return m_selectionFormula; }

    // A parameter text "name;value; True" in a slot numbered from 1.
    void setParameterField(int slot, const QString& text) { m_parameterFields.insert(slot, text); }
    QString parameterField(int slot) const { return m_parameterFields.value(slot); }
    const QMap<int, QString>& parameterFields() const { return m_parameterFields; }

    // The parameters by name, read from the slot texts; a later slot wins.
    Report::Parameters parameters() const;

    void setDestination(int destination) { m_destination = destination; }
    int destination() const { return m_destination; }

    // Builds the report from the database. On failure returns false with a
    // sentence in the program's language (empty when progress stopped it).
    bool run(const QSqlDatabase& db, Report::Document* out, QString* error,
             const ReportProgress& progress = {}) const;

private:
    QString m_reportFile;
    QString m_selectionFormula;
    QMap<int, QString> m_parameterFields;
    int m_destination = 0;
};

// Splits a parameter text "name;value; True" into name and value. The value
// keeps any ";" of its own.
void splitParameterText(const QString& text, QString* name, QString* value);
