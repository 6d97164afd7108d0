/*
 * Presents the held Statistics as a three-row, two-column flat table: data() answers display text
 * by column, caption() gives each row's translated label and value() formats its figure.
 * setStatistics() and clear() replace the whole record, then announce only the value column as
 * changed.
 */
#include "core/statisticstablemodel.h"

#include "util/math.h"
#include "util/time.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace Core {

namespace {

// RowCount and ColumnCount close the enums, so rowCount() and columnCount() grow with them when a
// row or column is added.
enum Row { RunningTimeRow = 0, DownloadedRow = 1, SpeedRow = 2, RowCount = 3 };
enum Column { CaptionColumn = 0, ValueColumn = 1, ColumnCount = 2 };

// The speed is shown in whole bytes per second, cut, not rounded. Values no unsigned 64-bit
// number holds (negative, not a number, too large) are clamped instead of converted, which
// would be undefined.
quint64 wholeBytesPerSecond(double speed)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, returns 0
    // along with zero and negative speeds.
    if (!(speed > 0))
        return 0;
    // 2^64 is exact as a double while the largest quint64 is not, so anything that reaches the
    // conversion below is in range; 1234.9 gives 1234.
    constexpr double limit = 18446744073709551616.0; // 2^64
    if (speed >= limit)
        return std::numeric_limits<quint64>::max();
    return quint64(std::trunc(speed));
}

} // namespace

StatisticsTableModel::StatisticsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

StatisticsTableModel::~StatisticsTableModel() = default;

void StatisticsTableModel::setStatistics(const Statistics& statistics)
{
    m_statistics = statistics;
    announceValues();
}

void StatisticsTableModel::clear()
{
    m_statistics = Statistics();
    announceValues();
}

int StatisticsTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; a valid parent gets zero, so views never treat a cell as
    // having children.
    return parent.isValid() ? 0 : RowCount;
}

int StatisticsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StatisticsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case CaptionColumn:
        return caption(index.row());
    case ValueColumn:
        return value(index.row());
    default:
        qWarning() << "Column" << index.column() << "not exists in statistics table";
        return QVariant();
    }
}

QVariant StatisticsTableModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

QVariant StatisticsTableModel::caption(int row) const
{
    switch (row) {
    case RunningTimeRow:
        return tr("Total running time");
    case DownloadedRow:
        return tr("Total downloaded data");
    case SpeedRow:
        return tr("Current connection speed");
    default:
        return QVariant();
    }
}

QVariant StatisticsTableModel::value(int row) const
{
    switch (row) {
    case RunningTimeRow:
        // runningTime is kept in seconds and is passed to the formatter as time_t.
        return Util::Time::formatTime(std::time_t(m_statistics.runningTime));
    case DownloadedRow:
        return Util::Math::capacityString(m_statistics.downloaded);
    case SpeedRow:
        return Util::Math::speedString(wholeBytesPerSecond(m_statistics.speed));
    default:
        return QVariant();
    }
}

void StatisticsTableModel::announceValues()
{
    // One signal spans all three rows of the value column; captions are left out because they
    // never depend on the statistics.
    emit dataChanged(index(RunningTimeRow, ValueColumn), index(SpeedRow, ValueColumn));
}

} // namespace Core
