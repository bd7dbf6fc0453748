/*
 * Runs statements through one of two executors that share the same failure rule. DirectExecutor
 * executes each statement at once through PreparedQuery and hands back a slot that is already
 * answered. PipelinedExecutor queues statements in a ServerPipeline and fills their slots only in
 * sync(). In both, the first failure makes later statements up to the sync point answer with that
 * failure. DirectExecutor owns a WriteTransaction for the write transaction. PipelinedExecutor
 * tracks m_open and reports each transaction's end through TransactionEnded.
 */
#include "db/Executor.h"

#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/ServerPipeline.h"

#include <QSqlRecord>

bool Executor::isServer() const {
    return m_db.driverName() == ServerDriverName;
}

// --- Direct ----------------------------------------------------------------

DirectExecutor::DirectExecutor(QSqlDatabase db) : Executor(std::move(db)) {}

DirectExecutor::~DirectExecutor() = default;

// Only called while m_failed is set: each later statement gets its own copy of that first failure
// and is never executed.
std::shared_ptr<AnswerSlot> DirectExecutor::notRun() {
    auto slot = std::make_shared<AnswerSlot>(*m_failed);
    slot->answered = true;
    return slot;
}

// Turns the outcome of begin, waitBudget or commit into a slot, recording a failure so that
// statements after a failed begin are not run.
std::shared_ptr<AnswerSlot> DirectExecutor::answered(const Result<>& result) {
    if (m_failed)
        return notRun();
    auto slot = std::make_shared<AnswerSlot>();
    slot->answered = true;
    if (!result) {
        slot->failure = result.error();
        m_failed = *slot;
    }
    return slot;
}

std::shared_ptr<const AnswerSlot> DirectExecutor::queue(const QString& text,
                                                        const QVariantList& values) {
    if (m_failed)
        return notRun();
    auto slot = std::make_shared<AnswerSlot>();
    slot->answered = true;
    PreparedQuery query(m_db, text);
    if (!query.exec(values)) {
        slot->answer.error = query->lastError();
        m_failed = *slot;
        return slot;
    }
    // A statement without a result set, such as an INSERT, reports zero columns and skips
    // fetching; a two-column SELECT yields rows of two values.
    const int columns = query->record().count();
    if (columns > 0) {
        while (query->next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << query->value(i);
            slot->answer.rows.push_back(std::move(row));
        }
        // An error raised while fetching rows counts as a failure of the statement, just as a
        // failed exec does.
        if (query->lastError().isValid()) {
            slot->answer.error = query->lastError();
            m_failed = *slot;
            return slot;
        }
    }
    slot->answer.changed = query->numRowsAffected();
    return slot;
}

// Every statement has already run, so reaching the sync point only clears the failure and lets
// later statements run again.
Result<> DirectExecutor::sync() {
    m_failed.reset();
    return {};
}

Pending<Done> DirectExecutor::begin(const std::function<void()>& whileWaiting) {
    m_transaction.reset(); // an earlier one ends before the next begins
    m_transaction = std::make_unique<WriteTransaction>(m_db, whileWaiting);
    return Pending<Done>(
        answered(m_transaction->isActive() ? Result<>() : Result<>(m_transaction->failure())),
        Command(QString()).read, m_db);
}

Pending<Done> DirectExecutor::waitBudget() {
    return Pending<Done>(
        answered(m_transaction && !m_failed ? m_transaction->waitBudget() : Result<>()),
        Command(QString()).read, m_db);
}

// After an earlier failure nothing is committed; the transaction stays open until rollback or
// destruction.
Pending<Done> DirectExecutor::commit() {
    if (m_failed)
        return Pending<Done>(notRun(), Command(QString()).read, m_db);
    if (!m_transaction || !m_transaction->isActive())
        return Pending<Done>(
            answered(Failure(QStringLiteral("Tidak ada transaksi untuk disimpan."))),
            Command(QString()).read, m_db);
    const bool committed = m_transaction->commit();
    return Pending<Done>(answered(committed ? Result<>() : Result<>(m_transaction->failure())),
                         Command(QString()).read, m_db);
}

void DirectExecutor::rollback() {
    if (m_transaction)
        m_transaction->rollback();
    m_failed.reset();
}

// --- Pipelined ---------------------------------------------------------------

PipelinedExecutor::PipelinedExecutor(QSqlDatabase db)
    : Executor(std::move(db)), m_pipeline(std::make_unique<ServerPipeline>(m_db)),
      m_budgetMs(BusyTimeoutOf(m_db)) {}

// A transaction still open when the executor goes is rolled back and reported as ended.
PipelinedExecutor::~PipelinedExecutor() {
    rollback();
}

bool PipelinedExecutor::isUsable() const {
    return m_pipeline->isUsable();
}

// The slot stays unanswered until sync() runs the pipeline.
std::shared_ptr<const AnswerSlot> PipelinedExecutor::queue(const QString& text,
                                                           const QVariantList& values) {
    m_pipeline->add(text, values);
    auto slot = std::make_shared<AnswerSlot>();
    m_waiting.push_back(slot);
    return slot;
}

// Both lists are emptied before running, so the next round starts fresh whether or not the run
// succeeds.
Result<> PipelinedExecutor::sync() {
    std::vector<std::shared_ptr<AnswerSlot>> waiting;
    waiting.swap(m_waiting);
    std::shared_ptr<AnswerSlot> commit;
    commit.swap(m_commit);
    // Nothing queued means no round trip at all.
    if (waiting.empty())
        return {};
    const Result<std::vector<ServerPipeline::Answer>> answers = m_pipeline->run();
    if (!answers) {
        // The session is gone and took any transaction with it.
        for (const std::shared_ptr<AnswerSlot>& slot : waiting) {
            slot->failure = answers.error();
            slot->answered = true;
        }
        if (m_open) {
            m_open = false;
            TransactionEnded(m_db, false);
        }
        return answers.error();
    }
    for (std::size_t i = 0; i < waiting.size() && i < answers->size(); ++i) {
        waiting[i]->answer = (*answers)[i];
        waiting[i]->answered = true;
    }
    // Only a COMMIT that the server accepted counts as committed.
    if (commit && commit->answer.ok() && m_open) {
        m_open = false;
        TransactionEnded(m_db, true);
    }
    return {};
}

Pending<Done> PipelinedExecutor::begin(const std::function<void()>&) {
    // Nothing of an earlier transaction on this connection waits for a head.
    TransactionEnded(m_db, false);
    // Set before BEGIN is sent, so a session lost at the next sync still reports the transaction's
    // end.
    m_open = true;
    return add(Command(QStringLiteral("BEGIN")));
}

// The budget entry takes its own slot, which keeps m_waiting one-to-one with the pipeline's
// answers; the budget is the connection's busy timeout, read once in the constructor.
Pending<Done> PipelinedExecutor::waitBudget() {
    m_pipeline->addLockBudget(m_budgetMs);
    auto slot = std::make_shared<AnswerSlot>();
    m_waiting.push_back(slot);
    return Pending<Done>(slot, Command(QString()).read, m_db);
}

Pending<Done> PipelinedExecutor::commit() {
    Pending<Done> pending = add(Command(QStringLiteral("COMMIT")));
    // add() has just pushed COMMIT's slot, so back() is that slot; sync() checks it to tell a
    // commit.
    m_commit = std::const_pointer_cast<AnswerSlot>(m_waiting.back());
    return pending;
}

// Cleared slots are never answered, so their Pending report the statement as not run.
void PipelinedExecutor::rollback() {
    m_waiting.clear();
    m_commit.reset();
    if (!m_open)
        return;
    m_open = false;
    // What was queued and not sent is dropped with the transaction.
    m_pipeline->discard();
    m_pipeline->add(QStringLiteral("ROLLBACK"));
    (void)m_pipeline->run(); // a lost session took the transaction with it
    TransactionEnded(m_db, false);
}
