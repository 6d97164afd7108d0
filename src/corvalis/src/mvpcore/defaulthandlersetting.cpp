/*
 * Makes the desktop open magnet links and torrent files with Corvalis, or gives them back to the
 * programs remembered from before. setOn() runs change() on the global thread pool and queues the
 * outcome back to the application object's thread, where apply() stores it in app.conf and emits
 * finished(). m_busy turns away further requests until apply() has run.
 */
#include "mvpcore/defaulthandlersetting.h"

#include "sys/defaultapplications.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThreadPool>

namespace MvpCore {

using Core::ApplicationSettings;
using Sys::DefaultApplications;

// The order matters: index 0 is the magnet type and index 1 the torrent-file type, matching
// previousMagnetHandler and previousTorrentFileHandler below.
const QStringList DefaultHandlerSetting::mimeTypes = {QStringLiteral("x-scheme-handler/magnet"),
                                                      QStringLiteral("application/x-bittorrent")};
const QString DefaultHandlerSetting::desktopEntry = QStringLiteral("corvalis.desktop");

namespace {

QString failure(const DefaultApplications& applications)
{
    // Wraps the desktop tool's own error text.
    return DefaultHandlerSetting::tr("The desktop did not take the change: %1")
        .arg(applications.errorString());
}

} // namespace

DefaultHandlerSetting::DefaultHandlerSetting(QObject* parent)
    : QObject(parent)
{
}

DefaultHandlerSetting::~DefaultHandlerSetting() = default;

bool DefaultHandlerSetting::isOn() const
{
    return ApplicationSettings::instance()->desktopParams().defaultTorrentHandler;
}

void DefaultHandlerSetting::setOn(bool on)
{
    // The request is compared with the value stored in app.conf, not with what the desktop
    // currently holds.
    if (m_busy || on == isOn())
        return;
    m_busy = true;
    // A copy of the stored values goes into the job, so the background thread never reads
    // ApplicationSettings.
    const ApplicationSettings::DesktopParams current = ApplicationSettings::instance()->desktopParams();
    // Read and written on this thread only; the background job just carries it back.
    const QPointer<DefaultHandlerSetting> self(this);
    QThreadPool::globalInstance()->start([self, on, current] {
        const Outcome outcome = change(on, current);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                // The result is dropped if the setting was destroyed while the job ran; the
                // QPointer is checked on the receiving thread.
                if (self)
                    self->apply(outcome);
            },
            Qt::QueuedConnection);
    });
}

DefaultHandlerSetting::Outcome DefaultHandlerSetting::change(
    bool on, const ApplicationSettings::DesktopParams& current)
{
    // Starts from the current values with no error, which is what every early failure returns.
    Outcome outcome{current, QString()};
    DefaultApplications applications;
    if (on) {
        // Checked before any query, so nothing on the desktop changes when the entry is missing.
        if (!DefaultApplications::isInstalled(desktopEntry)) {
            outcome.error = tr("Corvalis is not installed in the desktop's applications menu "
                               "(%1 is missing), so the desktop cannot start it for links and "
                               "files.")
                                .arg(desktopEntry);
            return outcome;
        }
        QString before[2];
        for (int i = 0; i < 2; ++i) {
            // A failed query returns before setDefault(), leaving the desktop's defaults
            // untouched.
            if (!applications.query(mimeTypes.at(i), &before[i])) {
                outcome.error = failure(applications);
                return outcome;
            }
            // Corvalis itself is nothing to give back.
            if (before[i] == desktopEntry)
                before[i].clear();
        }
        // Both types are set in one call. On success the stored values become on, with the two
        // programs found before.
        if (!applications.setDefault(mimeTypes, desktopEntry)) {
            outcome.error = failure(applications);
            return outcome;
        }
        outcome.params = {true, before[0], before[1]};
        return outcome;
    }
    const QString previous[2] = {current.previousMagnetHandler, current.previousTorrentFileHandler};
    // For each type, a remembered program that is still installed is set again; otherwise only
    // Corvalis's entry is cleared. A failure on the torrent type returns after the magnet type has
    // already been given back.
    for (int i = 0; i < 2; ++i) {
        const QStringList type{mimeTypes.at(i)};
        // A program removed since is not named again: the desktop's own choice follows.
        const bool restored = !previous[i].isEmpty() && DefaultApplications::isInstalled(previous[i])
                                  ? applications.setDefault(type, previous[i])
                                  : applications.clearDefault(type, desktopEntry);
        if (!restored) {
            outcome.error = failure(applications);
            return outcome;
        }
    }
    // On success the stored values go back to the defaults of DesktopParams.
    outcome.params = ApplicationSettings::DesktopParams();
    return outcome;
}

void DefaultHandlerSetting::apply(const Outcome& outcome)
{
    // Cleared on failure as well, so the user can try again.
    m_busy = false;
    if (outcome.error.isEmpty()) {
        ApplicationSettings* settings = ApplicationSettings::instance();
        settings->setDesktopParams(outcome.params);
        if (!settings->write())
            qWarning() << "Unable to save the default programs:" << settings->errorString();
    } else {
        qWarning().noquote() << "Default programs for torrents:" << outcome.error;
    }
    // isOn() is read after storing, so on failure it reports the old, unchanged value.
    emit finished(isOn(), outcome.error);
}

} // namespace MvpCore
