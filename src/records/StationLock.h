#pragma once

#include <QString>

// The lock every process that saves into a station holds while it runs (the
// window, the verbs that open the database, the headless station tools), and
// that a restore takes alone: a restore never moves the database aside under
// a process that would go on saving into the moved file, and a process that
// starts during a restore waits until the restored database is in place.
//
// It is an advisory lock (flock) on <station folder>/brevan.save-lock, shared
// by the savers and exclusive for a restore. The system lets it go when its
// holder ends, however it ends, so no lock is ever left behind.
class StationLock {
public:
    enum class Mode { Saving, Restoring };

    StationLock() = default;
    ~StationLock();
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;
    StationLock(StationLock&& other) noexcept;
    StationLock& operator=(StationLock&& other) noexcept;

    // Takes the station folder's lock, waiting at most waitMilliseconds (-1:
    // as long as it takes). False when it is held the other way (problem()
    // says so) or the lock file cannot be opened (the folder takes no file:
    // problem() gives the system's reason).
    bool take(const QString& stationFolder, Mode mode, int waitMilliseconds);
    bool held() const { return m_fd >= 0; }
    void release();
    // Why take() failed; empty after a success.
    QString problem() const { return m_problem; }
    // True when take() failed because another process holds the lock.
    bool busy() const { return m_busy; }

    static QString filePath(const QString& stationFolder);

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_problem;
};
