// The Help And About page on a real display, used as a user would: its texts, the links
// that lose their underline under the pointer, the question sent as typed and then cleared.
#include "mvpgui/helpform.h"

#include "support/picturecheck.h"
#include "support/guitest.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using MvpCore::HelpViewSignals;
using MvpGui::HelpForm;

// Each slot gets a fresh form from init, tested on its own without a presenter; its output is
// watched only through the signals of viewSignals().
class TestHelpForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgetsAndTexts_data();
    void widgetsAndTexts();
    void versionAndLastCheck_data();
    void versionAndLastCheck();
    void sendEmitsTheTextAndKeepsItUntilTaken_data();
    void sendEmitsTheTextAndKeepsItUntilTaken();
    void nothingToSendWithoutAQuestion();
    void buttonsEmit_data();
    void buttonsEmit();
    void linksUnderlinedUntilThePointerComes_data();
    void linksUnderlinedUntilThePointerComes();
    void languageChangeKeepsTheValues();
    void screenshot();

private:
    template <typename Widget>
    Widget* child(const char* name) const
    {
        return m_form->findChild<Widget*>(QLatin1String(name));
    }

    std::unique_ptr<HelpForm> m_form;
};

void TestHelpForm::init()
{
    // The pointer starts away from the page.
    QCursor::setPos(2, 2);
    m_form = std::make_unique<HelpForm>();
    // A fixed position keeps the page away from the pointer resting at (2, 2), so no widget starts
    // out under the mouse.
    m_form->move(100, 100);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestHelpForm::cleanup()
{
    m_form.reset();
}

void TestHelpForm::widgetsAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");

    // One row per widget; the version and last-check labels are expected to be empty until set
    // from code.
    QTest::newRow("version") << "versionLabel" << "QLabel" << "";
    QTest::newRow("FAQ") << "faqButton" << "QPushButton" << "Read our FAQ and get most common answers";
    QTest::newRow("support page") << "supportPageButton" << "QPushButton" << "Visit support page";
    QTest::newRow("info glyph") << "infoGlyph" << "QWidget" << "";
    QTest::newRow("send") << "sendDataButton" << "QPushButton" << "Send support data";
    QTest::newRow("check") << "checkUpdatesButton" << "QPushButton" << "Check for updates";
    QTest::newRow("description")
        << "sendDataDescriptionLabel" << "QLabel"
        << "You can send us your question about the service right now. Please write it in the "
           "field below.";
    QTest::newRow("question") << "questionText" << "QPlainTextEdit" << "";
    QTest::newRow("line") << "line" << "QFrame" << "";
    QTest::newRow("conversation glyph") << "convGlyph" << "QWidget" << "";
    QTest::newRow("last check") << "lastUpdateLabel" << "QLabel" << "";
}

void TestHelpForm::widgetsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);

    // The title is checked in every row, so a changed title fails each row on its own.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Help And About"));
    // Every widget lies inside the page as the main window shows it.
    TestSupport::verifyFormWidget(m_form.get(), name, className, text, QRect(0, 0, 823, 435));
}

void TestHelpForm::versionAndLastCheck_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("shown");

    // An empty date shows nothing at all, not even the parentheses.
    QTest::newRow("never checked") << "" << "";
    QTest::newRow("checked") << "05.03.2025" << "(checked on 05.03.2025)";
}

void TestHelpForm::versionAndLastCheck()
{
    QFETCH(QString, date);
    QFETCH(QString, shown);

    // An earlier date is set first and then replaced, so the empty row proves setLastUpdate clears
    // old text instead of keeping it.
    m_form->setLastUpdate(QStringLiteral("01.01.2020"));
    m_form->setVersion(QStringLiteral("3.1.0"));
    m_form->setLastUpdate(date);
    QCOMPARE(child<QLabel>("versionLabel")->text(),
             QStringLiteral("<b>Current version of Corvalis is 3.1.0</b>"));
    QCOMPARE(child<QLabel>("lastUpdateLabel")->text(), shown);
}

void TestHelpForm::sendEmitsTheTextAndKeepsItUntilTaken_data()
{
    QTest::addColumn<QString>("question");

    QTest::newRow("plain") << "Where is my download?";
    // Characters that escaping or encoding would change, non-ASCII text and a newline must all
    // arrive exactly as typed.
    QTest::newRow("& and =") << "a & b = c?x=1&y=2 %20 +";
    QTest::newRow("non-ASCII") << "Grüße aus Köln, 東京 — ça va?";
    QTest::newRow("two lines") << "first line\nsecond line";
}

void TestHelpForm::sendEmitsTheTextAndKeepsItUntilTaken()
{
    QFETCH(QString, question);
    QSignalSpy sent(m_form->viewSignals(), &HelpViewSignals::sendDataTriggered);
    auto* editor = child<QPlainTextEdit>("questionText");
    auto* send = child<QPushButton>("sendDataButton");

    TestSupport::clickButton(send); // nothing typed yet: no question goes out
    // Clicking the viewport gives the editor focus before typing.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    TestSupport::typeText(editor, question);
    QCOMPARE(editor->toPlainText(), question);
    TestSupport::clickButton(send);

    // The click before typing sent nothing, so the single emission is the one with the typed
    // question.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), question);
    // The question stays where it was written until the service has it; meanwhile it can be
    // neither changed nor sent again.
    QCOMPARE(editor->toPlainText(), question);
    m_form->setSendingQuestion(true);
    QVERIFY(!send->isEnabled());
    QVERIFY(editor->isReadOnly());
    // Not taken: the user may send it again.
    m_form->setSendingQuestion(false);
    QVERIFY(send->isEnabled());
    QVERIFY(!editor->isReadOnly());
    QCOMPARE(editor->toPlainText(), question);
    // Taken: the editor is emptied.
    m_form->setSendingQuestion(true);
    m_form->clearQuestion();
    m_form->setSendingQuestion(false);
    QCOMPARE(editor->toPlainText(), QString());
    // With the editor emptied, the button stays disabled after sending ends, by the same rule
    // nothingToSendWithoutAQuestion checks.
    QVERIFY(!send->isEnabled());
}

void TestHelpForm::nothingToSendWithoutAQuestion()
{
    auto* editor = child<QPlainTextEdit>("questionText");
    auto* send = child<QPushButton>("sendDataButton");
    // An empty editor leaves the button disabled.
    QVERIFY(!send->isEnabled());
    // Spaces and a newline alone still count as no question; one visible character after them
    // enables the button.
    TestSupport::typeText(editor, QStringLiteral("  \n "));
    QVERIFY(!send->isEnabled());
    TestSupport::typeText(editor, QStringLiteral("?"));
    QVERIFY(send->isEnabled());
}

void TestHelpForm::buttonsEmit_data()
{
    QTest::addColumn<QString>("button");
    // Expected emission counts per signal for the clicked button; exactly one of them is 1 in each
    // row.
    QTest::addColumn<int>("faq");
    QTest::addColumn<int>("support");
    QTest::addColumn<int>("update");

    QTest::newRow("FAQ") << "faqButton" << 1 << 0 << 0;
    QTest::newRow("support page") << "supportPageButton" << 0 << 1 << 0;
    QTest::newRow("check for updates") << "checkUpdatesButton" << 0 << 0 << 1;
}

void TestHelpForm::buttonsEmit()
{
    QFETCH(QString, button);
    QFETCH(int, faq);
    QFETCH(int, support);
    QFETCH(int, update);

    QSignalSpy faqSpy(m_form->viewSignals(), &HelpViewSignals::faqLinkActivated);
    QSignalSpy supportSpy(m_form->viewSignals(), &HelpViewSignals::supportLinkActivated);
    QSignalSpy updateSpy(m_form->viewSignals(), &HelpViewSignals::updatePressed);
    QSignalSpy sendSpy(m_form->viewSignals(), &HelpViewSignals::sendDataTriggered);
    // No help button may emit the send signal; only the send button does that.
    TestSupport::clickButton(m_form->findChild<QPushButton*>(button));
    QCOMPARE(faqSpy.count(), faq);
    QCOMPARE(supportSpy.count(), support);
    QCOMPARE(updateSpy.count(), update);
    QCOMPARE(sendSpy.count(), 0);
}

void TestHelpForm::linksUnderlinedUntilThePointerComes_data()
{
    QTest::addColumn<QString>("link");

    QTest::newRow("FAQ") << "faqButton";
    QTest::newRow("support page") << "supportPageButton";
}

void TestHelpForm::linksUnderlinedUntilThePointerComes()
{
    QFETCH(QString, link);
    auto* button = m_form->findChild<QPushButton*>(link);
    // While the pointer is elsewhere, the links are flat buttons with a pointing hand and
    // underlined text.
    QVERIFY(button->isFlat());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(button->font().underline());

    // The real pointer of the display moves, as the user's mouse would.
    QCursor::setPos(button->mapToGlobal(QPoint(20, button->height() / 2)));
    // QTRY keeps processing events for up to five seconds until the hover state arrives.
    QTRY_VERIFY_WITH_TIMEOUT(button->underMouse(), 5000);
    QVERIFY(!button->font().underline());
    // Only the FAQ row saves a hover screenshot.
    if (link == QLatin1String("faqButton"))
        QVERIFY(!TestSupport::saveScreenshot(m_form.get(), QStringLiteral("helpform_hover")).isEmpty());

    // Moving the pointer back to its rest point must bring the underline back.
    QCursor::setPos(2, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!button->underMouse(), 5000);
    QVERIFY(button->font().underline());
}

void TestHelpForm::languageChangeKeepsTheValues()
{
    m_form->setVersion(QStringLiteral("3.1.0"));
    m_form->setLastUpdate(QStringLiteral("05.03.2025"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_form.get(), &change);
    QCOMPARE(child<QLabel>("versionLabel")->text(),
             QStringLiteral("<b>Current version of Corvalis is 3.1.0</b>"));
    QCOMPARE(child<QLabel>("lastUpdateLabel")->text(), QStringLiteral("(checked on 05.03.2025)"));
    // Retranslation must not reset the link font to one with no underline.
    QVERIFY(child<QPushButton>("faqButton")->font().underline());
}

void TestHelpForm::screenshot()
{
    m_form->setVersion(QStringLiteral("3.1.0"));
    m_form->setLastUpdate(QStringLiteral("05.03.2025"));
    // Typing a question makes the send button enabled for the picture.
    TestSupport::typeText(child<QPlainTextEdit>("questionText"),
                          QStringLiteral("My download stays at 0 B/s after connecting."));
    const QString path = TestSupport::saveScreenshot(m_form.get(), QStringLiteral("helpform"));
    QVERIFY(!path.isEmpty());
    // The version and the last check, the links, and the question typed, ready to send.
    TestSupport::PictureCheck picture(path, m_form.get());
    for (const char* part : {"versionLabel", "lastUpdateLabel", "faqButton", "supportPageButton", "questionText",
                             "sendDataButton", "checkUpdatesButton"})
        QVERIFY2(picture.shows(child<QWidget>(part)), qPrintable(picture.failure()));
    QCOMPARE(child<QLabel>("lastUpdateLabel")->text(), QStringLiteral("(checked on 05.03.2025)"));
    // A typed question enables sending, as nothingToSendWithoutAQuestion requires.
    QVERIFY(child<QPushButton>("sendDataButton")->isEnabled());

    // On its way: the question stays in sight, the button waits.
    m_form->setSendingQuestion(true);
    // The second picture shows the sending state; the question text must stay unchanged in it.
    const QString sending = TestSupport::saveScreenshot(m_form.get(), QStringLiteral("helpform-sending"));
    TestSupport::PictureCheck sendingPicture(sending, m_form.get());
    QVERIFY2(sendingPicture.shows(child<QWidget>("questionText")), qPrintable(sendingPicture.failure()));
    QVERIFY2(sendingPicture.shows(child<QWidget>("sendDataButton")), qPrintable(sendingPicture.failure()));
    QVERIFY(!child<QPushButton>("sendDataButton")->isEnabled());
    QCOMPARE(child<QPlainTextEdit>("questionText")->toPlainText(),
             QStringLiteral("My download stays at 0 B/s after connecting."));
}

CORVALIS_XVFB_TEST_MAIN(TestHelpForm)
#include "tst_helpform.moc"
