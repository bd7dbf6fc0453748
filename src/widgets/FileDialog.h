#pragma once

#include <QString>

class QWidget;

// The one way the program asks for a file to write. Tests switch on the test
// seam: no dialog is shown, and the answer comes from a queue (an empty
// answer, as when the queue is empty, is a cancelled dialog).
namespace FileDialog {

// The chosen path, or an empty text when the operator cancelled. filter is a
// QFileDialog filter ("Excel (*.xlsx);;CSV (*.csv)"); *selectedFilter
// receives the one chosen (the first in test mode).
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, QString* selectedFilter = nullptr);

// Test seam.
void setTestMode(bool on);
void answerNext(const QString& path);
// The captions of the dialogs asked for since the last clear.
QStringList asked();
void clear();

} // namespace FileDialog
