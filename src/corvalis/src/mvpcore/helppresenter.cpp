/*
 * Wires the Help And About view to a HelpModel that the presenter owns. The FAQ and support links
 * go straight to the model. Sending a question and checking for updates pass through the
 * presenter, which drives the view's sending state and the dialogs. The model's support result
 * comes back to processSupportResult, its update messages are forwarded as messageSended, and
 * updateFinished refreshes the version and last-check text.
 */
#include "mvpcore/helppresenter.h"

#include "core/serviceapi.h"
#include "mvpcore/helpmodel.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/ihelpview.h"
#include "mvpcore/lastchecktext.h"

namespace MvpCore {

HelpPresenter::HelpPresenter(IHelpView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                             QObject* parent)
    : HelpPresenter(view, dialogs, urlOpener, Core::ServiceApi(), parent)
{
}

HelpPresenter::HelpPresenter(IHelpView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                             const Core::ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_model(new HelpModel(urlOpener, api, this))
    , m_view(view)
    , m_dialogs(dialogs)
{
    connect(m_model, &HelpModel::supportDataSended, this, &HelpPresenter::processSupportResult);
    connect(m_model, &HelpModel::updateMessageSended, this, &HelpPresenter::messageSended);
    connect(m_model, &HelpModel::updateFinished, this, &HelpPresenter::updateViewData);
    initModel();
    connectModelView();
    updateView();
}

HelpPresenter::~HelpPresenter() = default;

void HelpPresenter::updateModel()
{
}

// Both values are read afresh, and the time comes from the application settings, so a time saved
// by any check shows here.
void HelpPresenter::updateView()
{
    m_view->setVersion(m_model->appVersion());
    m_view->setLastUpdate(lastCheckText(m_model->lastUpdate()));
}

void HelpPresenter::connectModelView()
{
    HelpViewSignals* view = m_view->viewSignals();
    connect(view, &HelpViewSignals::faqLinkActivated, m_model, &HelpModel::openFaqPage);
    connect(view, &HelpViewSignals::supportLinkActivated, m_model, &HelpModel::openSupportPage);
    connect(view, &HelpViewSignals::sendDataTriggered, this, &HelpPresenter::sendQuestion);
    connect(view, &HelpViewSignals::updatePressed, this, &HelpPresenter::checkAndUpdate);
}

void HelpPresenter::checkAndUpdate()
{
    // Saves the current time and, through updateFinished and updateViewData, refreshes the view
    // before the box appears.
    m_model->checkUpdate(true);
    // The box's parent is the view's signals object, unlike the torrent questions, which have no
    // parent.
    m_dialogs->information(m_view->viewSignals(), tr("Corvalis update"),
                           tr("Current version is latest."));
    updateView();
}

void HelpPresenter::updateViewData()
{
    updateView();
}

void HelpPresenter::sendQuestion(const QString& text)
{
    // The view stays marked as sending until processSupportResult clears it, whether or not the
    // question went out.
    m_view->setSendingQuestion(true);
    m_model->sendSupportData(text);
}

void HelpPresenter::processSupportResult(bool sent, const QString& reason)
{
    // Cleared first, before any box, so the form is usable again whatever the outcome.
    m_view->setSendingQuestion(false);
    if (sent) {
        m_view->clearQuestion();
        m_dialogs->information(m_view->viewSignals(), tr("Sending support data"),
                               tr("Your data sended to support successfully"));
    } else {
        m_dialogs->warning(m_view->viewSignals(), tr("Sending support data"),
                           tr("Your question could not be sent: %1. It is still in the form; please "
                              "send it again later.")
                               .arg(reason.isEmpty() ? tr("no answer from the service") : reason));
    }
    emit supportDataSended(sent);
}

} // namespace MvpCore
