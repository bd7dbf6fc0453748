#include "DatabaseError.h"

#include <QSqlDriver>
#include <QSqlQuery>

namespace {

enum class Kind { Busy, Full, ReadOnly, NotADatabase, CannotOpen, Constraint, MissingTable, Other };

// SQLite reports its (extended) result code as a number; PostgreSQL reports a
// five-character SQLSTATE.
Kind kindOf(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code.size() == 5 && !code.startsWith(QLatin1Char('-'))) {
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01") ||
            code == QLatin1String("40001"))
            return Kind::Busy;
        if (code == QLatin1String("53100"))
            return Kind::Full;
        if (code == QLatin1String("25006"))
            return Kind::ReadOnly;
        if (code.startsWith(QLatin1String("23")))
            return Kind::Constraint;
        if (code == QLatin1String("42P01") || code == QLatin1String("42703"))
            return Kind::MissingTable;
        if (code.startsWith(QLatin1String("08")))
            return Kind::CannotOpen;
        return Kind::Other;
    }
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;
    if (ok) {
        switch (primary) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Kind::Busy;
        case 13: // SQLITE_FULL
            return Kind::Full;
        case 8: // SQLITE_READONLY
            return Kind::ReadOnly;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return Kind::NotADatabase;
        case 10: // SQLITE_IOERR
        case 14: // SQLITE_CANTOPEN
            return Kind::CannotOpen;
        case 19: // SQLITE_CONSTRAINT
            return Kind::Constraint;
        default:
            break;
        }
    }
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("no such table")) ||
        text.contains(QLatin1String("no such column")))
        return Kind::MissingTable;
    if (text.contains(QLatin1String("database is locked")))
        return Kind::Busy;
    return Kind::Other;
}

} // namespace

bool IsLockError(const QSqlError& error) {
    return kindOf(error) == Kind::Busy;
}

bool IsMissingTableError(const QSqlError& error) {
    return kindOf(error) == Kind::MissingTable;
}

QString DatabaseErrorText(const QSqlError& error) {
    QString sentence;
    switch (kindOf(error)) {
    case Kind::Busy:
        sentence = QStringLiteral("Database sedang dipakai (terkunci) oleh program atau "
                                  "stasiun lain. Tunggu sebentar lalu coba lagi.");
        break;
    case Kind::Full:
        sentence =
            QStringLiteral("Disk tempat database penuh. Kosongkan ruang disk lalu coba lagi.");
        break;
    case Kind::ReadOnly:
        sentence = QStringLiteral("Database tidak dapat ditulis. Periksa hak tulis berkas "
                                  "database dan foldernya.");
        break;
    case Kind::NotADatabase:
        sentence = QStringLiteral("Berkas database rusak atau bukan database Brevan. Pulihkan "
                                  "database dari cadangan.");
        break;
    case Kind::CannotOpen:
        sentence = QStringLiteral("Database tidak dapat dibuka atau dibaca. Periksa apakah "
                                  "berkas database (atau server database) ada dan dapat diakses.");
        break;
    case Kind::Constraint:
        sentence = QStringLiteral("Database menolak data ini karena melanggar aturan tabel "
                                  "(misalnya nomor tiket yang sudah ada).");
        break;
    case Kind::MissingTable:
        sentence = QStringLiteral("Database tidak memiliki tabel atau kolom yang diperlukan. "
                                  "Pakai database Brevan yang lengkap.");
        break;
    case Kind::Other:
        sentence = QStringLiteral("Perintah database gagal.");
        break;
    }
    QString detail = error.databaseText().trimmed();
    if (detail.isEmpty())
        detail = error.driverText().trimmed();
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (Rincian: %1)").arg(detail);
    return sentence;
}

WriteTransaction::WriteTransaction(QSqlDatabase db) : m_db(std::move(db)) {
    const bool sqlite = m_db.driverName() == QLatin1String("QSQLITE");
    m_active = run(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

WriteTransaction::~WriteTransaction() {
    rollback();
}

bool WriteTransaction::run(const QString& statement) {
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    m_error = query.lastError();
    return false;
}

bool WriteTransaction::commit() {
    if (!m_active)
        return false;
    if (!run(QStringLiteral("COMMIT"))) {
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void WriteTransaction::rollback() {
    if (!m_active)
        return;
    m_active = false;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}
