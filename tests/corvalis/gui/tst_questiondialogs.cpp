// The close and client restart dialogs on a real display, answered as a user would: their
// question, the always-ask box, and how Yes, No, Return and Escape end them.
#include "gui/clientrestartdialog.h"
#include "gui/closedialog.h"

#include "support/guitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using Gui::ClientRestartDialog;
using Gui::CloseDialog;
using Gui::QuestionDialog;
using TestSupport::ModalDriver;

namespace {

// The exact question the close dialog builds once its app name is set. It is checked both through
// question() and on the label the user reads.
const QString closeQuestion = QStringLiteral("Do you really want to exit Corvalis?");

template <typename Widget>
Widget* child(QWidget* dialog, const char* name)
{
    // The lookup goes by object name, so the tests depend on the object names the dialogs give
    // their children, such as questionLabel or yesButton.
    return dialog->findChild<Widget*>(QLatin1String(name));
}

// What the user sees of a dialog on the screen: every text in full, at the middle of the
// screen, at its own fixed size.
void verifyShown(QuestionDialog* dialog)
{
    // When the minimum and maximum both equal the current size, the user cannot resize the dialog.
    QCOMPARE(dialog->minimumSize(), dialog->size());
    QCOMPARE(dialog->maximumSize(), dialog->size());
    auto* question = child<QLabel>(dialog, "questionLabel");
    QVERIFY(question);
    // heightForWidth at the label's current width is the height its wrapped text needs. If that is
    // more than the label's real height, the last lines are clipped.
    QVERIFY2(question->heightForWidth(question->width()) <= question->height(),
             "the question is cut off");
    // Each visible child's rectangle is mapped into dialog coordinates and must lie inside the
    // dialog. A failure names the child by its object name.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (widget->isVisible())
            QVERIFY2(dialog->rect().contains(QRect(widget->mapTo(dialog, QPoint()), widget->size())),
                     qPrintable(widget->objectName()));
    }
    // The dialog's frame centre is compared with the centre of the primary screen's available
    // area. It may be up to 2 pixels away in Manhattan distance to allow for rounding; for
    // example, (961,540) against (960,540) gives 1.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((dialog->frameGeometry().center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre at %1,%2")
                            .arg(dialog->frameGeometry().center().x())
                            .arg(dialog->frameGeometry().center().y())));
}

} // namespace

class TestQuestionDialogs : public QObject
{
    Q_OBJECT

private slots:
    void closeDialogDesign();
    void closeDialogAnswers_data();
    void closeDialogAnswers();
    void restartQuestion_data();
    void restartQuestion();
    void showsWhileItsWindowIsHidden();
    void languageChangeKeepsTheQuestion();
};

void TestQuestionDialogs::closeDialogDesign()
{
    CloseDialog dialog;
    dialog.setAppName(QStringLiteral("Corvalis"));
    dialog.setWindowTitle(QStringLiteral("Corvalis"));

    QCOMPARE(dialog.objectName(), QStringLiteral("CloseDialog"));
    // Masking with WindowType_Mask drops the hint bits, so only the window type is compared; the
    // hints are tested one by one below.
    QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    QCOMPARE(dialog.question(), closeQuestion);
    QCOMPARE(child<QLabel>(&dialog, "questionLabel")->text(), closeQuestion);
    auto* icon = child<QLabel>(&dialog, "iconLabel");
    QVERIFY(icon);
    // Both the label and its pixmap must be 32x32. The pixmap is measured in device-independent
    // pixels, so a 64x64 pixmap with a device pixel ratio of 2 also passes.
    QCOMPARE(icon->size(), QSize(32, 32));
    QVERIFY(!icon->pixmap().isNull());
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    QCOMPARE(child<QCheckBox>(&dialog, "alwaysAskCheckBox")->text(),
             QStringLiteral("Always perform this check"));
    QVERIFY(dialog.isAlwaysAskChecked());
    QCOMPARE(child<QPushButton>(&dialog, "yesButton")->text(), QStringLiteral("Yes"));
    QCOMPARE(child<QPushButton>(&dialog, "noButton")->text(), QStringLiteral("No"));
    QVERIFY(child<QWidget>(&dialog, "questionPanel"));
    QVERIFY(child<QWidget>(&dialog, "line"));
    QVERIFY(child<QWidget>(&dialog, "buttonPanel"));

    // The driver's callback receives the widget that exec() shows and answers it from inside the
    // modal loop. Without reject() the exec() call below would not return.
    ModalDriver driver([](QWidget* shown) {
        verifyShown(static_cast<QuestionDialog*>(shown));
        QVERIFY(!TestSupport::saveScreenshot(shown, QStringLiteral("closedialog")).isEmpty());
        static_cast<QDialog*>(shown)->reject();
    });
    dialog.exec();
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestQuestionDialogs::closeDialogAnswers_data()
{
    QTest::addColumn<QString>("action");
    // The always-ask box starts checked, as closeDialogDesign verifies, so one click clears it.
    // The last check of closeDialogAnswers expects isAlwaysAskChecked() to equal the negation of
    // this flag.
    QTest::addColumn<bool>("clearAlwaysAsk");
    QTest::addColumn<int>("result");

    QTest::newRow("Yes") << "yes" << false << int(QDialog::Accepted);
    QTest::newRow("Yes, always-ask cleared") << "yes" << true << int(QDialog::Accepted);
    QTest::newRow("No") << "no" << false << int(QDialog::Rejected);
    QTest::newRow("No, always-ask cleared") << "no" << true << int(QDialog::Rejected);
    // Return accepts, as Yes does, and Escape rejects, as No does. Both are sent as key presses to
    // whatever focusTarget returns for the shown dialog.
    QTest::newRow("Return presses Yes") << "return" << false << int(QDialog::Accepted);
    QTest::newRow("Escape is No") << "escape" << true << int(QDialog::Rejected);
}

void TestQuestionDialogs::closeDialogAnswers()
{
    QFETCH(QString, action);
    QFETCH(bool, clearAlwaysAsk);
    QFETCH(int, result);

    CloseDialog dialog;
    dialog.setAppName(QStringLiteral("Corvalis"));
    ModalDriver driver([&](QWidget* shown) {
        // The box is cleared before the answer, so that the dialog keeps its state after it
        // closes, whichever way it ends.
        if (clearAlwaysAsk)
            TestSupport::clickButton(child<QCheckBox>(shown, "alwaysAskCheckBox"));
        if (action == QLatin1String("yes"))
            QTest::mouseClick(child<QPushButton>(shown, "yesButton"), Qt::LeftButton);
        else if (action == QLatin1String("no"))
            QTest::mouseClick(child<QPushButton>(shown, "noButton"), Qt::LeftButton);
        else
            QTest::keyClick(TestSupport::focusTarget(shown),
                            action == QLatin1String("return") ? Qt::Key_Return : Qt::Key_Escape);
    });
    // exec() returns QDialog::Accepted or QDialog::Rejected as an int, which is why the data
    // stores the results as int.
    QCOMPARE(dialog.exec(), result);
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
    QCOMPARE(dialog.isAlwaysAskChecked(), !clearAlwaysAsk);
}

void TestQuestionDialogs::restartQuestion_data()
{
    // builtin switches the sentence between naming the program itself and naming the external
    // client given in client. In the built-in row the client name never appears in the question.
    QTest::addColumn<bool>("builtin");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("built-in client")
        << true << "Undefined client"
        << "You are going to change connection settings. Corvalis will be automatically restarted."
        << "clientrestartdialog_builtin";
    QTest::newRow("uTorrent")
        << false << "uTorrent"
        << "You are going to change connection settings. Your secure torrent-client uTorrent will "
           "be automatically restarted."
        << "clientrestartdialog_external";
    // A client name with tags must appear literally in the question, and the label must use plain
    // text. An empty screenshot name means that no screenshot is saved for the row.
    QTest::newRow("a name with markup stays text")
        << false << "<b>Vuze</b>"
        << "You are going to change connection settings. Your secure torrent-client <b>Vuze</b> "
           "will be automatically restarted."
        << "";
}

void TestQuestionDialogs::restartQuestion()
{
    QFETCH(bool, builtin);
    QFETCH(QString, client);
    QFETCH(QString, question);
    QFETCH(QString, screenshot);

    ClientRestartDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("ClientRestartDialog"));
    dialog.setWindowTitle(QStringLiteral("Corvalis"));
    dialog.setAppName(client);
    dialog.setBuiltinClient(builtin);
    // The box is cleared before exec(). The final check shows that answering Yes leaves it
    // unchecked.
    dialog.setAlwaysAskChecked(false);
    QCOMPARE(dialog.question(), question);
    auto* label = child<QLabel>(&dialog, "questionLabel");
    QCOMPARE(label->text(), question);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!dialog.isAlwaysAskChecked());

    ModalDriver driver([&](QWidget* shown) {
        // This uses &dialog rather than shown, because shown is the same ClientRestartDialog.
        verifyShown(&dialog);
        if (!screenshot.isEmpty())
            QVERIFY(!TestSupport::saveScreenshot(shown, screenshot).isEmpty());
        QTest::mouseClick(child<QPushButton>(shown, "yesButton"), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.answered());
    QVERIFY(!dialog.isAlwaysAskChecked());
}

void TestQuestionDialogs::showsWhileItsWindowIsHidden()
{
    // Exit is chosen from the tray while the main window is hidden there.
    QWidget window;
    // The dialog is parented to a window that is never shown, and the window deletes it when the
    // test ends.
    auto* dialog = new CloseDialog(&window);
    dialog->setAppName(QStringLiteral("Corvalis"));
    QVERIFY(!window.isVisible());
    ModalDriver driver([](QWidget* shown) {
        // A hidden parent must not keep the dialog hidden, because the user has to see the
        // question in order to answer it.
        QVERIFY(shown->isVisible());
        QTest::mouseClick(child<QPushButton>(shown, "noButton"), Qt::LeftButton);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(driver.answered());
    QVERIFY(!driver.forcedClose());
}

void TestQuestionDialogs::languageChangeKeepsTheQuestion()
{
    ClientRestartDialog dialog;
    dialog.setAppName(QStringLiteral("Vuze"));
    const QString before = dialog.question();
    // The LanguageChange event is delivered synchronously, as a retranslation would be. The
    // question must be rebuilt from the stored app name and not reset, and the Yes text must
    // survive.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.question(), before);
    QCOMPARE(child<QPushButton>(&dialog, "yesButton")->text(), QStringLiteral("Yes"));
}

CORVALIS_XVFB_TEST_MAIN(TestQuestionDialogs)
#include "tst_questiondialogs.moc"
