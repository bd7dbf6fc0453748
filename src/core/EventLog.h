#pragma once

#include <QDate>
#include <QString>

// The program's log: one line per event, "<ISO date-time> <LEVEL> <text>",
// appended to <station folder>/Log/brevan-YYYY-MM-DD.log (one file a day,
// dated by the program's clock) and, when switched on (the window does),
// echoed to standard error. Every library may log; none needs widgets. Until
// a folder is opened lines go nowhere but standard error, if echoed.
//
// Secrets never reach the log: a connection string's PWD and any
// "password=" value are blanked in every line (see redactSecrets).
enum class LogLevel { Info, Warning, Error };

void logEvent(LogLevel level, const QString& text);

inline void logInfo(const QString& text) {
    logEvent(LogLevel::Info, text);
}
inline void logWarning(const QString& text) {
    logEvent(LogLevel::Warning, text);
}
inline void logError(const QString& text) {
    logEvent(LogLevel::Error, text);
}

namespace EventLog {

// How many days of files are kept: a file dated more than this many days
// before today is removed when the log is opened.
inline constexpr int KeptDays = 30;

// Starts writing into stationFolder/Log (made if missing) and removes the
// files past KeptDays. False when the folder cannot be made; lines then go to
// standard error only.
bool open(const QString& stationFolder);
// Stops writing to the file (standard error goes on if echoed).
void close();
// The folder lines are written to, or empty.
QString folder();
// The file of one day's lines in folder().
QString fileFor(const QDate& day);
// Whether lines are echoed to standard error. Off unless switched on: the
// window switches it on; the command line, whose own output is its report,
// and the tools, tests and benchmarks that save through the libraries leave
// it off.
void setEchoToStandardError(bool on);

} // namespace EventLog

// text with every password blanked: "PWD=...;" / "password=..." up to the next
// ';' or white space become "PWD=***".
QString redactSecrets(const QString& text);
