#pragma once

#include <QByteArray>
#include <QString>

// A file that leaves the station (an export, a database copy), written so
// that the name it is written to holds either the whole file or what it held
// before, never part of one:
// - the target's name is looked at without following it: a device, a FIFO, a
//   folder or a symbolic link there is refused before anything is written;
// - the content goes to a new temporary file beside the target ("<name>.<random>.part"),
//   every write checked for its full length;
// - commit() flushes it to the disk (fsync), closes it, checks the close, and
//   only then renames it over the target and syncs the folder.
// Any failure, or an OutputFile dropped without commit(), removes the
// temporary file and leaves the target as it was.
class OutputFile {
public:
    // Who may read the new file: everyone the process's umask lets (an
    // export), or the owner only (a copy of the database).
    enum class Access { Shared, OwnerOnly };

    explicit OutputFile(const QString& target, Access access = Access::Shared);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target and makes the temporary file. False with the reason.
    bool open();
    // Appends bytes; false with the reason when not all of them were written.
    bool write(const QByteArray& bytes);
    // Syncs, closes and renames the temporary file into place.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // The temporary file, for a writer that writes it by name itself (the
    // database engine, the workbook writer); it exists from open() on.
    QString temporaryPath() const { return m_temporary; }
    QString target() const { return m_target; }
    // Why the last step failed, in the program's language.
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& reason);
    QString m_target;
    QString m_temporary;
    QString m_error;
    Access m_access;
    int m_fd = -1;
};

// Why a file could not be written at target, or empty when target is missing
// or an ordinary file (not followed when it is a link).
QString TargetNotAFile(const QString& target);
