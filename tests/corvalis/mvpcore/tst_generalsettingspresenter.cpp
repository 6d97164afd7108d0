// The General Settings presenter and model through a test view, with the command line given
// by the test.
#include "mvpcore/generalsettingspresenter.h"

#include "core/applicationsettings.h"
#include "mvpcore/defaulthandlersetting.h"
#include "mvpcore/generalsettingsmodel.h"

#include "sys/defaultapplications.h"

#include "support/files.h"
#include "support/tempappsettings.h"
#include "support/testgeneralsettingsview.h"
#include "support/waits.h"

#include <QDateTime>
#include <QTest>

#include <ctime>
#include <memory>

using Core::ApplicationSettings;
using MvpCore::GeneralSettingsModel;
using MvpCore::GeneralSettingsPresenter;
using TestSupport::TestGeneralSettingsView;

namespace {

// Arguments of a launch with no options, so the presenter records no update check. The "-u" rows
// in updateArgumentRecordsTheCheck_data do record one.
const QStringList plainStart = {"qvclient"};

// Changes the process's local zone. qputenv sets TZ and tzset makes the C library read it again,
// so later local-time conversions use the new zone.
void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

// init gives each test fresh temporary settings and a fresh recording view, and cleanup drops
// both, so no choice made by one test reaches the next.
class TestGeneralSettingsPresenter : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase fixes local time to UTC so the expected dd.MM.yyyy strings do not depend on the
    // machine's zone.
    void initTestCase();
    void init();
    void cleanup();

    void constructionShowsStoredChoices_data();
    void constructionShowsStoredChoices();
    void lastCheckText_data();
    void lastCheckText();
    void lastCheckIsALocalDate();
    void updateArgumentRecordsTheCheck_data();
    void updateArgumentRecordsTheCheck();
    void choicesLiveForTheRunOnly();
    void defaultProgramForTorrents_data();
    void defaultProgramForTorrents();
    void defaultProgramNeedsTheInstalledEntry();

private:
    // The desktop's default programs in the test's home only (no desktop runs: xdg-mime keeps
    // them in the freedesktop.org files), with Corvalis's entry and another torrent program
    // installed for the user.
    void prepareDesktop(bool corvalisInstalled = true);
    QString defaultFor(const QString& mimeType);
    // Clicks the page's box and waits for the desktop to take it.
    void chooseDefaultProgram(GeneralSettingsPresenter& presenter, bool on);
    // Changes only the last check, update mode and silent flag of the shared general params, then
    // writes them to the temporary app.conf.
    void storeGeneral(const QDateTime& lastUpdate, int updateMode, bool silentStart);

    // Temporary settings for one test. Its app.conf, kept in m_appConf, is the file that
    // ApplicationSettings::instance() writes here, as the tests reading m_appConf show.
    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    QString m_appConf;
    // Records every setter call in `calls` and holds the last values shown (lastUpdate, mode,
    // silent, defaultHandler, busy, problem), which the tests compare.
    std::unique_ptr<TestGeneralSettingsView> m_view;
};

void TestGeneralSettingsPresenter::initTestCase()
{
    setTimeZone("UTC");
}

void TestGeneralSettingsPresenter::init()
{
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    // Fails the test before it runs if the temporary settings could not be set up.
    QVERIFY(m_settings->isValid());
    m_appConf = m_settings->appConfPath();
    m_view = std::make_unique<TestGeneralSettingsView>();
}

void TestGeneralSettingsPresenter::cleanup()
{
    // Released in the reverse order of creation in init.
    m_view.reset();
    m_settings.reset();
}

void TestGeneralSettingsPresenter::storeGeneral(const QDateTime& lastUpdate, int updateMode,
                                                bool silentStart)
{
    ApplicationSettings* settings = ApplicationSettings::instance();
    // Starts from the current params so the other general fields keep their values.
    ApplicationSettings::GeneralParams general = settings->generalParams();
    general.lastUpdate = lastUpdate;
    general.updateMode = updateMode;
    general.silentStart = silentStart;
    settings->setGeneralParams(general);
    // The write must succeed, because later tests compare app.conf on disk and re-read it.
    QVERIFY(settings->write());
}

void TestGeneralSettingsPresenter::constructionShowsStoredChoices_data()
{
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<bool>("silentStart");

    // Modes are passed as raw ints. The row names tie 2 to disabled updates and 1 to asking.
    QTest::newRow("disabled updates, not silent") << 2 << false;
    QTest::newRow("ask, silent") << 1 << true;
    // The form selects no button for an unknown mode; the presenter passes it on as stored.
    QTest::newRow("unknown mode") << 7 << true;
}

void TestGeneralSettingsPresenter::constructionShowsStoredChoices()
{
    QFETCH(int, updateMode);
    QFETCH(bool, silentStart);
    // The epoch as last check shows no date, hence the empty "setLastUpdate()" in the expected
    // calls.
    storeGeneral(QDateTime::fromMSecsSinceEpoch(0), updateMode, silentStart);

    GeneralSettingsPresenter presenter(m_view.get(), plainStart);
    QCOMPARE(presenter.view(), m_view.get());
    QCOMPARE(presenter.model()->updateMode(), GeneralSettingsModel::UpdateMode(updateMode));
    QCOMPARE(presenter.model()->silentLaunch(), silentStart);
    // Construction pushes the stored choices to the view in exactly this order: version, last
    // check date, mode, silent start, then the default-handler box, off with no text.
    QCOMPARE(m_view->calls, QStringList({"setAppVersion(3.1.0)", "setLastUpdate()",
                                         QStringLiteral("setUpdateMode(%1)").arg(updateMode),
                                         QStringLiteral("setSilentStart(%1)").arg(silentStart),
                                         "setDefaultTorrentHandler(0, )"}));
}

void TestGeneralSettingsPresenter::lastCheckText_data()
{
    QTest::addColumn<qint64>("lastUpdateMs");
    QTest::addColumn<QString>("text");

    // The epoch and anything before it count as never checked and show an empty date.
    QTest::newRow("never checked (the epoch)") << qint64(0) << "";
    // These two rows, one millisecond apart, mark the first instant that shows a date. Everything
    // before it gives an empty string.
    QTest::newRow("last millisecond not shown") << Q_INT64_C(946727999999) << "";
    QTest::newRow("first millisecond shown") << Q_INT64_C(946728000000) << "01.01.2000";
    QTest::newRow("a later check") << Q_INT64_C(1709294400000) << "01.03.2024";
    QTest::newRow("before the epoch") << qint64(-86400000) << "";
}

void TestGeneralSettingsPresenter::lastCheckText()
{
    QFETCH(qint64, lastUpdateMs);
    QFETCH(QString, text);
    // Stored as UTC, and with TZ at UTC from initTestCase the shown date is the UTC date.
    storeGeneral(QDateTime::fromMSecsSinceEpoch(lastUpdateMs, Qt::UTC), 0, false);

    GeneralSettingsPresenter presenter(m_view.get(), plainStart);
    QCOMPARE(m_view->lastUpdate, text);
}

void TestGeneralSettingsPresenter::lastCheckIsALocalDate()
{
    // 12:00 UTC on 1 January is already the 2nd fourteen hours east.
    setTimeZone("UTC-14");
    // The same instant as the "first millisecond shown" row, but read with the local zone set
    // fourteen hours east.
    storeGeneral(QDateTime::fromMSecsSinceEpoch(Q_INT64_C(946728000000), Qt::UTC), 0, false);
    GeneralSettingsPresenter presenter(m_view.get(), plainStart);
    // The zone is restored before comparing, because a failing QCOMPARE returns at once and would
    // leave the following tests in UTC-14.
    setTimeZone("UTC");
    QCOMPARE(m_view->lastUpdate, QStringLiteral("02.01.2000"));
}

void TestGeneralSettingsPresenter::updateArgumentRecordsTheCheck_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("recorded");

    // Only exactly three arguments with "-u" second count as an update run. "-u" alone, a combined
    // flag, another option or a fourth argument record nothing.
    QTest::newRow("-u and a version") << QStringList{"qvclient", "-u", "3.2.0"} << true;
    QTest::newRow("-u alone") << QStringList{"qvclient", "-u"} << false;
    QTest::newRow("-wu") << QStringList{"qvclient", "-wu"} << false;
    QTest::newRow("another option") << QStringList{"qvclient", "-x", "3.2.0"} << false;
    QTest::newRow("one argument too many") << QStringList{"qvclient", "-u", "3.2.0", "x"} << false;
}

void TestGeneralSettingsPresenter::updateArgumentRecordsTheCheck()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, recorded);
    // An earlier check, shown as 01.03.2024 (see lastCheckText), which unrecorded runs must keep.
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1709294400000), Qt::UTC);
    storeGeneral(earlier, 0, false);
    // A byte snapshot of app.conf that proves unrecorded runs leave the file untouched.
    const QByteArray fileBefore = TestSupport::readFile(m_appConf);

    // before and after bracket the constructor. A recorded check must fall between them, with one
    // second of slack on each side.
    const QDateTime before = QDateTime::currentDateTime();
    GeneralSettingsPresenter presenter(m_view.get(), arguments);
    const QDateTime after = QDateTime::currentDateTime();

    // A separate ApplicationSettings reads the file fresh, so the check covers what was written,
    // not just the shared instance.
    ApplicationSettings stored;
    QVERIFY(stored.read(m_appConf));
    const QDateTime storedUpdate = stored.generalParams().lastUpdate;
    if (recorded) {
        QVERIFY2(storedUpdate >= before.addMSecs(-1000) && storedUpdate <= after.addMSecs(1000),
                 qPrintable(storedUpdate.toString(Qt::ISODateWithMs)));
        QCOMPARE(m_view->lastUpdate, after.toString("dd.MM.yyyy"));
    } else {
        QCOMPARE(TestSupport::readFile(m_appConf), fileBefore);
        QCOMPARE(presenter.model()->lastUpdate(), earlier);
        QCOMPARE(m_view->lastUpdate, QStringLiteral("01.03.2024"));
    }
}

void TestGeneralSettingsPresenter::choicesLiveForTheRunOnly()
{
    // Mode 0 with silent start stored. After the run, the next construction must see exactly these
    // again.
    storeGeneral(QDateTime::fromMSecsSinceEpoch(0), 0, true);
    const QByteArray fileBefore = TestSupport::readFile(m_appConf);
    {
        GeneralSettingsPresenter presenter(m_view.get(), plainStart);
        // The values updateModel reads from the view. They differ from the stored ones in both
        // fields.
        m_view->mode = GeneralSettingsModel::DisableUpdate;
        m_view->silent = false;
        presenter.updateModel();
        QCOMPARE(presenter.model()->updateMode(), GeneralSettingsModel::DisableUpdate);
        QVERIFY(!presenter.model()->silentLaunch());
        // serializeModel leaves app.conf byte for byte unchanged, so the changed choices are not
        // stored.
        presenter.serializeModel();
        QCOMPARE(TestSupport::readFile(m_appConf), fileBefore);

        emit m_view->carrier.updateActionTriggered(); // not wired: nothing happens
        QCOMPARE(TestSupport::readFile(m_appConf), fileBefore);
    }
    // The next run reads the stored mode again.
    TestGeneralSettingsView nextRun;
    GeneralSettingsPresenter presenter(&nextRun, plainStart);
    // The stored 0 comes back as AutoUpdate and silent as true, which shows that nothing from the
    // block above reached the file.
    QCOMPARE(nextRun.mode, GeneralSettingsModel::AutoUpdate);
    QVERIFY(nextRun.silent);
}

// Both entries claim magnet links and torrent files with a do-nothing Exec. The user's list
// assigns only magnet, to the other program, so torrent files have no explicit choice.
void TestGeneralSettingsPresenter::prepareDesktop(bool corvalisInstalled)
{
    m_settings->home().isolateDesktop();
    QStringList entries{"other-client.desktop"};
    if (corvalisInstalled)
        entries << "corvalis.desktop";
    for (const QString& name : entries) {
        QVERIFY(TestSupport::writeFile(
            m_settings->home().dataHome() + "/applications/" + name,
            ("[Desktop Entry]\nType=Application\nName=" + name
             + "\nExec=/bin/true %U\nMimeType=x-scheme-handler/magnet;application/x-bittorrent;\n")
                .toUtf8()));
    }
    // The user's choice before Corvalis: the other program for magnet links only.
    QVERIFY(TestSupport::writeFile(m_settings->home().configHome() + "/mimeapps.list",
                                   "[Default Applications]\nx-scheme-handler/magnet=other-client.desktop;\n"));
}

// Queries the desktop through Sys::DefaultApplications. On failure it returns a "(cannot ask:
// ...)" text with the error instead of an empty string, so a QCOMPARE shows the reason rather than
// matching an empty expectation.
QString TestGeneralSettingsPresenter::defaultFor(const QString& mimeType)
{
    Sys::DefaultApplications desktop;
    QString entry;
    if (!desktop.query(mimeType, &entry))
        return QStringLiteral("(cannot ask: %1)").arg(desktop.errorString());
    return entry;
}

// The toggle starts an asynchronous change. Right after the signal, both the view and the
// DefaultHandlerSetting report busy, and the helper then waits up to 30 s for the view's busy flag
// to drop. `calls` is cleared first so the caller sees only this change's calls.
void TestGeneralSettingsPresenter::chooseDefaultProgram(GeneralSettingsPresenter& presenter, bool on)
{
    m_view->calls.clear();
    emit m_view->viewSignals()->defaultTorrentHandlerToggled(on);
    QVERIFY(m_view->busy);
    QVERIFY(presenter.defaultHandlerSetting()->isBusy());
    QVERIFY(TestSupport::waitUntil([&] { return !m_view->busy; }, 30000));
}

void TestGeneralSettingsPresenter::defaultProgramForTorrents_data()
{
    QTest::addColumn<bool>("previousStaysInstalled");
    QTest::newRow("the previous program comes back") << true;
    QTest::newRow("the previous program was removed meanwhile") << false;
}

void TestGeneralSettingsPresenter::defaultProgramForTorrents()
{
    QFETCH(bool, previousStaysInstalled);
    prepareDesktop();
    GeneralSettingsPresenter presenter(m_view.get(), plainStart);
    // Stored settings have no default handler, so the box starts off.
    QVERIFY(!m_view->defaultHandler);

    chooseDefaultProgram(presenter, true);
    QVERIFY(m_view->defaultHandler);
    QCOMPARE(m_view->problem, QString());
    // Both types now go to Corvalis, although the user's list named only magnet links.
    QCOMPARE(defaultFor("x-scheme-handler/magnet"), QStringLiteral("corvalis.desktop"));
    QCOMPARE(defaultFor("application/x-bittorrent"), QStringLiteral("corvalis.desktop"));
    // Stored, with the programs to give back: the user's own choice for magnet links; for
    // torrent files whatever the desktop chose then (another program opening them).
    ApplicationSettings reread;
    QVERIFY(reread.read(m_appConf));
    QVERIFY(reread.desktopParams().defaultTorrentHandler);
    QCOMPARE(reread.desktopParams().previousMagnetHandler, QStringLiteral("other-client.desktop"));

    if (!previousStaysInstalled)
        QVERIFY(QFile::remove(m_settings->home().dataHome() + "/applications/other-client.desktop"));
    chooseDefaultProgram(presenter, false);
    QVERIFY(!m_view->defaultHandler);
    QCOMPARE(m_view->problem, QString());
    QVERIFY(reread.read(m_appConf));
    QVERIFY(!reread.desktopParams().defaultTorrentHandler);
    // Switching off clears both the flag and the remembered magnet handler in app.conf.
    QVERIFY(reread.desktopParams().previousMagnetHandler.isEmpty());
    const QByteArray list = TestSupport::readFile(m_settings->home().configHome() + "/mimeapps.list");
    // In both rows no Corvalis line is left in the list. Only when the other program stays
    // installed is its magnet assignment expected back.
    QVERIFY2(!list.contains("corvalis.desktop"), list.constData());
    if (previousStaysInstalled) {
        QCOMPARE(defaultFor("x-scheme-handler/magnet"), QStringLiteral("other-client.desktop"));
        QVERIFY(list.contains("x-scheme-handler/magnet=other-client.desktop"));
    }
}

// Without corvalis.desktop the toggle fails. The box stays off, the problem text names the missing
// entry, and neither mimeapps.list nor app.conf changes.
void TestGeneralSettingsPresenter::defaultProgramNeedsTheInstalledEntry()
{
    prepareDesktop(/*corvalisInstalled=*/false);
    GeneralSettingsPresenter presenter(m_view.get(), plainStart);
    const QByteArray listBefore = TestSupport::readFile(m_settings->home().configHome() + "/mimeapps.list");
    chooseDefaultProgram(presenter, true);
    QVERIFY(!m_view->defaultHandler);
    QVERIFY2(m_view->problem.contains("corvalis.desktop is missing"), qPrintable(m_view->problem));
    QCOMPARE(TestSupport::readFile(m_settings->home().configHome() + "/mimeapps.list"), listBefore);
    ApplicationSettings reread;
    QVERIFY(reread.read(m_appConf));
    QVERIFY(!reread.desktopParams().defaultTorrentHandler);
}

QTEST_GUILESS_MAIN(TestGeneralSettingsPresenter)
#include "tst_generalsettingspresenter.moc"
