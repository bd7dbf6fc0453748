/*
 * Reads up to maxBytes of a secret file, refusing it unread when the group or others may read it
 * and keeping the reason an open failed.
 */
#include "db/SecretFile.h"

#include <QFile>

SecretFileRead ReadOwnerOnlyFile(const QString& path, qint64 maxBytes) {
    SecretFileRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    const auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & othersMayRead) {
        read.state = SecretFileRead::State::OthersMayRead;
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.state = SecretFileRead::State::Unreadable;
        read.why = file.errorString();
        return read;
    }
    read.state = SecretFileRead::State::Read;
    // A longer file is cut short; bytes holds only its start.
    read.bytes = file.read(maxBytes);
    return read;
}
