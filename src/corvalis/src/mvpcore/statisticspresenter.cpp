/*
 * Connects a statistics view to a StatisticsModel that it owns through the Qt parent. Both
 * constructors run the same construct() sequence. It first starts or stops collection from the
 * saved settings, then hands the view the model's table, routes the view's clear request to the
 * model and refreshes the view's subscriptions. serializeModel writes the enabled flag back to the
 * application settings.
 */
#include "mvpcore/statisticspresenter.h"

#include "core/applicationsettings.h"
#include "core/statisticscollector.h"
#include "mvpcore/istatisticsview.h"
#include "mvpcore/statisticsmodel.h"

#include <QDebug>

namespace MvpCore {

StatisticsPresenter::StatisticsPresenter(IStatisticsView* view, QObject* parent)
    : QObject(parent)
    , m_model(new StatisticsModel(this))
    , m_view(view)
{
    construct();
}

StatisticsPresenter::StatisticsPresenter(IStatisticsView* view,
                                         std::unique_ptr<Core::StatisticsCollector> collector,
                                         QObject* parent)
    : QObject(parent)
    , m_model(new StatisticsModel(std::move(collector), this))
    , m_view(view)
{
    construct();
}

StatisticsPresenter::~StatisticsPresenter() = default;

void StatisticsPresenter::construct()
{
    // The collector is started or stopped to match the saved flag before the view gets the table
    // or any connection.
    initModel();
    m_view->setStatisticsTableModel(m_model->statisticsTableModel());
    connectModelView();
    updateView();
}

void StatisticsPresenter::updateModel()
{
    m_model->setStatisticsEnabled(m_view->statisticsEnabled());
}

void StatisticsPresenter::updateView()
{
    m_view->updateSubscriptions();
}

void StatisticsPresenter::serializeModel()
{
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    // Only the enabled flag changes; the other statistics params are read back and written
    // unchanged.
    Core::ApplicationSettings::StatisticsParams params = settings->statisticsParams();
    params.statisticsEnabled = m_model->isStatisticsEnabled();
    settings->setStatisticsParams(params);
    // A failed write only logs a warning; the model keeps its current state.
    if (!settings->write())
        qWarning() << "Unable to save the statistics settings:" << settings->errorString();
}

void StatisticsPresenter::initModel()
{
    m_model->setStatisticsEnabled(
        Core::ApplicationSettings::instance()->statisticsParams().statisticsEnabled);
}

void StatisticsPresenter::connectModelView()
{
    connect(m_view->viewSignals(), &StatisticsViewSignals::clearStatisticsTriggered, m_model,
            &StatisticsModel::clearData);
}

} // namespace MvpCore
