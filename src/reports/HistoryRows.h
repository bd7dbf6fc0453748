#pragma once

#include "reports/ReportEngine.h"

// Reads the history's rows from the ledger: its deletions and reprints, in
// the order they happened. The selection works on them as on weighings:
// DT is the moment of the deletion or reprint, Operator who did it,
// ProdCode, Weight and RecNo those of the ticket.
bool fetchHistoryRows(const QSqlDatabase& db, const SqlSelection& selection,
                      QList<Report::Row>* rows, QString* error, const ReadProgress& progress = {});
