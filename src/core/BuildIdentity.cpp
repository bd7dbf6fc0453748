#include "core/BuildIdentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>

QString ProgramVersion() {
    return QStringLiteral(BREVAN_VERSION);
}

QString ExecutableSha256() {
    static QMutex mutex;
    static QString hash;
    static bool read = false;
    QMutexLocker lock(&mutex);
    if (!read && QCoreApplication::instance()) {
        read = true;
        QFile file(QCoreApplication::applicationFilePath());
        QCryptographicHash sha(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && sha.addData(&file))
            hash = QString::fromLatin1(sha.result().toHex());
    }
    return hash;
}

QString BuildText() {
    const QString hash = ExecutableSha256();
    return hash.isEmpty() ? ProgramVersion()
                          : QStringLiteral("%1 (%2)").arg(ProgramVersion(), hash.left(8));
}
