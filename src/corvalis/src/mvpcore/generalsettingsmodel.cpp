/*
 * Gathers the General Settings page's values when the model is built. If the command line marks a
 * restart after an update, the current time is first saved as the last version check. The version
 * and that saved time are then read back, while the update mode and silent launch start as
 * AutoUpdate and true.
 */
#include "mvpcore/generalsettingsmodel.h"

#include "core/applicationsettings.h"
#include "core/global.h"

#include <QDebug>

namespace MvpCore {

GeneralSettingsModel::GeneralSettingsModel(const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_arguments(arguments)
{
    init();
}

GeneralSettingsModel::~GeneralSettingsModel() = default;

void GeneralSettingsModel::init()
{
    // Runs before lastUpdate is read, so a time recorded from the arguments is the one the model
    // holds.
    recordUpdateFromArguments();
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    m_version = Core::Global().appVersionString();
    m_lastUpdate = settings->generalParams().lastUpdate;
    m_updateMode = AutoUpdate;
    m_silentLaunch = true;
}

void GeneralSettingsModel::recordUpdateFromArguments()
{
    // Needs exactly three arguments with "-u" second, as in "program -u X". Anything else,
    // including "-u" without a following value, records nothing.
    if (m_arguments.size() != 3 || m_arguments.at(1) != QLatin1String("-u"))
        return;
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    Core::ApplicationSettings::GeneralParams params = settings->generalParams();
    params.lastUpdate = QDateTime::currentDateTime();
    settings->setGeneralParams(params);
    if (!settings->write())
        qWarning() << "Unable to save the time of the update:" << settings->errorString();
}

} // namespace MvpCore
