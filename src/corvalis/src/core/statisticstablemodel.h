#pragma once

#include <QAbstractTableModel>

namespace Core {

// Three rows of figures, a caption and a value each: running time, downloaded data and the
// current speed of the tunnel.
class StatisticsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Statistics
    {
        qint64 runningTime = 0;   // seconds
        quint64 downloaded = 0;   // bytes
        double speed = 0;         // bytes per second
    };

    explicit StatisticsTableModel(QObject* parent = nullptr);
    ~StatisticsTableModel() override;

    Statistics statistics() const { return m_statistics; }
    void setStatistics(const Statistics& statistics);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant caption(int row) const;
    QVariant value(int row) const;
    void announceValues();

    Statistics m_statistics;
};

} // namespace Core
