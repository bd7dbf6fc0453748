#pragma once

#include "core/Result.h"
#include "db/LedgerContext.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

// A database failure told in the program's language: what went wrong and what
// the operator can do, with the engine's own words as the detail. Given the
// connection, a SQLite file's own state sharpens it: a disk without room is
// told as full whatever the engine called it, and a refused write names the
// file or folder that cannot be written.
Error DatabaseFailure(const QSqlError& error, const QSqlDatabase& db = QSqlDatabase());

// The same as one text: the operator's words followed by the engine's.
QString DatabaseErrorText(const QSqlError& error);

// The SQLite file a connection works on; empty for a server.
QString SqliteFileOf(const QSqlDatabase& db);

// What keeps a SQLite database from being written: "berkas <path>" or
// "folder <path>" for the first of the database's folder, the file, its -wal
// and its -shm file that this user may not write; empty when each may be.
QString ReadOnlyPlace(const QString& databasePath);

// True when the disk holding that file has too little room left for a save.
bool DiskNearlyFull(const QString& databasePath);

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

// True when a row broke a rule of its table (a ticket number already stored).
bool IsConstraintError(const QSqlError& error);

// Tells the end of a write transaction on the connection to the hook of the
// station it belongs to (see LedgerContext).
void TransactionEnded(const QSqlDatabase& db, bool committed);

// A write transaction on one connection. On SQLite it takes the write lock at
// once (BEGIN IMMEDIATE), so whatever it reads stays current until it ends and
// nothing after BEGIN waits for another writer; elsewhere a plain BEGIN, and
// each statement that may wait for a row or table lock is given what is left
// of the connection's wait for locks (waitBudget), so the whole transaction waits at most that
// long. Rolled back when it goes out of scope uncommitted.
class WriteTransaction {
public:
    // whileWaiting, when given, runs between short tries while another
    // connection holds a SQLite file's write lock (so a window can keep
    // painting); without it BEGIN waits the busy timeout in one go.
    explicit WriteTransaction(QSqlDatabase db, const std::function<void()>& whileWaiting = {});
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();

    bool isActive() const { return m_active; }
    // The failure of begin or commit.
    QSqlError error() const { return m_error; }
    Error failure() const { return DatabaseFailure(m_error, m_db); }
    bool commit();
    void rollback();
    // Before a statement that may wait for a lock on a server: lets it wait
    // only for what is left of the transaction's time. A lock error when no
    // time is left. Nothing to do on SQLite.
    Result<> waitBudget();

private:
    bool run(const QString& statement);
    QSqlDatabase m_db;
    bool m_active = false;
    bool m_server = false;
    QSqlError m_error;
    // The lock wait in force on the server: the connection's own until a
    // statement of the transaction shortens it.
    qint64 m_budgetSet = 0;
    QDeadlineTimer m_deadline;
    static constexpr qint64 BudgetSlackMs = 100;
};
