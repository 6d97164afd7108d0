#pragma once

class QDialog;
class QWidget;

namespace ResourceTests {

// Stand-ins for the program's windows and pages: the widgets, object names and texts the forms
// will have (and, where they are fixed, their positions and sizes), each with its own style
// sheet applied as the form will apply it, so the look can be seen and checked before the
// forms exist. Every function returns a new top-level widget; the caller owns it.

// The main window (823 x 499): the login form, or the header band over the given page.
QWidget* mockMainWindow(QWidget* page, bool connected);
QWidget* mockLoginWindow();

QWidget* mockBuiltinClient(bool withTorrents);
QWidget* mockConnectionForm();
QWidget* mockWizardPage1();
QWidget* mockWizardPage3(bool linked);
QWidget* mockHelpForm();
QWidget* mockGeneralSettingsForm();
QWidget* mockStatisticsForm();
QDialog* mockCloseDialog();

// Every common control in each of its states, under qvclient.qss alone.
QWidget* controlsGallery();

} // namespace ResourceTests
