#pragma once

#include "mvpcore/mainpresenter.h"

#include <QUrl>

namespace MvpCore {
class IDialogs;
class IUrlOpener;
} // namespace MvpCore

namespace TestSupport {

struct RecordingRestarts;
class ScriptedLagMeters;
class TempProgramSettings;

// What a main presenter under test takes: the test's dialogs and browser, the service at
// `serviceUrl` trusted through the settings' folder, latencies the test reports, restarts
// that are only recorded, no update check at start ("-wu" as the updater gives it), noon of
// 1 May 2024 as local time and the keeper's known_hosts in the settings' folder. Tests change
// what they need; everything given must outlive the presenter.
MvpCore::MainPresenter::Dependencies presenterDependencies(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* browser,
                                                           const QUrl& serviceUrl, const TempProgramSettings& settings,
                                                           ScriptedLagMeters* meters, RecordingRestarts* restarts);

} // namespace TestSupport
