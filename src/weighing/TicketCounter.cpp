/*
 * Formats ticket numbers and draws the next number from the station's counter on a connection of
 * its own. A preview first tries a plain peek. Only a peek of zero goes on to the transaction,
 * where begin, the wait budget, draw and commit run in that order, and any step that fails ends
 * the call.
 */
#include "weighing/TicketCounter.h"

#include "db/DataSource.h"
#include "weighing/FormatTemplate.h"

QString TicketText(qint64 number) {
    return FormatTemplate(QStringLiteral("####"), QString::number(number));
}

Result<qint64> NextTicketNo(const StationDatabase& database, bool commit) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return connection.failure();
    DirectExecutor executor(connection.database());
    TicketCounter counter(executor);
    if (!commit) {
        const Result<qint64> peek = counter.peek();
        // A failed peek, or a nonzero one, is returned at once; a zero peek falls through to the
        // transactional draw with commit false.
        if (!peek || *peek != 0)
            return peek;
    }
    if (const Result<> begun = executor.begin().result(); !begun)
        return TicketDrawFailure(begun.error());
    if (const Result<> budget = executor.waitBudget().result(); !budget)
        return TicketDrawFailure(budget.error());
    const Result<qint64> result = counter.draw(commit);
    if (!result)
        return result;
    // A failed commit gets a readable prefix; the drawn number is not returned.
    if (const Result<> committed = executor.commit().result(); !committed)
        return committed.error().prefixed(QStringLiteral("Nomor tiket tidak dapat disimpan. "));
    return result;
}
