#pragma once

#include <QString>

// Joins the program folder and a name with one separator: none is added when
// the folder already ends with one (as the root folder does).
QString joinPath(const QString& folder, const QString& name);

// The program folder's files.
namespace ProgramFiles {
inline constexpr const char* SettingsFile = "Setting.dat";
inline constexpr const char* DatabaseFile = "dBaseBrevan.db";
inline constexpr const char* ReportsFolder = "Reports";
} // namespace ProgramFiles

// Where the program keeps its files. A build tree or a copied station folder
// keeps them beside the executable, as always. An installed program (running
// from the folder the package installs it to, or from any folder it may not
// write) keeps them in $XDG_DATA_HOME/brevan (normally ~/.local/share/brevan),
// made at the first start with the Reports folder copied from the package's
// shared data. *problem says why that folder could not be made (the folder is
// returned all the same, so the program can say so in its window).
QString programFolderFor(const QString& executableFolder, QString* problem = nullptr);

// The package's shared data (report templates), or empty outside a package.
QString sharedDataFolder();
