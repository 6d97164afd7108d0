#pragma once

#include "mvpcore/presenter.h"

#include <QObject>

#include <memory>

namespace Core {
class StatisticsCollector;
}

namespace MvpCore {

class IStatisticsView;
class StatisticsModel;

// Drives the account page: its traffic statistics and its subscription display.
class StatisticsPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    explicit StatisticsPresenter(IStatisticsView* view, QObject* parent = nullptr);
    // The model samples with the given collector instead of the tunnel library's counters.
    StatisticsPresenter(IStatisticsView* view, std::unique_ptr<Core::StatisticsCollector> collector,
                        QObject* parent = nullptr);
    ~StatisticsPresenter() override;

    StatisticsModel* model() const { return m_model; }
    IStatisticsView* view() const { return m_view; }

    void updateModel() override;
    // Also refreshes the account's subscriptions, e.g. after the account reply.
    void updateView() override;
    void serializeModel() override;
    void initModel() override;
    void connectModelView() override;

private:
    void construct();

    StatisticsModel* m_model = nullptr;
    IStatisticsView* m_view = nullptr;
};

} // namespace MvpCore
