#pragma once

// The test seams, in one place: the switches that let a test run the program
// without a person at the boxes and dialogs, a printer or a running clock.
// The program itself never switches one on. Only the declarations are here;
// each is defined beside what it switches (the clock in core, the boxes and
// dialogs of the window kit, the report output, the report printer's
// progress). They live with the window kit because every seam but the clock
// serves the windows, and the report windows may include the kit; core
// defines its clock's seam without seeing this header.

#include "widgets/MessageBox.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Clock {
// Fixes the clock at the given moment (an invalid value lets it run again).
void set(const QDateTime& moment);
void reset();
} // namespace Clock

namespace MessageBox {
// No real modal box is shown: every box is recorded, and the answer comes
// from a queue (or the default button when the queue is empty).
void setTestMode(bool on);
bool testMode();
void answerNext(Answer answer);
// What the next box with a text field gets typed into it.
void typeNext(const QString& text);
QList<Shown> shown();
void clearShown();
// Called (in test mode) each time a box would be shown, after it is recorded.
void setObserver(std::function<void(const Shown&)> observer);
} // namespace MessageBox

namespace FileDialog {
// No dialog is shown: the answer comes from a queue (an empty answer, as when
// the queue is empty, is a cancelled dialog).
void setTestMode(bool on);
void answerNext(const QString& path);
// The captions of the dialogs asked for since the last clear.
QStringList asked();
void clear();
} // namespace FileDialog

namespace ReportOutput {
// While set, "the printer" is this PDF file, so a print can be checked
// without a printer (an empty path restores the real printer).
void setPrinterPdfTarget(const QString& path);
QString printerPdfTarget();
} // namespace ReportOutput

namespace PrintProgress {
// How long a report runs before the report printer shows its progress dialog
// (a negative value restores the second it normally waits).
void setDelay(int milliseconds);
} // namespace PrintProgress
