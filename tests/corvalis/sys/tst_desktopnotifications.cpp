// Messages through the desktop's notification service, against a recording stand-in on a
// private session bus: what arrives (the program's name and icon, the texts as they are, a
// click action), a newer message of one kind replacing the older one, messages of other kinds
// beside it, a click reported with its kind, and a message that no service takes handed back.
#include "sys/desktopnotifications.h"

#include "support/notificationservice.h"
#include "support/waits.h"

#include <QSignalSpy>
#include <QTest>

using Sys::DesktopNotifications;
using TestSupport::NotificationService;
using Urgency = DesktopNotifications::Urgency;

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void messageCarriesTheProgramAndItsTexts();
    void sameKindReplacesOtherKindStays();
    void quickSuccessionReplacesToo();
    void clickNamesTheKind();
    void closedMessageIsNotReplaced();
    void withoutServiceTheMessageComesBack();

private:
    NotificationService m_desktop;
    std::unique_ptr<DesktopNotifications> m_notifications;
};

void TestDesktopNotifications::initTestCase()
{
    QVERIFY2(m_desktop.start(/*withService=*/false), qPrintable(m_desktop.errorString()));
    // Before anything of this process asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop.busAddress().toUtf8());
}

void TestDesktopNotifications::init()
{
    QVERIFY2(m_desktop.startService(), qPrintable(m_desktop.errorString()));
    m_notifications = std::make_unique<DesktopNotifications>("Corvalis", "corvalis", "corvalis");
}

void TestDesktopNotifications::cleanup()
{
    m_notifications.reset();
    m_desktop.stopService();
}

void TestDesktopNotifications::messageCarriesTheProgramAndItsTexts()
{
    QVERIFY(m_notifications->notify(1, "Error <i>1</i>", "<b>Server</b> & more", Urgency::Critical, 10000));
    QVERIFY2(m_desktop.waitForNotifications(1, 5000), qPrintable(m_desktop.errorString()));
    const NotificationService::Notification shown = m_desktop.notifications().constFirst();
    QCOMPARE(shown.app, QStringLiteral("Corvalis"));
    QCOMPARE(shown.icon, QStringLiteral("corvalis"));
    QCOMPARE(shown.desktopEntry, QStringLiteral("corvalis"));
    QCOMPARE(shown.summary, QStringLiteral("Error <i>1</i>")); // the summary is never markup
    // The body may be read as markup: what the program says is escaped to show as it is.
    QCOMPARE(shown.body, QStringLiteral("&lt;b&gt;Server&lt;/b&gt; &amp; more"));
    QCOMPARE(shown.urgency, 2);
    QCOMPARE(shown.timeout, 10000);
    QCOMPARE(shown.replaces, 0u);
    QVERIFY(shown.actions.contains("default"));
}

void TestDesktopNotifications::sameKindReplacesOtherKindStays()
{
    m_notifications->notify(1, "Connecting...", "a", Urgency::Normal, 10000);
    QVERIFY(m_desktop.waitForNotifications(1, 5000));
    m_notifications->notify(2, "Error", "b", Urgency::Critical, 10000);
    QVERIFY(m_desktop.waitForNotifications(2, 5000));
    m_notifications->notify(1, "Connection established", "c", Urgency::Normal, 10000);
    QVERIFY(m_desktop.waitForNotifications(3, 5000));
    const QList<NotificationService::Notification> shown = m_desktop.notifications();
    QCOMPARE(shown.at(1).replaces, 0u);           // another kind: beside the first
    QVERIFY(shown.at(1).id != shown.at(0).id);
    QCOMPARE(shown.at(2).replaces, shown.at(0).id); // the same kind: in its place
    QCOMPARE(shown.at(2).id, shown.at(0).id);
}

void TestDesktopNotifications::quickSuccessionReplacesToo()
{
    // Three at once, before the service's first answer: the first goes, the last replaces it,
    // the one between is never shown on its own.
    m_notifications->notify(1, "one", "", Urgency::Normal, 1000);
    m_notifications->notify(1, "two", "", Urgency::Normal, 1000);
    m_notifications->notify(1, "three", "", Urgency::Normal, 1000);
    QVERIFY(m_desktop.waitForNotifications(2, 5000));
    QTest::qWait(200);
    const QList<NotificationService::Notification> shown = m_desktop.notifications();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).summary, QStringLiteral("one"));
    QCOMPARE(shown.at(1).summary, QStringLiteral("three"));
    QCOMPARE(shown.at(1).replaces, shown.at(0).id);
}

void TestDesktopNotifications::clickNamesTheKind()
{
    QSignalSpy clicked(m_notifications.get(), &DesktopNotifications::activated);
    m_notifications->notify(7, "Download finished", "x", Urgency::Normal, 10000);
    m_notifications->notify(3, "Connected", "y", Urgency::Normal, 10000);
    QVERIFY(m_desktop.waitForNotifications(2, 5000));
    QVERIFY(m_desktop.invoke(m_desktop.notifications().at(0).id));
    QVERIFY(TestSupport::waitForCount(clicked, 1, 5000));
    QCOMPARE(clicked.first().first().toInt(), 7);
    // Another action than the message's own click opens nothing.
    QVERIFY(m_desktop.invoke(m_desktop.notifications().at(1).id, "other"));
    QTest::qWait(300);
    QCOMPARE(clicked.size(), 1);
}

void TestDesktopNotifications::closedMessageIsNotReplaced()
{
    m_notifications->notify(1, "first", "", Urgency::Normal, 1000);
    QVERIFY(m_desktop.waitForNotifications(1, 5000));
    // Clicked, the message is gone: the next of its kind is a new one.
    QSignalSpy clicked(m_notifications.get(), &DesktopNotifications::activated);
    QVERIFY(m_desktop.invoke(m_desktop.notifications().at(0).id));
    QVERIFY(TestSupport::waitForCount(clicked, 1, 5000));
    m_notifications->notify(1, "second", "", Urgency::Normal, 1000);
    QVERIFY(m_desktop.waitForNotifications(2, 5000));
    QCOMPARE(m_desktop.notifications().at(1).replaces, 0u);
}

void TestDesktopNotifications::withoutServiceTheMessageComesBack()
{
    m_desktop.stopService();
    QSignalSpy undelivered(m_notifications.get(), &DesktopNotifications::undelivered);
    QVERIFY(m_notifications->notify(4, "Error", "no desktop to show it", Urgency::Critical, 5000));
    QVERIFY(TestSupport::waitForCount(undelivered, 1, 10000));
    const QList<QVariant> message = undelivered.first();
    QCOMPARE(message.at(0).toInt(), 4);
    QCOMPARE(message.at(1).toString(), QStringLiteral("Error"));
    QCOMPARE(message.at(2).toString(), QStringLiteral("no desktop to show it"));
    QCOMPARE(message.at(3).value<Urgency>(), Urgency::Critical);
}

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
