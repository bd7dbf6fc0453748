#pragma once

#include <QString>

class QWidget;

// The one way the program asks for a file to write. Tests switch on its seam
// (widgets/TestSeams.h).
namespace FileDialog {

// The chosen path, or an empty text when the operator cancelled. filter is a
// QFileDialog filter ("Excel (*.xlsx);;CSV (*.csv)"); *selectedFilter
// receives the one chosen (the first in test mode).
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, QString* selectedFilter = nullptr);

} // namespace FileDialog
