#include "core/EventLog.h"

#include "core/Clock.h"
#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

namespace {

QMutex g_mutex;
QString g_folder;
bool g_echo = false;

const QString FilePrefix = QStringLiteral("brevan-");
const QString FileSuffix = QStringLiteral(".log");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Error:
        return "ERROR";
    }
    return "INFO";
}

QString fileIn(const QString& folder, const QDate& day) {
    return joinPath(folder, FilePrefix + day.toString(DateFormat) + FileSuffix);
}

// Removes the day files dated more than KeptDays before today. Other files in
// the folder are left alone.
void removeOldFiles(const QString& folder, const QDate& today) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({FilePrefix + QLatin1Char('*') + FileSuffix}, QDir::Files);
    for (const QString& name : names) {
        const QString datePart =
            name.mid(FilePrefix.size(), name.size() - FilePrefix.size() - FileSuffix.size());
        const QDate day = QDate::fromString(datePart, DateFormat);
        if (day.isValid() && day < today.addDays(-EventLog::KeptDays))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

QString redactSecrets(const QString& text) {
    static const QRegularExpression secret(
        QStringLiteral("\\b(PWD|password|passwd)(\\s*[=:]\\s*)(\\{[^}]*\\}|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(secret, QStringLiteral("\\1\\2***"));
    return result;
}

void logEvent(LogLevel level, const QString& text) {
    const QDateTime now = Clock::now();
    QString flat = redactSecrets(text);
    flat.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    flat.replace(QLatin1Char('\n'), QLatin1String(" | "));
    flat.replace(QLatin1Char('\r'), QLatin1String(" | "));
    const QByteArray line = now.toString(Qt::ISODateWithMs).toUtf8() + ' ' + levelName(level) +
                            ' ' + flat.toUtf8() + '\n';

    QMutexLocker lock(&g_mutex);
    if (g_echo) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (g_folder.isEmpty())
        return;
    // Opened for each line: a line is on disk once written, and a new day
    // starts a new file without anything else to do.
    QFile file(fileIn(g_folder, now.date()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

namespace EventLog {

bool open(const QString& stationFolder) {
    const QString folder = joinPath(stationFolder, QStringLiteral("Log"));
    if (!QDir().mkpath(folder)) {
        close();
        return false;
    }
    removeOldFiles(folder, Clock::now().date());
    QMutexLocker lock(&g_mutex);
    g_folder = folder;
    return true;
}

void close() {
    QMutexLocker lock(&g_mutex);
    g_folder.clear();
}

QString folder() {
    QMutexLocker lock(&g_mutex);
    return g_folder;
}

QString fileFor(const QDate& day) {
    const QString logFolder = folder();
    return logFolder.isEmpty() ? QString() : fileIn(logFolder, day);
}

void setEchoToStandardError(bool on) {
    QMutexLocker lock(&g_mutex);
    g_echo = on;
}

} // namespace EventLog
