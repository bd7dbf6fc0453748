/*
 * Turns the station's [Database] keys, read one by one through the given reader and trimmed, into
 * a DatabaseSettings of kind File, Server or Invalid. The checks run in a fixed order. A section
 * with no driver and no server key, or one naming SQLite, gives File. Otherwise the driver must be
 * the server one, Host, Name and User must be set, and Port and SslMode must be valid. The first
 * check that fails returns Invalid with its text. The warning about a Password key travels as the
 * problem of File and Server results, but an Invalid result carries only its own fault.
 */
#include "db/DatabaseSettings.h"

#include <QStringList>

namespace {

// Compared against the lowercased SslMode, and joined in this order into the message that lists
// the accepted values.
const QStringList SslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                              QStringLiteral("prefer"),    QStringLiteral("require"),
                              QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// Wraps one specific fault in the common sentence given for an unusable section, so every Invalid
// result reads the same way around its detail.
QString invalidSection(const QString& what) {
    return QStringLiteral("Bagian [Database] di Setting.dat tidak dapat dipakai: %1 Perbaiki "
                          "bagian itu (atau hapus seluruhnya agar berkas database di folder "
                          "program dipakai), lalu mulai ulang program. Sampai saat itu transaksi "
                          "tidak dapat disimpan.")
        .arg(what);
}

} // namespace

DatabaseSettings ReadDatabaseSettings(const DatabaseSettingReader& read) {
    DatabaseSettings settings;
    auto value = [&read](const char* key) { return read(QLatin1String(key)).trimmed(); };
    const QString driver = value("Driver");
    const QString host = value("Host");
    const QString port = value("Port");
    const QString name = value("Name");
    const QString user = value("User");
    const QString sslMode = value("SslMode");
    // The password is only ever taken from the owner-only file; one written
    // here is ignored and never repeated.
    const QString passwordWarning =
        read(QStringLiteral("Password")).trimmed().isEmpty()
            ? QString()
            : QStringLiteral("Setting.dat berisi kunci Password di bagian [Database]; kata sandi "
                             "tidak dibaca dari Setting.dat. Pindahkan kata sandi ke berkas "
                             "dbpassword di folder program (hanya boleh dibaca pemiliknya) atau "
                             "ke berkas kata sandi PostgreSQL (~/.pgpass), lalu hapus kunci itu.");
    // Any server key without a Driver makes the section Invalid instead of falling back to the
    // file. For example, Host=db1 alone stops at the missing-Driver check.
    const bool anyServerKey = !host.isEmpty() || !port.isEmpty() || !name.isEmpty() ||
                              !user.isEmpty() || !sslMode.isEmpty();

    if (driver.isEmpty() && !anyServerKey) {
        settings.problem = passwordWarning;
        return settings;
    }
    // Both driver names are matched case-insensitively, and any server keys beside them are
    // ignored.
    if (driver.compare(SqliteDriverName, Qt::CaseInsensitive) == 0 ||
        driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        settings.problem = passwordWarning;
        return settings;
    }
    // Set before the checks so every early return below is Invalid; those returns drop
    // passwordWarning.
    settings.kind = DatabaseSettings::Kind::Invalid;
    if (driver.isEmpty()) {
        settings.problem = invalidSection(
            QStringLiteral("kunci Driver tidak ada. Tulis Driver=QPSQL untuk server PostgreSQL."));
        return settings;
    }
    if (driver.compare(ServerDriverName, Qt::CaseInsensitive) != 0 &&
        driver.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0) {
        settings.problem = invalidSection(
            QStringLiteral("Driver=%1 tidak dikenal; yang dikenal QPSQL (server PostgreSQL) dan "
                           "QSQLITE (berkas database di folder program).")
                .arg(driver));
        return settings;
    }
    // The blank keys are gathered so that one message names them all; with Host and User blank,
    // the message names "Host, User".
    QStringList missing;
    if (host.isEmpty())
        missing << QStringLiteral("Host");
    if (name.isEmpty())
        missing << QStringLiteral("Name");
    if (user.isEmpty())
        missing << QStringLiteral("User");
    if (!missing.isEmpty()) {
        settings.problem = invalidSection(QStringLiteral("kunci %1 kosong atau tidak ada.")
                                              .arg(missing.join(QStringLiteral(", "))));
        return settings;
    }
    // An empty Port falls back to DefaultServerPort. "5432x" fails toInt, while "70000" parses but
    // fails the range.
    int portNumber = DefaultServerPort;
    if (!port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535) {
            settings.problem = invalidSection(
                QStringLiteral("Port=%1 bukan nomor port (1 sampai 65535).").arg(port));
            return settings;
        }
    }
    // Matched in lowercase, so SslMode=Require is accepted and stored as "require".
    if (!sslMode.isEmpty() && !SslModes.contains(sslMode.toLower())) {
        settings.problem = invalidSection(QStringLiteral("SslMode=%1 tidak dikenal; pakai salah "
                                                         "satu dari: %2.")
                                              .arg(sslMode, SslModes.join(QStringLiteral(", "))));
        return settings;
    }
    settings.kind = DatabaseSettings::Kind::Server;
    settings.server.name = DataSourceName;
    settings.server.driver = ServerDriverName;
    settings.server.host = host;
    settings.server.port = portNumber;
    settings.server.database = name;
    settings.server.user = user;
    settings.server.sslMode = sslMode.toLower();
    settings.problem = passwordWarning;
    return settings;
}
