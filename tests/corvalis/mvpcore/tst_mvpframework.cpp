// The presenter framework: view signals through their carriers, and the scripted dialog seam
// that presenter tests answer.
#include "mvpcore/iclientview.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/presenter.h"

#include "support/scripteddialogs.h"
#include "support/testclientview.h"
#include "support/testgeneralsettingsview.h"
#include "support/testhelpview.h"
#include "support/testmainview.h"
#include "support/teststatisticsview.h"

#include <QTest>

using MvpCore::IDialogs;
using TestSupport::ScriptedDialogs;

namespace {

// A presenter that connects to every page's signals the way real presenters do.
class ProbePresenter : public QObject, public MvpCore::Presenter
{
public:
    // Stores the view before connecting, because connectModelView dereferences m_view. Connecting
    // in the constructor means the probe records signals from the moment it exists.
    explicit ProbePresenter(TestSupport::TestMainView* view)
        : m_view(view)
    {
        connectModelView();
    }

    // Both model updates do nothing: the probe only records which signals arrive, so routing can
    // be checked without any model.
    void updateModel() override {}
    void updateView() override {}
    // Each connection goes through the page's viewSignals() carrier, not the page itself. Each
    // emission appends one string to seen. Every lambda uses this probe as its context, so the
    // connections end when the probe is destroyed.
    void connectModelView() override
    {
        connect(m_view->viewSignals(), &MvpCore::MainViewSignals::encModeChanged, this,
                [this](int mode) { seen << QStringLiteral("encModeChanged(%1)").arg(mode); });
        connect(m_view->clientView()->viewSignals(), &MvpCore::ClientViewSignals::installActionTriggered,
                this, [this](Torrent::Client::ClientType type) {
                    // Casting to int makes the record show the client type's numeric value.
                    // viewSignalsReachPresenters expects VuzeClient to appear as 3.
                    seen << QStringLiteral("installActionTriggered(%1)").arg(int(type));
                });
        connect(m_view->helpView()->viewSignals(), &MvpCore::HelpViewSignals::sendDataTriggered, this,
                [this](const QString& text) { seen << "sendDataTriggered(" + text + ")"; });
        connect(m_view->statisticsView()->viewSignals(),
                &MvpCore::StatisticsViewSignals::clearStatisticsTriggered, this,
                [this] { seen << QStringLiteral("clearStatisticsTriggered"); });
        connect(m_view->generalSettingsView()->viewSignals(),
                &MvpCore::GeneralSettingsViewSignals::updateActionTriggered, this,
                [this] { seen << QStringLiteral("updateActionTriggered"); });
    }

    // Public so that tests can read it directly. Sender and probe share a thread, so the lambdas
    // run inside each emit and the list grows in emission order.
    QStringList seen;

private:
    // Not owned: the Window holding this view must outlive the probe.
    TestSupport::TestMainView* m_view;
};

// A main window with the four page views a presenter needs here.
struct Window
{
    // The probe reaches each page through the main view's accessors, so these pointers must be set
    // before a presenter is built from main.
    Window()
    {
        main.client = &client;
        main.help = &help;
        main.statistics = &statistics;
        main.generalSettings = &general;
    }

    // The constructor points main at the sibling members below. A copied Window would therefore
    // still point at the original's pages.
    TestSupport::TestMainView main;
    TestSupport::TestClientView client;
    TestSupport::TestHelpView help;
    TestSupport::TestStatisticsView statistics;
    TestSupport::TestGeneralSettingsView general;
};

} // namespace

class TestMvpFramework : public QObject
{
    Q_OBJECT

private slots:
    void viewSignalsReachPresenters();
    void viewSignalsKnowTheirForm();
    void presenterBaseLeavesSettingsAlone();
    void dialogsAnswerInOrderPerKind();
    void dialogBoxesCarryTheirShape_data();
    void dialogBoxesCarryTheirShape();
    void unansweredDialogIsCancelled();
};

// Emits once through each carrier and expects exactly these five records, in emission order. The
// help text's ampersand, equals sign and non-ASCII letter check that the string arrives unchanged.
void TestMvpFramework::viewSignalsReachPresenters()
{
    Window window;
    ProbePresenter presenter(&window.main);

    // Emitting on each page's carrier member reaches the probe, so it is the same object the probe
    // got from viewSignals().
    emit window.main.carrier.encModeChanged(1);
    emit window.client.carrier.installActionTriggered(Torrent::Client::VuzeClient);
    emit window.help.carrier.sendDataTriggered(QStringLiteral("a & b = ü"));
    emit window.statistics.carrier.clearStatisticsTriggered();
    emit window.general.carrier.updateActionTriggered();
    QCOMPARE(presenter.seen, QStringList({"encModeChanged(1)", "installActionTriggered(3)",
                                          "sendDataTriggered(a & b = ü)",
                                          "clearStatisticsTriggered", "updateActionTriggered"}));
}

// A carrier built with a parent reports that parent as view() and becomes its only child. The
// form's destruction then deletes it, which is why the raw new has no delete.
void TestMvpFramework::viewSignalsKnowTheirForm()
{
    QObject form;
    auto* carrier = new MvpCore::HelpViewSignals(&form);
    QCOMPARE(carrier->view(), &form);
    QCOMPARE(form.children(), QObjectList({carrier}));
}

void TestMvpFramework::presenterBaseLeavesSettingsAlone()
{
    Window window;
    // ProbePresenter overrides neither initModel nor serializeModel, so both calls run the base
    // Presenter versions. An empty calls list shows that they call nothing on the main view.
    std::unique_ptr<MvpCore::Presenter> presenter = std::make_unique<ProbePresenter>(&window.main);
    presenter->initModel();
    presenter->serializeModel();
    QVERIFY(window.main.calls.isEmpty());
}

// Answers are queued per kind. The two message answers go to the two question calls in order, even
// though folder and file requests come between them.
void TestMvpFramework::dialogsAnswerInOrderPerKind()
{
    ScriptedDialogs dialogs;
    dialogs.answerMessage(IDialogs::No);
    dialogs.answerMessage(IDialogs::Yes);
    dialogs.answerFolder(QStringLiteral("/tmp/downloads"));
    dialogs.answerFile(QStringLiteral("/tmp/a.torrent"));
    dialogs.answerText(QStringLiteral("magnet:?xt=urn:btih:abc"));

    // The first question takes No, the first message answer queued. The second question below
    // takes Yes.
    QCOMPARE(dialogs.question(nullptr, "Question", "First?"), IDialogs::No);
    QCOMPARE(dialogs.existingFolder({nullptr, "Choose path to save the torrent", "/home"}),
             QStringLiteral("/tmp/downloads"));
    QCOMPARE(dialogs.question(nullptr, "Question", "Second?"), IDialogs::Yes);
    QCOMPARE(dialogs.openFileName({nullptr, "Open torrent file", "/docs", "Torrent files (*.torrent)"}),
             QStringLiteral("/tmp/a.torrent"));
    QCOMPARE(dialogs.textInput({nullptr, "Corvalis", "Please paste", QString()}),
             std::optional<QString>(QStringLiteral("magnet:?xt=urn:btih:abc")));

    // Every call is logged as a request in call order, five here, so index 3 is the openFileName
    // call.
    QCOMPARE(dialogs.requests().count(), 5);
    // Zero unanswered calls and zero pending answers together show that each call found an answer
    // and none was left over.
    QCOMPARE(dialogs.unansweredCount(), 0);
    QCOMPARE(dialogs.pendingAnswerCount(), 0);
    const ScriptedDialogs::Request file = dialogs.requests().at(3);
    QCOMPARE(file.kind, ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(file.title, QStringLiteral("Open torrent file"));
    QCOMPARE(file.folder, QStringLiteral("/docs"));
    QCOMPARE(file.filter, QStringLiteral("Torrent files (*.torrent)"));
    QCOMPARE(dialogs.lastRequest().label, QStringLiteral("Please paste"));
}

// which selects the call in the switch: 0 to 3 give information, warning, critical and the default
// question. Any other value uses the question overload with explicit buttons and default.
void TestMvpFramework::dialogBoxesCarryTheirShape_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<IDialogs::Icon>("icon");
    QTest::addColumn<IDialogs::Buttons>("buttons");
    QTest::addColumn<IDialogs::Button>("defaultButton");

    QTest::newRow("information") << 0 << IDialogs::Icon::Information << IDialogs::Buttons(IDialogs::Ok)
                                 << IDialogs::Ok;
    QTest::newRow("warning") << 1 << IDialogs::Icon::Warning << IDialogs::Buttons(IDialogs::Ok)
                             << IDialogs::Ok;
    QTest::newRow("critical") << 2 << IDialogs::Icon::Critical << IDialogs::Buttons(IDialogs::Ok)
                              << IDialogs::Ok;
    // A plain question expects Yes and No with Yes as default; the other three message kinds
    // expect a lone Ok.
    QTest::newRow("question") << 3 << IDialogs::Icon::Question << (IDialogs::Yes | IDialogs::No)
                              << IDialogs::Yes;
    QTest::newRow("restart question") << 4 << IDialogs::Icon::Question
                                      << (IDialogs::Ok | IDialogs::Cancel) << IDialogs::Ok;
}

void TestMvpFramework::dialogBoxesCarryTheirShape()
{
    QFETCH(int, which);
    QFETCH(IDialogs::Icon, icon);
    QFETCH(IDialogs::Buttons, buttons);
    QFETCH(IDialogs::Button, defaultButton);

    QObject form;
    // A real carrier gives a distinct pointer that must come back as request.parent.
    MvpCore::ClientViewSignals view(&form);
    ScriptedDialogs dialogs;
    // Queueing the expected default gives each call an answer, so no missing-answer warning is
    // printed.
    dialogs.answerMessage(defaultButton);
    const QString title = QStringLiteral("Title");
    // The markup checks that the request keeps the text verbatim.
    const QString text = QStringLiteral("<b>not markup</b>");
    switch (which) {
    case 0: dialogs.information(&view, title, text); break;
    case 1: dialogs.warning(&view, title, text); break;
    case 2: dialogs.critical(&view, title, text); break;
    case 3: dialogs.question(&view, title, text); break;
    default: dialogs.question(&view, title, text, IDialogs::Ok | IDialogs::Cancel, IDialogs::Ok);
    }
    const ScriptedDialogs::Request request = dialogs.lastRequest();
    QCOMPARE(request.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(request.parent, &view);
    QCOMPARE(request.title, title);
    QCOMPARE(request.text, text);
    QCOMPARE(request.icon, icon);
    QCOMPARE(request.buttons, buttons);
    QCOMPARE(request.defaultButton, defaultButton);
}

// With nothing queued, each call logs a warning and returns a declining value: Cancel when it is
// offered, No for Yes/No, Ok for an Ok-only box, an empty folder and no text.
void TestMvpFramework::unansweredDialogIsCancelled()
{
    ScriptedDialogs dialogs;
    // Each ignoreMessage expects one matching warning from the next call. QTest fails the test if
    // an expected message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer queued"));
    QCOMPARE(dialogs.question(nullptr, "Question", "Restart?", IDialogs::Ok | IDialogs::Cancel,
                              IDialogs::Ok),
             IDialogs::Cancel);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer queued"));
    QCOMPARE(dialogs.question(nullptr, "Question", "Remove?"), IDialogs::No);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer queued"));
    QCOMPARE(dialogs.warning(nullptr, "Warning", "Already queued."), IDialogs::Ok);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer queued"));
    QVERIFY(dialogs.existingFolder({}).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer queued"));
    QVERIFY(!dialogs.textInput({}).has_value());
    // All five fallbacks are counted as unanswered.
    QCOMPARE(dialogs.unansweredCount(), 5);
}

QTEST_GUILESS_MAIN(TestMvpFramework)
#include "tst_mvpframework.moc"
