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
