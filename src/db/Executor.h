#pragma once

#include "core/Result.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where an answer arrives: filled in when the statement ran, at the latest at
// the executor's next sync point.
struct AnswerSlot {
    StatementAnswer answer;
    std::optional<Error> failure; // an error already in the program's words
    bool answered = false;
};

// The answer to a statement handed to an executor, read after the sync point
// that follows it.
template <typename T> class Pending {
public:
    Pending() = default;
    Pending(std::shared_ptr<const AnswerSlot> slot,
            std::function<Result<T>(const StatementAnswer&)> read, QSqlDatabase db)
        : m_slot(std::move(slot)), m_read(std::move(read)), m_db(std::move(db)) {}

    // False for a statement that was never handed over.
    bool isValid() const { return m_slot != nullptr; }
    bool ok() const {
        return m_slot && m_slot->answered && m_slot->answer.ok() && !m_slot->failure;
    }
    const StatementAnswer& answer() const { return m_slot->answer; }
    // The value its reader made of the answer, or the error in the program's words.
    Result<T> result() const {
        if (!m_slot || !m_slot->answered)
            return Failure(QStringLiteral("Perintah database belum dijalankan."));
        if (m_slot->failure)
            return m_slot->failure->prefixed(m_prefix);
        if (!m_slot->answer.ok())
            return DatabaseFailure(m_slot->answer.error, m_db).prefixed(m_prefix);
        return m_read(m_slot->answer);
    }
    // The same answer, its error told after that sentence (what could not be done).
    Pending prefixed(const QString& sentence) const {
        Pending pending = *this;
        pending.m_prefix = sentence + m_prefix;
        return pending;
    }

private:
    std::shared_ptr<const AnswerSlot> m_slot;
    std::function<Result<T>(const StatementAnswer&)> m_read;
    QSqlDatabase m_db;
    QString m_prefix;
};

// Runs statements on one connection, and the write transaction they belong
// to. Answers are read after sync(); until then a direct executor may have
// run a statement already and a pipelined one not. Either way, once one
// statement fails the ones handed over after it up to the next sync point
// are not run and answer with its error, so code written for one runs the
// same on the other.
class Executor {
public:
    explicit Executor(QSqlDatabase db) : m_db(std::move(db)) {}
    virtual ~Executor() = default;
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    const QSqlDatabase& database() const { return m_db; }
    bool isServer() const;
    // True when answers arrive only at the sync point (a round trip each),
    // false when each statement runs as it is handed over.
    virtual bool answersLater() const = 0;

    template <typename T> Pending<T> add(const Statement<T>& statement) {
        return Pending<T>(queue(statement.text, statement.values), statement.read, m_db);
    }

    // Every answer handed over so far is in. An error means the connection
    // itself failed (the server was lost): whether any statement ran is not
    // known.
    virtual Result<> sync() = 0;

    // The write transaction (see WriteTransaction): begin, then before a
    // statement that may wait for another connection's lock its share of the
    // wait, then commit; a transaction left open is rolled back when the
    // executor goes. whileWaiting runs between short tries while another
    // connection holds a SQLite file's write lock.
    virtual Pending<Done> begin(const std::function<void()>& whileWaiting = {}) = 0;
    virtual Pending<Done> waitBudget() = 0;
    virtual Pending<Done> commit() = 0;
    // Rolls back at once (no sync needed).
    virtual void rollback() = 0;

protected:
    virtual std::shared_ptr<const AnswerSlot> queue(const QString& text,
                                                    const QVariantList& values) = 0;
    QSqlDatabase m_db;
};

// Runs each statement as it is handed over, prepared once on a kept
// connection (see PreparedQuery). Without begin() it works inside whatever
// transaction the caller holds.
class DirectExecutor : public Executor {
public:
    explicit DirectExecutor(QSqlDatabase db);
    ~DirectExecutor() override;

    bool answersLater() const override { return false; }
    Result<> sync() override;
    Pending<Done> begin(const std::function<void()>& whileWaiting = {}) override;
    Pending<Done> waitBudget() override;
    Pending<Done> commit() override;
    void rollback() override;

protected:
    std::shared_ptr<const AnswerSlot> queue(const QString& text,
                                            const QVariantList& values) override;

private:
    std::shared_ptr<AnswerSlot> notRun();
    std::shared_ptr<AnswerSlot> answered(const Result<>& result);
    std::unique_ptr<WriteTransaction> m_transaction;
    std::optional<AnswerSlot> m_failed; // the first failure since the last sync point
};

class ServerPipeline;

// Sends the statements handed over between two sync points to a PostgreSQL
// server in one go (ServerPipeline): a sync point is one round trip.
class PipelinedExecutor : public Executor {
public:
    explicit PipelinedExecutor(QSqlDatabase db);
    ~PipelinedExecutor() override;

    // False when the connection is not a server session a pipeline can use
    // (see ServerPipeline::isUsable).
    bool isUsable() const;

    bool answersLater() const override { return true; }
    Result<> sync() override;
    Pending<Done> begin(const std::function<void()>& whileWaiting = {}) override;
    Pending<Done> waitBudget() override;
    Pending<Done> commit() override;
    void rollback() override;

protected:
    std::shared_ptr<const AnswerSlot> queue(const QString& text,
                                            const QVariantList& values) override;

private:
    std::unique_ptr<ServerPipeline> m_pipeline;
    std::vector<std::shared_ptr<AnswerSlot>> m_waiting; // in the order queued
    std::shared_ptr<AnswerSlot> m_commit;               // a COMMIT in the run being queued
    int m_budgetMs = 0;
    bool m_open = false; // a transaction begun and not yet ended
};
