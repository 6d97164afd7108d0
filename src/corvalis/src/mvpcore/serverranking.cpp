/*
 * Orders table rows by measured lag, skipping rows with negative lag, to pick the fastest row or
 * the one after a given row.
 */
#include "mvpcore/serverranking.h"

#include "core/servertablemodel.h"

#include <QList>

#include <algorithm>

namespace MvpCore {

namespace {

QList<int> answeredInOrder(const Core::ServerTableModel& table)
{
    QList<int> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.at(row).lag >= 0)
            rows << row;
    }
    // A stable sort keeps the table's order among equal lags.
    std::stable_sort(rows.begin(), rows.end(),
                     [&table](int a, int b) { return table.at(a).lag < table.at(b).lag; });
    return rows;
}

} // namespace

int ServerRanking::fastest(const Core::ServerTableModel& table)
{
    const QList<int> rows = answeredInOrder(table);
    return rows.isEmpty() ? -1 : rows.first();
}

int ServerRanking::nextFastest(const Core::ServerTableModel& table, int current)
{
    QList<int> rows = answeredInOrder(table);
    // The position is taken before removal, so it indexes the following row in the shortened list.
    // For order 3,1,4 with current 4: position 2, list 3,1, and 2 % 2 wraps to 3.
    const qsizetype position = rows.indexOf(current);
    rows.removeAll(current);
    if (rows.isEmpty())
        return -1;
    // A current server that did not answer is followed by the fastest one.
    return position < 0 ? rows.first() : rows.at(position % rows.size());
}

} // namespace MvpCore
