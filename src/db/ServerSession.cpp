/*
 * Keeps, under one mutex, which numbered statements have been prepared on each libpq session,
 * keyed by the connection pointer together with its server process ID.
 */
#include "db/ServerSession.h"

#include <QMutex>
#include <QSet>

#include <map>
#include <utility>

namespace {

using SessionKey = std::pair<const void*, int>;
QMutex g_mutex;
std::map<SessionKey, QSet<int>> g_prepared;

SessionKey keyOf(PGconn* connection) {
    // A session reopened at the same address usually has a different process ID, so it starts with
    // no recorded names.
    return {connection, PQbackendPID(connection)};
}

} // namespace

bool IsPreparedOn(PGconn* connection, int number) {
    QMutexLocker lock(&g_mutex);
    const auto session = g_prepared.find(keyOf(connection));
    return session != g_prepared.end() && session->second.contains(number);
}

void SetPreparedOn(PGconn* connection, int number, bool prepared) {
    QMutexLocker lock(&g_mutex);
    if (prepared)
        g_prepared[keyOf(connection)].insert(number);
    else if (const auto session = g_prepared.find(keyOf(connection)); session != g_prepared.end())
        session->second.remove(number);
}

void ForgetPreparedOn(PGconn* connection) {
    if (!connection)
        return;
    QMutexLocker lock(&g_mutex);
    g_prepared.erase(keyOf(connection));
}
