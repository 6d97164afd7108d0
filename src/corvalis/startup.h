#pragma once

// Process-wide set-up of the main program, run before any window exists.
namespace Startup {

// Icon, style and both log writers. `debug` lets the tunnel library's lines into its log.
void init(bool debug);
// Empties the previous run's logs and points both writers at this run's files.
bool adjustLoggers(bool debug);
// The program lives in the tray; without one it cannot run.
bool checkTrayAvailability();
// A system-wide installation's first start for a user copies the delivered settings files into
// the user's configuration folder.
void seedSettings();
// The three settings files must exist before the first start.
bool checkAppDataAvailability();
// Another login session of the user runs the program with the same settings.
void refuseSecondSession();
// A running instance took no message from this start.
void reportSilentInstance();
// Takes the tunnel's local port for the whole run, before any window or tunnel: a program
// that holds it would otherwise take the connections meant for the tunnel. When it is
// taken, says which program holds it and answers false.
bool claimLocalPort();

} // namespace Startup
