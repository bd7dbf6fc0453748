#pragma once

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

// Told when a write transaction on a connection ends, committed or not (and
// before a new one begins): what a transaction's writes left waiting for the
// commit (the ledger's head) is finished or dropped there.
using TransactionEndHook = std::function<void(const QSqlDatabase& db, bool committed)>;

// What the ledger needs to know of the station a connection belongs to. The
// station database holds one and hands it to every connection it opens, so
// the ledger finds its station's key, head and name from the connection it is
// given, and two stations in one process never share them.
struct LedgerContext {
    QString keyFile;       // the station's key; empty: ledger.key beside the SQLite file
    QString headFile;      // the station's head; empty: beside its key
    QString witnessFolder; // where each head is also written; empty: nowhere
    QString station;       // the station's name in its entries; empty: the host's name

    // Guards what follows, which the ledger fills as it goes.
    QMutex mutex;
    // The ledger's own state for this station (its key once read, the heads
    // that wait for a commit), made by the ledger at first use.
    std::shared_ptr<void> ledgerState;
    // Run at the end of each write transaction on the station's connections;
    // the ledger sets it when an entry leaves a head to write at the commit.
    TransactionEndHook transactionEnded;
};

// The ledger context of the station the connection was opened for. A
// connection opened some other way gets one of its own (every field empty)
// the first time it is asked.
std::shared_ptr<LedgerContext> LedgerContextOf(const QSqlDatabase& db);

// Hands the connection the station's context (done when it is opened).
void AttachLedgerContext(const QSqlDatabase& db, const std::shared_ptr<LedgerContext>& context);
