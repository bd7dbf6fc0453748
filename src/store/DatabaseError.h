#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// A database failure told in the program's language: what went wrong and what
// the operator can do, followed by the engine's own words.
QString DatabaseErrorText(const QSqlError& error);

// True when a statement named a table or field the database does not have.
bool IsMissingTableError(const QSqlError& error);

// True when the connection to a database server broke off (the server
// stopped, or the network failed) while the statement ran.
bool IsConnectionLostError(const QSqlError& error);

// True for a failure caused by another connection holding the database (a
// lock or a busy timeout).
bool IsLockError(const QSqlError& error);

// True when the database refused a write because it can only be read (a
// write-protected file or folder, a read-only server session).
bool IsReadOnlyError(const QSqlError& error);

// A write transaction on one connection. On SQLite it takes the write lock at
// once (BEGIN IMMEDIATE), so whatever it reads stays current until it ends;
// elsewhere a plain BEGIN. Rolled back when it goes out of scope uncommitted.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();

    bool isActive() const { return m_active; }
    // The failure of begin or commit.
    QSqlError error() const { return m_error; }
    bool commit();
    void rollback();

private:
    bool run(const QString& statement);
    QSqlDatabase m_db;
    bool m_active = false;
    QSqlError m_error;
};
