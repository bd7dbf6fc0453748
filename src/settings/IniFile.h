#pragma once

#include "core/Result.h"
#include "settings/TextEncoding.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One key of an INI-style settings file.
//
// Reader and writer see the file alike: lines end in LF or CR LF; a line whose
// first character after blanks is "[" is a section header, named by the text
// up to "]" (without regard to case and blanks; anything after "]" is a
// comment); a key line is a key, "=" and its value. Only the first section of
// a name counts, and within it the first line of a key. A UTF-8 byte-order
// mark at the start is kept and otherwise ignored. A file that is valid UTF-8
// is read and written as UTF-8, any other file as Windows-1252.

// Returns the value of the key in the section, or "Error" when the file, the
// section or the key is missing. Section and key names match without regard
// to case; blanks around names and values are dropped, and a value in matching
// quotes loses them. At most 254 characters of value are returned.
QString ReadINI(const QString& section, const QString& key, const QString& file);

// What a key holds: its value, at most 254 characters of it, and whether the
// file's value was longer.
struct IniValue {
    QString value;
    bool cut = false;
};
// ReadINI for program code that must tell a missing key from a value: a
// Missing error when the file, the section or the key is missing, a Failed
// one when the file is there but cannot be read.
Result<IniValue> ReadINIValue(const QString& section, const QString& key, const QString& file);
// The same on a file's bytes.
Result<IniValue> ReadINIText(const QByteArray& fileText, const QString& section,
                             const QString& key);
// The text ReadINI gives for a read: the value, or "Error" when it failed.
QString IniText(const Result<IniValue>& read);

// Writes key=value into the section of the file, replacing the key's line when
// the section has it and adding the key, the section or the file when missing.
// The file is rewritten whole: through a temporary file and a rename where the
// folder allows it, in place where only the file itself is writable. Fails
// (the error's text is the reason) when the file cannot be read or written,
// and with an Invalid error when the file's encoding cannot hold a character
// of the key or the value.
Result<> WriteINI(const QString& section, const QString& key, const QString& value,
                  const QString& file);

// Writes several keys into the section, in the order given, with the same
// result as that many WriteINI calls, but rewrites the file only once: after a
// crash it holds either all of the new values or none of them.
Result<> WriteINIKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                      const QString& file);

// The rewrite of WriteINI on the file's bytes (key and value already in the
// file's encoding), without touching the disk.
QByteArray WriteINIText(const QByteArray& fileText, const QByteArray& section,
                        const QByteArray& key, const QByteArray& value);

// The encoding in which WriteINI writes into the file: that of its present
// bytes, UTF-8 for a file that is missing or cannot be read.
TextEncoding IniFileEncoding(const QString& file);

// The keys whose value, read back from the file, is not the text given.
QStringList UnlandedKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                         const QString& file);
