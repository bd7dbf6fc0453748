#pragma once

#include "ledger/LedgerCheck.h"

#include <QString>
#include <QStringList>

// The quick check of a station's ledger (the check "brevan verify" makes,
// without a paper ticket) before its data are used: at start, before an
// export and before a backup.
struct StationLedgerState {
    VerifyStatus status = VerifyHolds;
    QStringList lines; // as "brevan verify" prints them
    bool holds() const { return status == VerifyHolds; }
    // For the operator: what was found (the first lines of a long list) and
    // what to do. Empty when the ledger holds.
    QString text() const;
};

// Checks the ledger of the station's database with the key and head its
// ledger context names; the database and the key are only read.
StationLedgerState CheckStationLedger(const StationDatabase& database);
