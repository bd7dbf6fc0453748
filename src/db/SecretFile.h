#pragma once

#include <QByteArray>
#include <QString>

// A file that holds a secret (the database password, the ledger key) is only
// used when no one but its owner may read it.
struct SecretFileRead {
    enum class State {
        Missing,       // no such file
        OthersMayRead, // the group or others may read it: not read
        Unreadable,    // it could not be opened; why says so
        Read,          // bytes holds its start
    };
    State state = State::Missing;
    QByteArray bytes;
    QString why;
};

// Reads at most maxBytes of the file at path when only its owner may read it.
SecretFileRead ReadOwnerOnlyFile(const QString& path, qint64 maxBytes = 64 * 1024);
