/*
 * Sorts report rows into the order of their groups and records, for each group level, an integer
 * key per row, so that equal keys mark one group. groupRows builds one key vector per level with
 * levelKeys and stable-sorts row indices by comparing the levels in turn. It then moves rows,
 * notes and keys into that order so all three stay aligned. groupEnd reads those keys afterwards
 * to find where a group stops. Each key is the rank of the row's text among that level's distinct
 * texts, so comparing keys orders groups as their texts would.
 */
#include "reportengine/RowGrouping.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace Report {

// Null and odd moments both give 0, which levelKeys turns into an empty text that sorts before
// every real day; any other moment is divided by SecondsPerDay, and levelKeys reads that quotient
// as a Julian day.
qint64 dayOf(MomentKey moment) {
    return moment == WeighingRow::NullMoment || moment == WeighingRow::OddMoment
               ? 0
               : moment / SecondsPerDay;
}

// Scans forward while every level from 0 up to level matches the start row, so a group also ends
// where an outer level changes. Example: level 0 keys [0,0,1] and level 1 keys [2,2,2] give
// groupEnd(1, 0) == 1. Needs keys, which groupRows leaves empty when there are no groups.
int GroupedRows::groupEnd(int level, int row) const {
    int end = row;
    while (end + 1 < size()) {
        bool same = true;
        for (int l = 0; l <= level && same; ++l)
            same = key(l, end + 1) == key(l, row);
        if (!same)
            break;
        ++end;
    }
    return end;
}

namespace {

// One level's key of each row: the rank of the row's text among the texts.
std::vector<int> levelKeys(GroupBy by, const std::vector<WeighingRow>& rows) {
    const int rowCount = int(rows.size());
    QHash<QString, int> numbers;
    QStringList texts;
    std::vector<int> level(static_cast<size_t>(rowCount));
    // Gives each distinct text a number in first-seen order; a repeated text gets its earlier
    // number, so texts holds no duplicates.
    auto number = [&numbers, &texts](const QString& text) {
        auto found = numbers.constFind(text);
        if (found == numbers.constEnd()) {
            found = numbers.insert(text, int(texts.size()));
            texts.append(text);
        }
        return *found;
    };
    qint64 day = -1;
    int dayNumber = 0;
    for (int i = 0; i < rowCount; ++i) {
        const WeighingRow& r = rows[size_t(i)];
        if (by == GroupBy::Product) {
            level[size_t(i)] = number(r.ProdCode);
        } else if (r.Moment == WeighingRow::OddMoment) {
            // An odd moment is grouped by the first ten characters of OddDT, in the same number
            // space as the ISO days, so equal texts join one group.
            level[size_t(i)] = number(r.OddDT.left(10));
        } else {
            // Rows of one day mostly follow each other.
            if (dayOf(r.Moment) != day) {
                // Day 0 maps to the empty text.
                day = dayOf(r.Moment);
                dayNumber =
                    number(day == 0 ? QString() : QDate::fromJulianDay(day).toString(Qt::ISODate));
            }
            level[size_t(i)] = dayNumber;
        }
    }
    // Sorts text numbers by text, then inverts that order into rank. Example: texts ["b","a"] give
    // byText [1,0] and rank [1,0], so a row whose text is "b" gets key 1. Texts are distinct, so
    // ranks never tie.
    std::vector<int> byText(size_t(texts.size()));
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(),
              [&texts](int a, int b) { return texts[a].compare(texts[b]) < 0; });
    std::vector<int> rank(size_t(texts.size()));
    for (int r = 0; r < int(byText.size()); ++r)
        rank[size_t(byText[size_t(r)])] = r;
    for (int& key : level)
        key = rank[size_t(key)];
    return level;
}

template <typename T>
std::vector<T> reordered(std::vector<T>& items, const std::vector<int>& order) {
    std::vector<T> out;
    out.reserve(items.size());
    for (int i : order)
        out.push_back(std::move(items[size_t(i)]));
    return out;
}

} // namespace

// With no groups the rows come back in their given order and keys stays empty.
GroupedRows groupRows(const QList<GroupBy>& groups, std::vector<WeighingRow> rows,
                      std::vector<HistoryNote> notes) {
    GroupedRows grouped;
    grouped.rows = std::move(rows);
    grouped.notes = std::move(notes);
    if (groups.isEmpty())
        return grouped;
    std::vector<std::vector<int>> keys;
    for (GroupBy by : groups)
        keys.push_back(levelKeys(by, grouped.rows));
    // Orders two row indices by the first level whose keys differ; full ties are false, so
    // stable_sort keeps the incoming order inside a group.
    auto before = [&keys](int a, int b) {
        for (const std::vector<int>& level : keys) {
            if (level[size_t(a)] != level[size_t(b)])
                return level[size_t(a)] < level[size_t(b)];
        }
        return false;
    };
    std::vector<int> order(grouped.rows.size());
    std::iota(order.begin(), order.end(), 0);
    // A report grouped by day alone gets its rows in order already.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        std::stable_sort(order.begin(), order.end(), before);
        grouped.rows = reordered(grouped.rows, order);
        // Notes are indexed by row, so when present there must be one per row.
        if (!grouped.notes.empty())
            grouped.notes = reordered(grouped.notes, order);
        // Keys are reordered as well, so key(level, row) refers to the row's new position.
        for (std::vector<int>& level : keys)
            level = reordered(level, order);
    }
    grouped.keys = std::move(keys);
    return grouped;
}

} // namespace Report
