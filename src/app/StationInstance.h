#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One window per station folder. The running window holds
// <station folder>/brevan.lock (a QLockFile: a lock left by a process that
// died is taken over) and listens on a local socket named from the folder's
// canonical path. A second start in the same folder finds the lock taken,
// asks the running window over the socket to come to the front, and ends.
class StationInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        Claimed,     // this process is the station's window
        OtherWindow, // a window runs here and was asked to come to the front
        NoAnswer,    // the lock is held but its holder did not answer
    };

    explicit StationInstance(const QString& stationFolder, QObject* parent = nullptr);
    ~StationInstance() override;

    // Takes the station for this process's window, or hands over to the
    // window that runs there already. Waits at most a few seconds for a
    // window that is still starting.
    Claim claim();

    // Whether a window runs in stationFolder (any process may ask: the lock
    // is taken and released at once when free). Verbs that replace the
    // database refuse while this is true.
    static bool windowRunsIn(const QString& stationFolder);

    // The lock file and the local socket's name of a station folder.
    static QString lockFilePath(const QString& stationFolder);
    static QString serverName(const QString& stationFolder);

signals:
    // A second start asked this window to come to the front.
    void activationRequested();

private:
    bool listen();
    bool askRunningWindow();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
