#pragma once

#include "core/Result.h"
#include "db/Statement.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <vector>

// Statements sent to a PostgreSQL server in one go and answered in one go:
// a run of statements that do not need each other's answers costs one round
// trip instead of one each. The server still runs them one after the other,
// each seeing what the ones before it did (and, outside a transaction's
// snapshot rules, what others committed meanwhile). Once one fails, the
// statements after it in the same run are not run and answer with its error.
//
// It speaks on the connection's own session, beside Qt's driver, so it is
// used between the driver's statements, never while one of them is open.
class ServerPipeline {
public:
    // What one statement answered: its rows as text (a NULL as a null
    // QVariant), the rows it changed, or its error.
    using Answer = StatementAnswer;

    explicit ServerPipeline(const QSqlDatabase& db);

    // False when the connection is not a PostgreSQL session this can speak
    // on: another engine's, a lost one, or one not idle (a statement of the
    // driver still open, or a transaction begun by someone else).
    bool isUsable() const { return m_connection != nullptr; }

    // Queues a statement with its values ($1, $2, ... in the text); returns
    // its place among the answers of the next run.
    int add(const QString& sql, const QVariantList& values = {});

    // Queues what lets the statements after it wait for another session's
    // lock: what is left of budgetMs since the transaction began (at least a
    // millisecond, and never longer than the wait already in force), so the
    // transaction as a whole waits at most that long.
    int addLockBudget(int budgetMs);

    // Drops what is queued and not yet sent.
    void discard() { m_queued.clear(); }

    // Sends the queued statements and waits for every answer. An error here
    // means the session itself failed (the server was lost): whether any of
    // them ran is not known.
    Result<std::vector<Answer>> run();

private:
    Error endSession(const QSqlError& error);
    struct Statement {
        int number = 0; // its prepared name's
        QByteArray sql;
        QList<QByteArray> values;
        QList<bool> isNull;
    };
    QSqlDatabase m_db;
    void* m_connection = nullptr; // the session's PGconn
    std::vector<Statement> m_queued;
};
