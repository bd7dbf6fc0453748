#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

// The libpq session under an open connection of Qt's PostgreSQL driver; null
// for any other connection. (The driver's handle names the type by its
// struct, "pg_conn*", on some builds and "PGconn*" on others.)
inline PGconn* ServerSessionOf(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The statements a pipeline prepared on a session, by number, kept per libpq
// session and server process (a later session may reuse the memory of an
// earlier one, hardly its process as well). Forgotten when the connection
// is closed.
bool IsPreparedOn(PGconn* connection, int number);
void SetPreparedOn(PGconn* connection, int number, bool prepared);
void ForgetPreparedOn(PGconn* connection);
