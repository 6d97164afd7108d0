#pragma once

#include "support/testclientview.h"
#include "support/testconnectionview.h"
#include "support/testgeneralsettingsview.h"
#include "support/testhelpview.h"
#include "support/testmainview.h"
#include "support/teststatisticsview.h"

namespace TestSupport {

// A main window with its five pages, all test views, as the main presenter meets them.
struct TestWindow
{
    TestWindow()
    {
        main.connection = &connection;
        main.client = &client;
        main.statistics = &statistics;
        main.help = &help;
        main.generalSettings = &generalSettings;
    }

    TestMainView main;
    TestConnectionView connection;
    TestClientView client;
    TestStatisticsView statistics;
    TestHelpView help;
    TestGeneralSettingsView generalSettings;
};

} // namespace TestSupport
