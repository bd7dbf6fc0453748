#pragma once

#include <QList>
#include <QPair>
#include <QString>

// One key of an INI-style settings file.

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

// Writes key=value into the section of the file, replacing the key's value when
// the section has it and adding the key, the section or the file when missing.
// The file is rewritten whole and replaced atomically. Returns false (and the
// reason in *error) when the file cannot be read or written.
bool WriteINI(const QString& section, const QString& key, const QString& value, const QString& file,
              QString* error = nullptr);

// Writes several keys into the section, in the order given, with the same
// result as that many WriteINI calls, but replaces the file only once: after a
// crash it holds either all of the new values or none of them.
bool WriteINIKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                  const QString& file, QString* error = nullptr);

// The rewrite of WriteINI on the file's bytes, without touching the disk.
QByteArray WriteINIText(const QByteArray& fileText, const QByteArray& section,
                        const QByteArray& key, const QByteArray& value);
