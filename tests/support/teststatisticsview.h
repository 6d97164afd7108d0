#pragma once

#include "mvpcore/istatisticsview.h"

#include <QStringList>

namespace TestSupport {

// An account page for presenter tests: records every call in `calls` and keeps the values.
// Like the real page it answers false to statisticsEnabled() until told otherwise.
class TestStatisticsView : public MvpCore::IStatisticsView
{
public:
    void setStatisticsTableModel(QAbstractTableModel* model) override
    {
        calls << QStringLiteral("setStatisticsTableModel");
        tableModel = model;
    }
    bool statisticsEnabled() const override { return enabled; }
    void setStatisticsEnabled(bool on) override
    {
        calls << QStringLiteral("setStatisticsEnabled(%1)").arg(on);
        enabled = on;
    }
    void updateSubscriptions() override { calls << QStringLiteral("updateSubscriptions"); }
    MvpCore::StatisticsViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    QAbstractTableModel* tableModel = nullptr;
    bool enabled = false;
    MvpCore::StatisticsViewSignals carrier{nullptr};
};

} // namespace TestSupport
