#pragma once

#include "core/Result.h"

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

    // Each step's error text is the reason alone, in the program's language
    // (the caller names the file).
    // Checks the target and makes the temporary file.
    Result<> open();
    // Appends bytes; an error when not all of them were written.
    Result<> write(const QByteArray& bytes);
    // Syncs, closes and renames the temporary file into place.
    Result<> commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // The temporary file, for a writer that writes it by name itself (the
    // database engine, the workbook writer); it exists from open() on.
    QString temporaryPath() const { return m_temporary; }
    QString target() const { return m_target; }

private:
    Error fail(const QString& reason);
    QString m_target;
    QString m_temporary;
    Access m_access;
    int m_fd = -1;
};

// Done when target is missing or an ordinary file (not followed when it is a
// link); otherwise an error saying what it is and that it is not overwritten.
Result<> CheckTargetIsAFile(const QString& target);
