#pragma once

#include "reportengine/ReportDocument.h"

#include <QString>

class QWidget;

// Where a finished report goes when it is printed.
namespace ReportOutput {

// Sends the document to the system's default printer, with no dialog. With
// no printer installed, a print queue that is stopped or refuses jobs, or a
// printer that fails the job, returns false with a sentence in the program's
// language.
bool sendToPrinter(const Report::Document& document, QString* error);

// Opens the platform's print dialog over parent, with the default printer
// chosen and the pages and copies to pick, and prints what the operator
// chose. *cancelled tells a cancelled dialog from a failure.
bool printWithDialog(QWidget* parent, const Report::Document& document, QString* error,
                     bool* cancelled);

// Why the named print queue cannot take a job now (stopped, or refusing
// jobs); empty when it can, or when the platform does not say.
QString queueProblem(const QString& printerName);

// Its test seam (the PDF file that stands for the printer) is declared in
// widgets/TestSeams.h.

} // namespace ReportOutput
