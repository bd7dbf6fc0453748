/*
 * Works out where a station's ledger key, head and witness copy live, from setting values fetched
 * through the reader. The head file follows the key file except on a server, where each station
 * keeps its own in the program folder.
 */
#include "ledger/LedgerFiles.h"

#include "ledger/Ledger.h"
#include "ledger/LedgerHead.h"

#include <QDir>
#include <QFileInfo>

QString StationLedgerKeyFile(const QString& programFolder, const QString& databasePath,
                             const DatabaseSettingReader& read) {
    const QString named = read(QStringLiteral("LedgerKeyFile")).trimmed();
    // A relative name is joined to the program folder, so "keys/ledger.key" under /opt/b becomes
    // /opt/b/keys/ledger.key, while an absolute name stands as given.
    if (!named.isEmpty())
        return QDir(programFolder).absoluteFilePath(named);
    if (ReadDatabaseSettings(read).kind == DatabaseSettings::Kind::Server)
        return QDir(programFolder).filePath(LedgerKeyFileName);
    return QFileInfo(databasePath).dir().filePath(LedgerKeyFileName);
}

QString StationLedgerHeadFile(const QString& programFolder, const QString& databasePath,
                              const DatabaseSettingReader& read) {
    // Each station of a server keeps its own: what it wrote and saw.
    if (ReadDatabaseSettings(read).kind == DatabaseSettings::Kind::Server)
        return QDir(programFolder).filePath(LedgerHeadFileName);
    // Taking the key's folder means a LedgerKeyFile set elsewhere moves the head there too.
    return QFileInfo(StationLedgerKeyFile(programFolder, databasePath, read))
        .dir()
        .filePath(LedgerHeadFileName);
}

QString StationLedgerWitnessFolder(const QString& programFolder,
                                   const DatabaseSettingReader& read) {
    const QString named = read(QStringLiteral("LedgerWitness")).trimmed();
    // Empty tells callers that no witness copy is kept.
    return named.isEmpty() ? QString() : QDir(programFolder).absoluteFilePath(named);
}
