// The dialog seam's real dialogs on a real display, answered as a user would: message
// boxes show every text as plain text and answer with the button pressed; the file,
// folder and text dialogs hand back what the user chose.
#include "gui/clientrestartdialog.h"
#include "gui/hostkeydialog.h"
#include "gui/widgetdialogs.h"

#include "mvpcore/viewsignals.h"

#include "support/guitest.h"
#include "support/screenshots.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using Dialogs = MvpCore::IDialogs;
using Gui::WidgetDialogs;
using MvpCore::ViewSignals;
using TestSupport::ModalDriver;

namespace {

// Service texts that would turn into a link and bold type if a box guessed rich text.
const QString markupText =
    QStringLiteral("<a href=\"https://attacker.invalid/\">Renew here</a> & <b>now</b> =)");

// This finds the file-name line edit of Qt's widget-based file dialog by its object name. It
// returns null when no such child exists, and the file tests then fail on QVERIFY(name).
QLineEdit* fileNameEdit(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

// These registrations let QTest::addColumn and QFETCH carry the dialog seam's enum and flag types
// in the data tables.
Q_DECLARE_METATYPE(Dialogs::Icon)
Q_DECLARE_METATYPE(Dialogs::Button)
Q_DECLARE_METATYPE(Dialogs::Buttons)

class TestWidgetDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void messageBox_data();
    void messageBox();
    void boxBelongsToTheViewsWindow_data();
    void boxBelongsToTheViewsWindow();
    void boxOfAHiddenWindowIsOnTheScreen();
    void openFile();
    void openFileCancelled();
    void folder();
    void textInput_data();
    void textInput();
    void windowClosedUnderTheDialog_data();
    void windowClosedUnderTheDialog();
    void clientRestart_data();
    void clientRestart();
    void clientRestartAskedAgainWhileOpen();
    void hostKeyChange_data();
    void hostKeyChange();

private:
    // The file dialogs remember their folders in the user's settings: here, in a throw-away home.
    std::unique_ptr<TestSupport::TempHome> m_home;
    // A page inside a window, as the forms sit in the main window.
    std::unique_ptr<QWidget> m_window;
    // m_page sits in the window's layout and m_carrier is a child of m_page. This chain lets
    // parentWindow walk from a carrier up to m_window.
    QWidget* m_page = nullptr;
    ViewSignals* m_carrier = nullptr;
    // The temporary folder that the file and folder tests start in and fill.
    QTemporaryDir m_dir;
    // One WidgetDialogs instance serves every test. clientRestartAskedAgainWhileOpen depends on a
    // repeat call reaching the same object.
    WidgetDialogs m_dialogs;
};

void TestWidgetDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The throw-away home is created before any dialog runs, so that the folders the file dialogs
    // remember in the user's settings are written there.
    m_home = std::make_unique<TestSupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Main window"));
    m_window->resize(400, 300);
    auto* layout = new QVBoxLayout(m_window.get());
    m_page = new QWidget;
    layout->addWidget(m_page);
    m_carrier = new ViewSignals(m_page);
    // The window is shown and exposed before any dialog is parented to it, so each dialog opens
    // over a visible top-level window.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWidgetDialogs::cleanupTestCase()
{
    // The window is deleted first, which also deletes m_page and m_carrier, and the home is
    // released after it.
    m_window.reset();
    m_home.reset();
}

void TestWidgetDialogs::messageBox_data()
{
    QTest::addColumn<Dialogs::Icon>("icon");
    QTest::addColumn<Dialogs::Buttons>("buttons");
    QTest::addColumn<Dialogs::Button>("defaultButton");
    // A row either names a button, which is clicked by its visible text, or gives a key that is
    // pressed on the focused widget.
    QTest::addColumn<QString>("press"); // a button's name, "Return" or "Escape"
    QTest::addColumn<Dialogs::Button>("answer");
    QTest::addColumn<QString>("screenshot");

    // Wrapping Yes in Buttons first makes the | operator build a Buttons flag set rather than
    // combine raw enum values.
    const Dialogs::Buttons yesNo = Dialogs::Buttons(Dialogs::Yes) | Dialogs::No;
    const Dialogs::Buttons yesNoCancel = yesNo | Dialogs::Cancel;
    QTest::newRow("information, OK")
        << Dialogs::Icon::Information << Dialogs::Buttons(Dialogs::Ok) << Dialogs::Ok << "OK"
        << Dialogs::Ok << "messagebox_plaintext";
    QTest::newRow("warning, Return")
        << Dialogs::Icon::Warning << Dialogs::Buttons(Dialogs::Ok) << Dialogs::Ok << "Return"
        << Dialogs::Ok << "";
    // A QMessageBox with a single button makes that button its escape button, so Escape answers
    // Ok.
    QTest::newRow("critical, Escape answers its only button")
        << Dialogs::Icon::Critical << Dialogs::Buttons(Dialogs::Ok) << Dialogs::Ok << "Escape"
        << Dialogs::Ok << "";
    QTest::newRow("question, Return presses the default Yes")
        << Dialogs::Icon::Question << yesNo << Dialogs::Yes << "Return" << Dialogs::Yes
        << "messagebox_question";
    QTest::newRow("question, Return presses the default No")
        << Dialogs::Icon::Question << yesNo << Dialogs::No << "Return" << Dialogs::No << "";
    QTest::newRow("question, No clicked")
        << Dialogs::Icon::Question << yesNo << Dialogs::Yes << "No" << Dialogs::No << "";
    QTest::newRow("question, Yes clicked")
        << Dialogs::Icon::Question << yesNo << Dialogs::No << "Yes" << Dialogs::Yes << "";
    QTest::newRow("question, Escape is No")
        << Dialogs::Icon::Question << yesNo << Dialogs::Yes << "Escape" << Dialogs::No << "";
    // With Cancel among the buttons, Escape picks Cancel over No. Without Cancel, as in the row
    // before, Escape answers No.
    QTest::newRow("question with Cancel, Escape is Cancel")
        << Dialogs::Icon::Question << yesNoCancel << Dialogs::Yes << "Escape" << Dialogs::Cancel
        << "";
}

void TestWidgetDialogs::messageBox()
{
    QFETCH(Dialogs::Icon, icon);
    QFETCH(Dialogs::Buttons, buttons);
    QFETCH(Dialogs::Button, defaultButton);
    QFETCH(QString, press);
    QFETCH(Dialogs::Button, answer);
    QFETCH(QString, screenshot);

    // The title also contains tags and must come back exactly as written.
    const QString title = QStringLiteral("Warning <i>from</i> the service");
    ModalDriver driver([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), markupText);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // qt_msgbox_label is the label QMessageBox uses for its text. The box's format and this
        // label's format are both checked, so markupText is shown character for character rather
        // than as a link and bold type.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), markupText);
        QCOMPARE(int(box->icon()), int(icon));
        // Both sides are converted to int, so the comparison is of the raw flag bits. For example,
        // Yes|No must equal the box's standard buttons exactly, with no extra Cancel.
        QCOMPARE(int(box->standardButtons()), int(buttons.toInt()));
        QCOMPARE(int(box->standardButton(box->defaultButton())), int(defaultButton));
        if (!screenshot.isEmpty())
            QVERIFY(!TestSupport::saveScreenshot(box, screenshot).isEmpty());

        // A key press goes to the focused widget and returns at once, so no button search follows.
        if (press == QLatin1String("Return") || press == QLatin1String("Escape")) {
            QTest::keyClick(TestSupport::focusTarget(box),
                            press == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : box->buttons()) {
            // Buttons are matched by visible text with the mnemonic ampersand removed, so "&Yes"
            // matches "Yes". If several buttons match, the last one wins.
            if (candidate->text().remove(QLatin1Char('&')) == press)
                button = candidate;
        }
        QVERIFY2(button, qPrintable(press));
        QTest::mouseClick(button, Qt::LeftButton);
    });

    Dialogs::Message message;
    message.parent = m_carrier;
    message.icon = icon;
    message.title = title;
    message.text = markupText;
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    // showMessage returns the Button that ended the box, whether it was clicked or chosen by
    // Return or Escape.
    QCOMPARE(m_dialogs.showMessage(message), answer);
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestWidgetDialogs::boxBelongsToTheViewsWindow_data()
{
    QTest::addColumn<bool>("withCarrier");
    QTest::addColumn<bool>("widgetView");

    QTest::newRow("a page's carrier") << true << true;
    QTest::newRow("a carrier without a widget view") << true << false;
    QTest::newRow("no carrier") << false << false;
}

void TestWidgetDialogs::boxBelongsToTheViewsWindow()
{
    QFETCH(bool, withCarrier);
    QFETCH(bool, widgetView);

    // A carrier with no widget parent. parentWindow must return null for it, as it does for a null
    // carrier.
    ViewSignals viewless(nullptr);
    // The rows map to three carriers: m_carrier, which lies inside m_page and so resolves to
    // m_window; the viewless carrier; and nullptr. Only the first expects a parent.
    ViewSignals* carrier = withCarrier ? (widgetView ? m_carrier : &viewless) : nullptr;
    QWidget* expected = widgetView ? m_window.get() : nullptr;
    QCOMPARE(WidgetDialogs::parentWindow(carrier), expected);

    // This non-null value is never dereferenced. It makes the parent comparison fail when expected
    // is null and the callback never ran to overwrite it.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    bool modal = false;
    ModalDriver driver([&](QWidget* shown) {
        parent = shown->parentWidget();
        // The box must be modal even when it has no parent window.
        modal = shown->isModal();
        QTest::keyClick(TestSupport::focusTarget(shown), Qt::Key_Return);
    });
    QCOMPARE(m_dialogs.information(carrier, QStringLiteral("Title"), QStringLiteral("Text")),
             Dialogs::Ok);
    QVERIFY(driver.answered());
    QCOMPARE(parent, expected);
    QVERIFY(modal);
}

void TestWidgetDialogs::boxOfAHiddenWindowIsOnTheScreen()
{
    // The main window waits hidden in the tray while a page's presenter reports something.
    QWidget hidden;
    // The parent lies far off any screen. The box still takes it as parent but must be placed
    // wholly within the primary screen.
    hidden.move(-2000, -2000);
    ViewSignals carrier(&hidden);
    QRect shownAt;
    ModalDriver driver([&](QWidget* shown) {
        QCOMPARE(shown->parentWidget(), &hidden);
        shownAt = shown->frameGeometry();
        QTest::keyClick(TestSupport::focusTarget(shown), Qt::Key_Return);
    });
    QCOMPARE(m_dialogs.warning(&carrier, QStringLiteral("Warning"), QStringLiteral("Text")),
             Dialogs::Ok);
    QVERIFY(driver.answered());
    // The frame geometry captured while the box was open must fit inside the primary screen. The
    // failure message prints where the box was.
    QVERIFY2(QGuiApplication::primaryScreen()->geometry().contains(shownAt),
             qPrintable(QStringLiteral("%1,%2").arg(shownAt.x()).arg(shownAt.y())));
}

void TestWidgetDialogs::openFile()
{
    // The name includes a space and an ampersand and must come back unchanged. The file is created
    // empty, because the dialog is in ExistingFile mode and needs the file to exist.
    const QString file = m_dir.filePath(QStringLiteral("ubuntu & friends.torrent"));
    QFile touch(file);
    QVERIFY(touch.open(QIODevice::WriteOnly));
    touch.close();

    ModalDriver driver([&](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open torrent file"));
        // The dialog opens in request.folder. Both sides are turned into absolute paths, so
        // different spellings of the same folder still compare equal.
        QCOMPARE(dialog->directory().absolutePath(), QDir(m_dir.path()).absolutePath());
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Torrent files (*.torrent)")});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(!TestSupport::saveScreenshot(dialog, QStringLiteral("filedialog")).isEmpty());
        QLineEdit* name = fileNameEdit(dialog);
        QVERIFY(name);
        // The name is typed relative to the dialog's current folder, and Return accepts it.
        TestSupport::typeText(name, QStringLiteral("ubuntu & friends.torrent"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    Dialogs::FileRequest request;
    request.parent = m_carrier;
    request.caption = QStringLiteral("Open torrent file");
    request.folder = m_dir.path();
    request.filter = QStringLiteral("Torrent files (*.torrent)");
    // Comparing through QFileInfo lets the returned path and the expected path match even when
    // they are spelled differently.
    QCOMPARE(QFileInfo(m_dialogs.openFileName(request)), QFileInfo(file));
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestWidgetDialogs::openFileCancelled()
{
    ModalDriver driver([](QWidget* shown) {
        QTest::keyClick(TestSupport::focusTarget(shown), Qt::Key_Escape);
    });
    Dialogs::FileRequest request;
    request.parent = m_carrier;
    request.caption = QStringLiteral("Open torrent file");
    request.folder = m_dir.path();
    request.filter = QStringLiteral("Torrent files (*.torrent)");
    // A cancelled file dialog yields an empty string, not the starting folder.
    QCOMPARE(m_dialogs.openFileName(request), QString());
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestWidgetDialogs::folder()
{
    // mkpath creates both levels at once. The non-ASCII folder name must survive the round trip
    // through the dialog.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Downloads/Grüße")));
    const QString target = m_dir.filePath(QStringLiteral("Downloads/Grüße"));

    ModalDriver driver([&](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose path to save the torrent"));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // Directory mode with ShowDirsOnly means the user can only choose folders, not files.
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog->directory().absolutePath(), QDir(m_dir.path()).absolutePath());
        QVERIFY(!TestSupport::saveScreenshot(dialog, QStringLiteral("folderdialog")).isEmpty());
        QLineEdit* name = fileNameEdit(dialog);
        QVERIFY(name);
        // The full target path is typed, so the answer does not depend on which folder the dialog
        // shows.
        TestSupport::typeText(name, target);
        QTest::keyClick(name, Qt::Key_Return);
    });
    Dialogs::FolderRequest request;
    request.parent = m_carrier;
    request.caption = QStringLiteral("Choose path to save the torrent");
    request.folder = m_dir.path();
    QCOMPARE(QFileInfo(m_dialogs.existingFolder(request)), QFileInfo(target));
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestWidgetDialogs::textInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("hasAnswer");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("a magnet link with & and =, non-ASCII")
        << "magnet:?xt=urn:btih:0123456789abcdef&dn=Grüße" << true << true << "textinputdialog";
    // Accepting an empty field gives a value that holds an empty string, which differs from the
    // nullopt that a cancel gives.
    QTest::newRow("accepted empty") << "" << true << true << "";
    QTest::newRow("cancelled") << "magnet:?xt=urn:btih:0123" << false << false << "";
}

void TestWidgetDialogs::textInput()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(bool, hasAnswer);
    QFETCH(QString, screenshot);

    // The tags and the 25 trailing spaces are part of the label. labelText must return them
    // unchanged, and the shown label must use plain text.
    const QString label = QStringLiteral("Please paste the <b>Magnet URI</b> in the field below:")
                          + QString(25, QLatin1Char(' '));
    ModalDriver driver([&](QWidget* shown) {
        auto* dialog = qobject_cast<QInputDialog*>(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvalis"));
        QCOMPARE(dialog->labelText(), label);
        QCOMPARE(dialog->textEchoMode(), QLineEdit::Normal);
        // The first QLabel found is taken as the one that shows the request's label.
        auto* shownLabel = dialog->findChild<QLabel*>();
        QVERIFY(shownLabel);
        QCOMPARE(shownLabel->textFormat(), Qt::PlainText);
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        // The request sets no initial text, so the field starts empty.
        QCOMPARE(field->text(), QString());
        TestSupport::typeText(field, typed);
        if (!screenshot.isEmpty())
            QVERIFY(!TestSupport::saveScreenshot(dialog, screenshot).isEmpty());
        QTest::keyClick(field, accept ? Qt::Key_Return : Qt::Key_Escape);
    });
    Dialogs::TextRequest request;
    request.parent = m_carrier;
    request.title = QStringLiteral("Corvalis");
    request.label = label;
    // textInput returns nullopt when the dialog is cancelled and a value when it is accepted.
    const std::optional<QString> answer = m_dialogs.textInput(request);
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
    QCOMPARE(answer.has_value(), hasAnswer);
    if (hasAnswer)
        QCOMPARE(*answer, typed);
}

void TestWidgetDialogs::windowClosedUnderTheDialog_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("message box") << "message";
    QTest::newRow("file dialog") << "file";
    QTest::newRow("folder dialog") << "folder";
    QTest::newRow("text input") << "text";
}

void TestWidgetDialogs::windowClosedUnderTheDialog()
{
    QFETCH(QString, kind);
    // The window the dialog belongs to goes away while the dialog is open (the program
    // quits from the tray): the dialog goes with it and counts as cancelled.
    auto* window = new QWidget;
    // Neither window nor carrier is owned by the test. Deleting the window in the callback also
    // deletes the carrier.
    auto* carrier = new ViewSignals(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    ModalDriver driver([&](QWidget* shown) {
        QCOMPARE(shown->parentWidget(), window);
        // Deleting the parent destroys the dialog while its exec() loop is still running. Each
        // kind of dialog must then return its cancel value: No, an empty path, an empty path, or
        // nullopt.
        delete window;
    });

    if (kind == QLatin1String("message")) {
        QCOMPARE(m_dialogs.question(carrier, QStringLiteral("Question"), QStringLiteral("Quit?")),
                 Dialogs::No);
    } else if (kind == QLatin1String("file")) {
        Dialogs::FileRequest request;
        request.parent = carrier;
        QCOMPARE(m_dialogs.openFileName(request), QString());
    } else if (kind == QLatin1String("folder")) {
        Dialogs::FolderRequest request;
        request.parent = carrier;
        QCOMPARE(m_dialogs.existingFolder(request), QString());
    } else {
        Dialogs::TextRequest request;
        request.parent = carrier;
        QVERIFY(!m_dialogs.textInput(request).has_value());
    }
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestWidgetDialogs::clientRestart_data()
{
    QTest::addColumn<bool>("builtin");
    QTest::addColumn<bool>("clearBox");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("outcome");
    // builtin only switches the sentence. clearBox clicks the always-ask box before the button,
    // and answer.alwaysAsk must be its negation.
    QTest::newRow("yes, keep asking") << false << false << "yesButton" << int(Dialogs::ClientRestartAnswer::Accepted);
    QTest::newRow("yes, never again") << true << true << "yesButton" << int(Dialogs::ClientRestartAnswer::Accepted);
    QTest::newRow("no") << false << true << "noButton" << int(Dialogs::ClientRestartAnswer::Rejected);
}

void TestWidgetDialogs::clientRestart()
{
    QFETCH(bool, builtin);
    QFETCH(bool, clearBox);
    QFETCH(QString, button);
    QFETCH(int, outcome);
    ModalDriver driver([&](QWidget* shown) {
        auto* dialog = qobject_cast<Gui::ClientRestartDialog*>(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvalis"));
        // The request's title, client name and builtin flag must all reach the dialog that is
        // shown.
        QCOMPARE(dialog->isBuiltinClient(), builtin);
        QCOMPARE(dialog->appName(), QStringLiteral("Vuze"));
        // The built-in variant names the program's restart; the external variant contains the
        // client name.
        QVERIFY(dialog->question().contains(builtin ? QStringLiteral("Corvalis will be automatically restarted")
                                                    : QStringLiteral("Vuze")));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("alwaysAskCheckBox"));
        // The always-ask box starts checked, because the request carries no always-ask value.
        QVERIFY(box && box->isChecked());
        if (clearBox)
            QTest::mouseClick(box, Qt::LeftButton);
        auto* pressed = dialog->findChild<QAbstractButton*>(button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
    });
    Dialogs::ClientRestartRequest request;
    request.parent = m_carrier;
    request.title = QStringLiteral("Corvalis");
    request.clientName = QStringLiteral("Vuze");
    request.builtinClient = builtin;
    const Dialogs::ClientRestartAnswer answer = m_dialogs.askClientRestart(request);
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
    QCOMPARE(int(answer.outcome), outcome);
    QCOMPARE(answer.alwaysAsk, !clearBox);
}

void TestWidgetDialogs::clientRestartAskedAgainWhileOpen()
{
    Dialogs::ClientRestartRequest request;
    request.parent = m_carrier;
    request.title = QStringLiteral("Corvalis");
    request.clientName = QStringLiteral("uTorrent");
    // Default-constructed here and filled only by the nested call inside the callback.
    Dialogs::ClientRestartAnswer second;
    ModalDriver driver([&](QWidget* shown) {
        // The tray menu chosen again while the question waits: the open dialog comes forward.
        second = m_dialogs.askClientRestart(request);
        QVERIFY(shown->isVisible());
        QTest::mouseClick(shown->findChild<QAbstractButton*>(QStringLiteral("noButton")), Qt::LeftButton);
    });
    const Dialogs::ClientRestartAnswer first = m_dialogs.askClientRestart(request);
    QVERIFY(driver.answered());
    QCOMPARE(int(second.outcome), int(Dialogs::ClientRestartAnswer::AlreadyOpen));
    // The first dialog still ends normally, and No gives Rejected.
    QCOMPARE(int(first.outcome), int(Dialogs::ClientRestartAnswer::Rejected));
}

// The question when a server's key changed: the program's name as the title, the state's
// sentence, the fingerprint to compare (selectable, whole), Disconnect the default and the
// answer of every way out but the trust button, which is never the default and not offered
// for a key the service publishes.
void TestWidgetDialogs::hostKeyChange_data()
{
    QTest::addColumn<bool>("pinned");
    // If a QPushButton has this object name it is clicked. Otherwise the text is split on spaces
    // and each word is pressed as a key.
    QTest::addColumn<QString>("answer"); // keys pressed, or the object name of a button clicked
    QTest::addColumn<int>("expected");
    const int disconnect = int(Dialogs::HostKeyAnswer::Disconnect);
    const int trust = int(Dialogs::HostKeyAnswer::TrustNewKey);
    QTest::newRow("Return disconnects") << false << "Return" << disconnect;
    QTest::newRow("Escape disconnects") << false << "Escape" << disconnect;
    // Tab moves the focus away from Disconnect. Return must still disconnect, because the trust
    // button is neither default nor autoDefault; the Tab step checks this.
    QTest::newRow("Return with the trust button focused") << false << "Tab Return" << disconnect;
    QTest::newRow("Disconnect clicked") << false << "disconnectButton" << disconnect;
    QTest::newRow("Trust clicked") << false << "trustButton" << trust;
    // With pinned set, the trust button is hidden and offersTrust() is false, so every answer
    // disconnects.
    QTest::newRow("pinned: nothing to trust") << true << "Return" << disconnect;
    QTest::newRow("pinned: Escape") << true << "Escape" << disconnect;
}

void TestWidgetDialogs::hostKeyChange()
{
    QFETCH(bool, pinned);
    QFETCH(QString, answer);
    QFETCH(int, expected);
    const QString fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
    // The name carries tags and an ampersand and must show literally in the plain-text sentence.
    const QString serverName = QStringLiteral("Local server B <b>&</b>");
    ModalDriver driver([&](QWidget* shown) {
        auto* dialog = qobject_cast<Gui::HostKeyDialog*>(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvalis"));
        QVERIFY(dialog->isModal());
        const auto* sentence = dialog->findChild<QLabel*>(QStringLiteral("sentenceLabel"));
        QVERIFY(sentence);
        QCOMPARE(sentence->textFormat(), Qt::PlainText);
        // arg(serverName, fingerprint) fills %1 and %2 in a single pass, so text inside the name
        // cannot be taken as a placeholder.
        QCOMPARE(sentence->text(), pinned
                     ? QStringLiteral("Server %1 did not show the identity that the service publishes for it "
                                      "(key %2). Someone may be intercepting your connection.").arg(serverName, fingerprint)
                     : QStringLiteral("The identity of server %1 has changed (new key %2). Someone may be "
                                      "intercepting your connection.").arg(serverName, fingerprint));
        const auto* key = dialog->findChild<QLabel*>(QStringLiteral("fingerprintLabel"));
        QVERIFY(key && key->isVisible());
        QCOMPARE(key->text(), fingerprint);
        QVERIFY(key->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // QFontInfo reports the font that was actually resolved, so fixedPitch reflects what is
        // drawn rather than what was asked for.
        QVERIFY(QFontInfo(key->font()).fixedPitch());
        // The label is at least as wide as the advance of the whole fingerprint, so none of it is
        // cut off.
        QVERIFY2(key->width() >= key->fontMetrics().horizontalAdvance(fingerprint), "the fingerprint is cut");
        auto* disconnectButton = dialog->findChild<QPushButton*>(QStringLiteral("disconnectButton"));
        auto* trustButton = dialog->findChild<QPushButton*>(QStringLiteral("trustButton"));
        QVERIFY(disconnectButton && trustButton);
        QCOMPARE(disconnectButton->text(), QStringLiteral("Disconnect"));
        QVERIFY(disconnectButton->isDefault());
        QCOMPARE(trustButton->isVisible(), !pinned);
        QCOMPARE(dialog->offersTrust(), !pinned);
        QCOMPARE(trustButton->text(), QStringLiteral("Trust the new key"));
        // A focused autoDefault button would become the default in a dialog. With both flags off,
        // Return on the trust button still goes to Disconnect.
        QVERIFY(!trustButton->isDefault() && !trustButton->autoDefault());
        if (!pinned) // apart from Disconnect, on the other side
            QVERIFY(trustButton->geometry().right() + 40 < disconnectButton->geometry().left());
        // Everything fits on the screen.
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Screenshots are taken only for these two data tags, so renaming either row stops its
        // screenshot.
        if (tag == QLatin1String("Return disconnects") || tag == QLatin1String("pinned: nothing to trust"))
            QVERIFY(!TestSupport::saveScreenshot(dialog, pinned ? QStringLiteral("hostkeydialog-pinned")
                                                                 : QStringLiteral("hostkeydialog")).isEmpty());
        // The key rows find no button by names such as "Return" or "Tab Return", so they fall
        // through to the key loop.
        if (auto* button = dialog->findChild<QPushButton*>(answer)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        for (const QString& key : answer.split(QLatin1Char(' '))) {
            // The focus is read again before each key because Tab moves it. If no widget has
            // focus, the key goes to the dialog.
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
            if (key == QLatin1String("Tab")) {
                QTest::keyClick(focused, Qt::Key_Tab);
                QVERIFY(!trustButton->isDefault());
                QVERIFY(disconnectButton->isDefault());
            } else {
                // Any word other than Tab or Return is sent as Escape.
                QTest::keyClick(focused, key == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
            }
        }
    });
    Dialogs::HostKeyRequest request;
    request.parent = m_carrier;
    request.title = QStringLiteral("Corvalis");
    request.serverName = serverName;
    request.fingerprint = fingerprint;
    request.pinned = pinned;
    // askHostKeyChange returns only after the dialog has ended, with the answer given by the
    // button or key that ended it.
    const Dialogs::HostKeyAnswer got = m_dialogs.askHostKeyChange(request);
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
    QCOMPARE(int(got), expected);
}

CORVALIS_XVFB_TEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
