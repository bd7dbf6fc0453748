#pragma once

#include "ReportDocument.h"

#include <QString>

// Where a finished report goes when it is printed.
namespace ReportOutput {

// Sends the document to the system's default printer. With no printer
// installed, or one that refuses the job, returns false with a sentence in the
// program's language.
bool sendToPrinter(const Report::Document& document, QString* error);

// Test seam: while set, "the printer" is this PDF file, so a print can be
// checked without a printer (an empty path restores the real printer).
void setPrinterPdfTarget(const QString& path);
QString printerPdfTarget();

} // namespace ReportOutput
