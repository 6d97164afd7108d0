/*
 * Backs the Help And About page. It reads the version and the last check time, opens the account's
 * FAQ and support pages, sends support questions and records version checks. SupportData and
 * AuthKeyRefresher are children of the model and are built with the same service address.
 * SupportData's finished signal is turned into supportDataSended with a plain success flag.
 */
#include "mvpcore/helpmodel.h"

#include "core/applicationsettings.h"
#include "core/authkeyrefresher.h"
#include "core/global.h"
#include "core/supportdata.h"
#include "core/usersettings.h"
#include "mvpcore/iurlopener.h"

#include <QDebug>

namespace MvpCore {

using Core::ApplicationSettings;
using Core::UserSettings;

HelpModel::HelpModel(IUrlOpener* urlOpener, const Core::ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_urlOpener(urlOpener)
    , m_api(api)
    , m_supportData(new Core::SupportData(api, this))
    , m_keyRefresher(new Core::AuthKeyRefresher(api, UserSettings::instance(), this))
{
    connect(m_supportData, &Core::SupportData::finished, this,
            &HelpModel::processFinishDataSending);
}

HelpModel::~HelpModel() = default;

QString HelpModel::appVersion() const
{
    return Core::Global().appVersionString();
}

QDateTime HelpModel::lastUpdate() const
{
    return ApplicationSettings::instance()->generalParams().lastUpdate;
}

void HelpModel::updateKey()
{
    m_keyRefresher->refresh();
}

void HelpModel::openFaqPage()
{
    openAccountPage(Core::ServiceApi::AccountPage::Faq);
}

void HelpModel::openSupportPage()
{
    openAccountPage(Core::ServiceApi::AccountPage::Support);
}

void HelpModel::openAccountPage(Core::ServiceApi::AccountPage page)
{
    m_urlOpener->openUrl(m_api.accountPageUrl(page, UserSettings::instance()->account().authKey));
    // The service hands out a new key for the next page.
    updateKey();
}

void HelpModel::sendSupportData(const QString& text)
{
    m_supportData->sendSupportData(UserSettings::instance()->account(), text);
}

void HelpModel::processFinishDataSending(QNetworkReply::NetworkError code, const QString& reason)
{
    // Success sends an empty reason. Any other code is logged with its number and reason, then
    // passed on as a failure carrying that reason.
    if (code == QNetworkReply::NoError) {
        emit supportDataSended(true, QString());
        return;
    }
    qWarning().nospace().noquote() << "Error when sending support data: " << int(code) << " (" << reason << ")";
    emit supportDataSended(false, reason);
}

void HelpModel::setUpdateTime()
{
    ApplicationSettings* settings = ApplicationSettings::instance();
    ApplicationSettings::GeneralParams params = settings->generalParams();
    params.lastUpdate = QDateTime::currentDateTime();
    settings->setGeneralParams(params);
    // A failed write is only logged. updateFinished is emitted either way, so listeners refresh
    // after every check.
    if (!settings->write())
        qWarning() << "Unable to save the time of the version check:" << settings->errorString();
    emit updateFinished();
}

bool HelpModel::checkUpdate(bool recordTime)
{
    if (recordTime)
        setUpdateTime();
    return false;
}

void HelpModel::updateApp(bool silent)
{
    // Always records the time, so even a silent periodic check updates the last check.
    checkUpdate(true);
    if (!silent)
        emit updateMessageSended(tr("Current version is latest"));
}

} // namespace MvpCore
