#pragma once

// Runs "brevan verify" on a station folder, as a site would, and keeps what
// it said. The test names the program in BREVAN_EXECUTABLE.

#include <QProcess>
#include <QString>
#include <QStringList>

struct Verified {
    int status = -1; // the exit status; -1 when it did not end normally
    QString output;  // standard output and error together
};

inline Verified verify(const QString& folder, const QStringList& more = {}) {
    QProcess brevan;
    brevan.setProcessChannelMode(QProcess::MergedChannels);
    brevan.start(QStringLiteral(BREVAN_EXECUTABLE),
                 QStringList{QStringLiteral("verify"), QStringLiteral("--station"), folder} + more);
    if (!brevan.waitForFinished(60000))
        return {};
    return {brevan.exitStatus() == QProcess::NormalExit ? brevan.exitCode() : -1,
            QString::fromUtf8(brevan.readAllStandardOutput())};
}
