#pragma once

// Places a file cannot be written as asked: a small file system that runs out
// of room, and targets that are no ordinary file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A file system of 64 KiB mounted on a folder for the life of the object, for
// writes that run out of room. Mounting needs root; skipReason says why there
// is none.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            skipReason = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        QDir().mkpath(folder);
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0) {
            skipReason = QStringLiteral("this machine cannot mount a tmpfs: ") +
                         QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    bool mounted() const { return m_mounted; }
    // Fills the room that is left with a file of its own, so that the next
    // write finds the disk full.
    bool fill() const {
        QFile filler(QDir(m_folder).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return true;
    }
    QString skipReason;

private:
    QString m_folder;
    bool m_mounted = false;
};

// Targets that are not ordinary files, made in folder: "device" (a device
// node like /dev/full; only root can make one), "link" (a symbolic link to a
// file outside folder, whose content is "kept"), "fifo". The path to write
// to, or empty when it could not be made.
inline QString MakeOddTarget(const QString& kind, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (kind == QLatin1String("device"))
        return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0
                   ? path
                   : QString();
    if (kind == QLatin1String("link")) {
        const QString elsewhere =
            QDir::cleanPath(QDir(folder).filePath(QStringLiteral("../elsewhere-") + name));
        QFile file(elsewhere);
        if (!file.open(QIODevice::WriteOnly) || file.write("kept") != 4)
            return {};
        file.close();
        return QFile::link(elsewhere, path) ? path : QString();
    }
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    return {};
}

// Whether the odd target of kind at path is as it was made: still a device,
// a link to the untouched file, a FIFO.
inline bool OddTargetUntouched(const QString& kind, const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (kind == QLatin1String("device"))
        return S_ISCHR(info.st_mode);
    if (kind == QLatin1String("fifo"))
        return S_ISFIFO(info.st_mode);
    QFile pointed(QFileInfo(path).symLinkTarget());
    return S_ISLNK(info.st_mode) && pointed.open(QIODevice::ReadOnly) &&
           pointed.readAll() == "kept";
}

// The files in folder left by a write under a temporary name.
inline QStringList LeftOverParts(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}
