#pragma once

#include <QHash>
#include <QString>

// The optional [Database] section of Setting.dat, which points a station at a
// database server (its keys are read by the store; the defaults never write
// the section).
inline const QString DatabaseSectionTitle = QStringLiteral("Database");

// The keys the program reads from it. Password is only read to warn that it
// is ignored.
inline const char* const DatabaseSectionKeys[] = {"Driver",        "Host",          "Port",
                                                  "Name",          "User",          "SslMode",
                                                  "LedgerKeyFile", "LedgerWitness", "Password"};

// The section's keys as found in the file, read once (a key that is missing
// is absent, never a stand-in text).
class DatabaseSection {
public:
    static DatabaseSection read(const QString& settingsFile);
    // The key's value; an empty text when the key is missing.
    QString value(const QString& key) const { return m_values.value(key); }
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QHash<QString, QString> m_values;
};
