#pragma once

#include <QStringList>

// The indicator command: finds the line settings and frame format of the
// indicator on a port.
//
//   brevan [--station DIR] indicator detect [--device PATH | --port N]
//          [--seconds S] [--write]
//
// Exit codes: 0 a format fits, 1 none does, 2 the command could not run.

// Whether the arguments (the program's name first) name the indicator command.
bool IsIndicatorCommand(const QStringList& arguments);

QString IndicatorCommandHelp();

// Runs it; needs a QCoreApplication. defaultFolder is the station folder
// when --station is not given.
int RunIndicatorCommand(const QStringList& arguments, const QString& defaultFolder);
