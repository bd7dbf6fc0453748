#pragma once

// Runs statements on a SQLite database with the sqlite3 tool, as someone
// editing the file by hand would (stopping at the first failing statement).

#include <QProcess>
#include <QString>

inline bool sqlite3(const QString& database, const QString& statements) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), database});
    tool.write(statements.toUtf8() + ";\n");
    tool.closeWriteChannel();
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}
