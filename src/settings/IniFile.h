#pragma once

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

// What ReadINI finds, told in full: whether the key is there at all, and
// whether its value was longer than the 254 characters returned.
struct IniValue {
    bool found = false;
    bool cut = false;
    QString value; // "Error" when not found
};
IniValue ReadINIValue(const QString& section, const QString& key, const QString& file);
// The same on a file's bytes.
IniValue ReadINIText(const QByteArray& fileText, const QString& section, const QString& key);

// Writes key=value into the section of the file, replacing the key's line when
// the section has it and adding the key, the section or the file when missing.
// The file is rewritten whole: through a temporary file and a rename where the
// folder allows it, in place where only the file itself is writable. Returns
// false (and the reason in *error) when the file cannot be read or written, or
// when the file's encoding cannot hold a character of the key or the value.
bool WriteINI(const QString& section, const QString& key, const QString& value, const QString& file,
              QString* error = nullptr);

// Writes several keys into the section, in the order given, with the same
// result as that many WriteINI calls, but rewrites the file only once: after a
// crash it holds either all of the new values or none of them.
bool WriteINIKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                  const QString& file, QString* error = nullptr);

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
