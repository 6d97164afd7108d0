/*
 * Connects the General Settings view to its model and to the desktop default-handler setting.
 * Construction loads the stored update mode and silent launch into the model, wires the view and
 * then fills it. updateModel copies the view's choices into the model only. Toggling the default
 * torrent handler marks the view busy and asks the setting to change; the setting's finished
 * signal clears the busy state and shows the outcome.
 */
#include "mvpcore/generalsettingspresenter.h"

#include "core/applicationsettings.h"
#include "mvpcore/defaulthandlersetting.h"
#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/igeneralsettingsview.h"
#include "mvpcore/lastchecktext.h"

#include <QCoreApplication>

namespace MvpCore {

GeneralSettingsPresenter::GeneralSettingsPresenter(IGeneralSettingsView* view, QObject* parent)
    : GeneralSettingsPresenter(view, QCoreApplication::arguments(), parent)
{
}

GeneralSettingsPresenter::GeneralSettingsPresenter(IGeneralSettingsView* view,
                                                   const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_model(new GeneralSettingsModel(arguments, this))
    , m_defaultHandler(new DefaultHandlerSetting(this))
    , m_view(view)
{
    // Must come before updateView, or the view would show the model's AutoUpdate and true starting
    // values instead of the stored choices.
    initModel();
    connectModelView();
    updateView();
}

GeneralSettingsPresenter::~GeneralSettingsPresenter() = default;

void GeneralSettingsPresenter::updateModel()
{
    m_model->setUpdateMode(m_view->updateMode());
    m_model->setSilentLaunch(m_view->silentStart());
}

void GeneralSettingsPresenter::updateView()
{
    m_view->setAppVersion(m_model->version());
    m_view->setLastUpdate(lastCheckText(m_model->lastUpdate()));
    m_view->setUpdateMode(m_model->updateMode());
    m_view->setSilentStart(m_model->silentLaunch());
    // No problem text here, so the page opens showing the handler's current state without an
    // error.
    m_view->setDefaultTorrentHandler(m_defaultHandler->isOn(), QString());
}

void GeneralSettingsPresenter::serializeModel()
{
}

void GeneralSettingsPresenter::initModel()
{
    const Core::ApplicationSettings::GeneralParams params =
        Core::ApplicationSettings::instance()->generalParams();
    // The stored integer maps straight onto the enum; for example, 1 gives AskUpdate.
    m_model->setUpdateMode(GeneralSettingsModel::UpdateMode(params.updateMode));
    m_model->setSilentLaunch(params.silentStart);
}

void GeneralSettingsPresenter::connectModelView()
{
    connect(m_view->viewSignals(), &GeneralSettingsViewSignals::defaultTorrentHandlerToggled, this,
            [this](bool on) {
                // Ignores a toggle that matches the current state or arrives while a change is
                // running, so at most one change is in flight at a time.
                if (on == m_defaultHandler->isOn() || m_defaultHandler->isBusy())
                    return;
                m_view->setDefaultTorrentHandlerBusy(true);
                m_defaultHandler->setOn(on);
            });
    connect(m_defaultHandler, &DefaultHandlerSetting::finished, this,
            [this](bool on, const QString& problem) {
                m_view->setDefaultTorrentHandlerBusy(false);
                m_view->setDefaultTorrentHandler(on, problem);
            });
}

void GeneralSettingsPresenter::checkAndUpdate()
{
}

} // namespace MvpCore
