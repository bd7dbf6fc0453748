#pragma once

#include "ledger/Ledger.h"
#include "reportengine/ReportTemplate.h"
#include "store/Weighings.h"

#include <vector>

namespace Report {

// The rows of a report in the order of its groups, with each group level's
// key of each row: equal keys, one group.
struct GroupedRows {
    std::vector<WeighingRow> rows;
    std::vector<HistoryNote> notes;     // a history's notes, one per row; empty otherwise
    std::vector<std::vector<int>> keys; // each group level's key of each row

    int size() const { return int(rows.size()); }
    int key(int level, int row) const { return keys[size_t(level)][size_t(row)]; }
    // Index of the last row of the group at level that starts at row.
    int groupEnd(int level, int row) const;
};

// Puts the rows in the order of the groups (stably, so each group keeps the
// selection's order: date and time, then ticket number). A level's key of a
// row is the rank of its text (the day as "yyyy-MM-dd", or the product) among
// the level's texts. Notes, when given, move with their rows.
GroupedRows groupRows(const QList<GroupBy>& groups, std::vector<WeighingRow> rows,
                      std::vector<HistoryNote> notes);

// The day a moment falls on; 0 for a missing or odd one.
qint64 dayOf(MomentKey moment);

} // namespace Report
