/*
 * Reads and records a ticket's print history and its ledger mark. Each read opens its own
 * connection through openRecord, which turns a failed open into one readable failure. The print
 * itself is recorded through RecordPrintedTicket and logged only when it succeeds.
 */
#include "weighing/TicketRecord.h"

#include "core/EventLog.h"
#include "db/DataSource.h"
#include "store/TicketPrints.h"
#include "weighing/Operations.h"

namespace {

// The connection's error text goes along as the failure's detail.
Result<Connection> openRecord(const StationDatabase& database) {
    Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return Failure(QStringLiteral("Catatan tiket tidak dapat dibaca."), connection.errorText());
    return connection;
}

} // namespace

Result<bool> TicketPrintedBefore(const StationDatabase& database, const QString& recNo) {
    const Result<Connection> connection = openRecord(database);
    if (!connection)
        return connection.error();
    const Result<int> count = TicketPrintCount(connection->database(), recNo);
    if (!count)
        return count.error();
    // Any nonzero print count means the ticket has been printed before.
    return *count != 0;
}

Result<TicketLedgerMark> ReadTicketLedgerMark(const StationDatabase& database,
                                              const QString& recNo) {
    const Result<Connection> connection = openRecord(database);
    if (!connection)
        return connection.error();
    const Result<std::optional<LedgerEntry>> entry = SaveEntryOf(connection->database(), recNo);
    if (!entry)
        return entry.error();
    // A weighing with no save entry gets a mark whose entry and code are both empty.
    if (!*entry)
        return TicketLedgerMark();
    // The entry number is the ledger sequence in decimal, and the code is derived from the entry's
    // MAC.
    return TicketLedgerMark{QString::number((*entry)->Seq), LedgerShortCode((*entry)->Mac)};
}

Result<LedgerEntry::Kind> RecordTicketPrinted(const StationDatabase& database, const QString& recNo,
                                              const QString& operatorName) {
    const Result<LedgerEntry::Kind> recorded = RecordPrintedTicket(database, recNo, operatorName);
    // The log names a reprint with " ulang", and a failure is not logged here.
    if (recorded)
        logInfo(
            QStringLiteral("Tiket %1 dicetak%2 oleh %3")
                .arg(recNo,
                     *recorded == LedgerEntry::Kind::Reprint ? QStringLiteral(" ulang") : QString(),
                     operatorName));
    return recorded;
}
