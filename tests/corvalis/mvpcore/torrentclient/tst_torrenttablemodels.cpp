// The five table models over a real session (its proxy leads nowhere), each watched by
// Qt's model tester.
#include "enginetestkit.h"


#include "support/torrentfile.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace EngineTestKit;
using MvpCore::TorrentClient;
using TestSupport::TorrentFile;

namespace {

// Never reached: the proxy leads nowhere.
const QString announce = QStringLiteral("http://127.0.0.1:9/announce");

// Collects the display text of one column in row order; an empty model gives an empty list.
QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

// Collects the horizontal header text for each column in order.
QStringList headers(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int section = 0; section < model.columnCount(); ++section)
        titles << model.headerData(section, Qt::Horizontal).toString();
    return titles;
}

// The five models, each under a tester that fails the test on any broken promise.
struct Models : TableModels
{
    // One tester per model, owned here so that each one lives exactly as long as the model it
    // watches.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    Models()
    {
        // The testers are attached at construction, so they check every reset and change from the
        // first refresh onward.
        for (QAbstractItemModel* model : all())
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
};

} // namespace

// The proxy comes from deadEndpoint, so no tracker or peer is ever reached, and speeds, peers and
// transfers stay at zero in these tests.
class TestTorrentTableModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hrSize_data();
    void hrSize();
    void progressText_data();
    void progressText();
    void headersAndRoles();
    void withoutClient();
    void showsTheTorrentsAndTheSelectedOne();
    void selectionOutsideTheTorrentsShowsNothing_data();
    void selectionOutsideTheTorrentsShowsNothing();
    void resetOnlyWhenTheRowCountChanges();
    void removedTorrentKeepsItsValuesUntilTheNextRefresh();
    void trackersThatCannotPassTheTunnelAreListedWithTheReason();

private:
    // Writes the torrent files into the home's torrents folder before the client starts, so the
    // client picks them up at start.
    std::unique_ptr<TorrentClient> clientWith(int torrents);

    std::unique_ptr<EngineHome> m_home;
    FixedProxy m_proxy{deadEndpoint()};
    ScriptedQuestions m_questions;
};

void TestTorrentTableModels::init()
{
    m_home = std::make_unique<EngineHome>();
    QVERIFY(m_home->isValid());
}

void TestTorrentTableModels::cleanup()
{
    m_home.reset();
}

std::unique_ptr<TorrentClient> TestTorrentTableModels::clientWith(int torrents)
{
    for (int i = 0; i < torrents; ++i) {
        const QByteArray name = "torrent " + QByteArray::number(i);
        // Sizes are 1536 * (i + 1) bytes, so torrent 0 has 1536 bytes, shown as "1.50 KB", and
        // torrent 1 has 3072 bytes; each torrent gets the comment "comment torrent i".
        const TorrentFile torrent = TorrentFile::make(name, QByteArray(1536 * (i + 1), 'x'), announce, "comment " + name);
        TestSupport::writeFile(m_home->torrentsFolder() + "/" + name + ".torrent", torrent.bytes);
    }
    auto client = std::make_unique<TorrentClient>(&m_proxy, &m_questions);
    client->start();
    // Each poll refreshes the statistics and waits 20 ms so that session events can arrive,
    // stopping once the session lists every written torrent.
    TestSupport::waitUntil([&] {
        client->updateStatistics();
        QTest::qWait(20);
        return client->getStatsValues().size() == torrents;
    }, 10000);
    return client;
}

void TestTorrentTableModels::hrSize_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0 bytes";
    // 1023 stays in bytes and has no decimals; 1024 is the first value shown in KB.
    QTest::newRow("1023") << 1023.0 << "1023 bytes";
    QTest::newRow("1024") << 1024.0 << "1.00 KB";
    QTest::newRow("1536") << 1536.0 << "1.50 KB";
    QTest::newRow("2048") << 2048.0 << "2.00 KB";
    QTest::newRow("5 GB") << 5.0 * 1024 * 1024 * 1024 << "5.00 GB";
    // 3 * 1024^6 bytes shows as "3072.00 PB": there is no unit beyond PB, so the number keeps
    // growing instead.
    QTest::newRow("beyond PB") << 3.0 * 1024 * 1024 * 1024 * 1024 * 1024 * 1024 << "3072.00 PB";
}

void TestTorrentTableModels::hrSize()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Core::TorrentsTableModel().hrSize(value), text);
}

void TestTorrentTableModels::progressText_data()
{
    QTest::addColumn<int>("ppm");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "0%";
    // 999000 ppm shows "99%", so the percentage is rounded down and "100%" appears only at
    // 1000000.
    QTest::newRow("0.999") << 999000 << "99%";
    QTest::newRow("0.29") << 290000 << "29%";
    QTest::newRow("all") << 1000000 << "100%";
}

void TestTorrentTableModels::progressText()
{
    QFETCH(int, ppm);
    QFETCH(QString, text);
    QCOMPARE(Core::TorrentsTableModel::progressText(ppm), text);
}

void TestTorrentTableModels::headersAndRoles()
{
    Models models;
    QCOMPARE(headers(models.torrents),
             (QStringList{"Name", "Size", "Progress", "Down Speed", "Up Speed", "Trackers", "Peers"}));
    QCOMPARE(headers(models.info), (QStringList{"Name", "Value"}));
    QCOMPARE(headers(models.files), (QStringList{"Name", "Size"}));
    QCOMPARE(headers(models.peers),
             (QStringList{"Address", "Client", "Down Speed", "Up Speed", "Downloaded", "Uploaded"}));
    QCOMPARE(headers(models.trackers), (QStringList{"Name", "Status"}));
    QVERIFY(!models.torrents.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!models.torrents.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(models.info.data(models.info.index(0, 0), Qt::TextAlignmentRole).toInt(), 0x81);
    QVERIFY(!models.info.data(models.info.index(0, 0), Qt::ToolTipRole).isValid());
    // An invalid index yields an invalid QVariant rather than text.
    QVERIFY(!models.info.data(QModelIndex()).isValid());
}

void TestTorrentTableModels::withoutClient()
{
    Models models;
    // With a null client the torrents table stays empty, while the information table keeps its
    // seven labels with empty values.
    models.refresh(nullptr, 0);
    QCOMPARE(models.torrents.rowCount(), 0);
    QCOMPARE(column(models.info, 0),
             (QStringList{"Name", "Size", "Information", "Message", "Downloaded", "Uploaded", "Status"}));
    QCOMPARE(column(models.info, 1), QStringList(7, QString()));
    QCOMPARE(models.files.rowCount(), 0);
    QCOMPARE(models.peers.rowCount(), 0);
    QCOMPARE(models.trackers.rowCount(), 0);
}

void TestTorrentTableModels::showsTheTorrentsAndTheSelectedOne()
{
    auto client = clientWith(2);
    Models models;
    models.refresh(client.get(), 0);
    QCOMPARE(models.torrents.rowCount(), 2);
    QStringList names = column(models.torrents, 0);
    names.sort();
    QCOMPARE(names, (QStringList{"torrent 0", "torrent 1"}));
    // The order of rows is not fixed, so the row is found by name.
    const int first = column(models.torrents, 0).indexOf("torrent 0");
    QCOMPARE(models.torrents.data(models.torrents.index(first, 1)).toString(), QStringLiteral("1.50 KB"));
    QCOMPARE(models.torrents.data(models.torrents.index(first, 2)).toString(), QStringLiteral("0%"));
    QCOMPARE(models.torrents.data(models.torrents.index(first, 3)).toString(), QStringLiteral("0 bytes/s"));
    QCOMPARE(models.torrents.data(models.torrents.index(first, 4)).toString(), QStringLiteral("0 bytes/s"));
    // Column 5 counts trackers and column 6 counts peers: one tracker was written and no peer is
    // reachable.
    QCOMPARE(models.torrents.data(models.torrents.index(first, 5)).toString(), QStringLiteral("1"));
    QCOMPARE(models.torrents.data(models.torrents.index(first, 6)).toString(), QStringLiteral("0"));

    // Selecting row first fills the detail models from that torrent.
    models.refresh(client.get(), first);
    const QStringList values = column(models.info, 1);
    QCOMPARE(values.at(0), QStringLiteral("torrent 0"));
    QCOMPARE(values.at(1), QStringLiteral("1.50 KB"));
    QCOMPARE(values.at(2), QStringLiteral("comment torrent 0"));
    QCOMPARE(values.at(3), QString());
    QCOMPARE(values.at(4), QStringLiteral("0 bytes"));
    QCOMPARE(values.at(5), QStringLiteral("0 bytes"));
    // A torrent just added is first checked against what lies on disk: the engine reports
    // checking_resume_data until then, then the check, then the download.
    QVERIFY2(QStringList({"checking_resume_data", "queued_for_checking", "checking_files", "downloading"})
                 .contains(values.at(6)),
             qPrintable(values.at(6)));
    QCOMPARE(column(models.files, 0), QStringList{"torrent 0"});
    QCOMPARE(column(models.files, 1), QStringList{"1.50 KB"});
    // The trackers table lists the single announce URL written by clientWith.
    QCOMPARE(column(models.trackers, 0), QStringList{announce});
    QCOMPARE(models.peers.rowCount(), 0);
}

void TestTorrentTableModels::selectionOutsideTheTorrentsShowsNothing_data()
{
    QTest::addColumn<int>("selected");
    QTest::newRow("none") << -1;
    // With only one torrent, index 1 is already past the end.
    QTest::newRow("one past the end") << 1;
    QTest::newRow("far past the end") << 1000;
}

void TestTorrentTableModels::selectionOutsideTheTorrentsShowsNothing()
{
    QFETCH(int, selected);
    auto client = clientWith(1);
    Models models;
    models.refresh(client.get(), 0);
    QCOMPARE(models.files.rowCount(), 1);
    // An out-of-range selection leaves the torrents table untouched but empties every detail
    // model, and the information table keeps only blank values.
    models.refresh(client.get(), selected);
    QCOMPARE(models.torrents.rowCount(), 1);
    QCOMPARE(column(models.info, 1), QStringList(7, QString()));
    QCOMPARE(models.files.rowCount(), 0);
    QCOMPARE(models.peers.rowCount(), 0);
    QCOMPARE(models.trackers.rowCount(), 0);
}

void TestTorrentTableModels::resetOnlyWhenTheRowCountChanges()
{
    auto client = clientWith(1);
    Models models;
    QSignalSpy torrentResets(&models.torrents, &QAbstractItemModel::modelReset);
    QSignalSpy torrentChanges(&models.torrents, &QAbstractItemModel::dataChanged);
    QSignalSpy infoResets(&models.info, &QAbstractItemModel::modelReset);
    QSignalSpy infoChanges(&models.info, &QAbstractItemModel::dataChanged);
    // The row count goes from 0 to 1, which gives one reset.
    models.refresh(client.get(), 0);
    QCOMPARE(torrentResets.count(), 1);
    // Same row count: no new reset, only one dataChanged spanning row 0, columns 0 to 6.
    models.refresh(client.get(), 0);
    QCOMPARE(torrentResets.count(), 1);
    QCOMPARE(torrentChanges.count(), 1);
    QCOMPARE(torrentChanges.last().at(0).toModelIndex(), models.torrents.index(0, 0));
    QCOMPARE(torrentChanges.last().at(1).toModelIndex(), models.torrents.index(0, 6));
    // The information table always has its seven rows: only its values change.
    QCOMPARE(infoResets.count(), 0);
    // The information rows change only in the value column, from row 0 to row 6.
    QCOMPARE(infoChanges.last().at(0).toModelIndex(), models.info.index(0, 1));
    QCOMPARE(infoChanges.last().at(1).toModelIndex(), models.info.index(6, 1));

    const TorrentFile added = TorrentFile::make("added", "added content");
    const QString path = m_home->path() + "/added.torrent";
    TestSupport::writeFile(path, added.bytes);
    client->openTorrentFile(path, m_home->path());
    // The predicate accepts any status, so this waits only until the session lists the new
    // torrent.
    QVERIFY(waitForTorrent(*client, added.infoHash, [](const lt::torrent_status&) { return true; }, 10000));
    // The row count goes from 1 to 2, which gives the second reset.
    models.refresh(client.get(), 0);
    QCOMPARE(torrentResets.count(), 2);
    QCOMPARE(models.torrents.rowCount(), 2);
}

// The deliberate difference from reading the session for every cell: a refresh takes one
// snapshot, and a torrent removed after it shows its last values until the next refresh.
void TestTorrentTableModels::removedTorrentKeepsItsValuesUntilTheNextRefresh()
{
    auto client = clientWith(1);
    Models models;
    models.refresh(client.get(), 0);
    // Answers yes to any question the removal may ask.
    m_questions.answerYes = true;
    client->removeTorrent(0);
    QCOMPARE(models.torrents.rowCount(), 1);
    QCOMPARE(models.torrents.data(models.torrents.index(0, 0)).toString(), QStringLiteral("torrent 0"));
    QCOMPARE(models.torrents.data(models.torrents.index(0, 1)).toString(), QStringLiteral("1.50 KB"));
    QCOMPARE(models.files.rowCount(), 1);
    // Only a new refresh picks up the removal, here with nothing selected.
    models.refresh(client.get(), -1);
    QCOMPARE(models.torrents.rowCount(), 0);
    QCOMPARE(models.files.rowCount(), 0);
}

// Left out when the torrent was added, and never contacted, but shown with the reason, also
// after a restart.
void TestTorrentTableModels::trackersThatCannotPassTheTunnelAreListedWithTheReason()
{
    const QStringList more = {QStringLiteral("udp://tracker.example:6969/announce"),
                              QStringLiteral("wss://tracker.example/announce")};
    // One reachable HTTP announce URL plus UDP and WSS trackers that must not reach the session.
    const TorrentFile torrent = TorrentFile::make("mixed", "mixed content", announce, QByteArray(), more);
    const QString path = m_home->path() + "/mixed.torrent";
    QVERIFY(TestSupport::writeFile(path, torrent.bytes));
    // Run 0 adds the torrent; run 1 starts a new client on the same home and must restore the
    // torrent together with its unusable trackers.
    for (int run = 0; run < 2; ++run) {
        auto client = std::make_unique<TorrentClient>(&m_proxy, &m_questions);
        startAllowed(*client);
        if (run == 0)
            client->openTorrentFile(path, m_home->path());
        QVERIFY(waitForTorrent(*client, torrent.infoHash, [](const lt::torrent_status& status) {
            return status.has_metadata;
        }, 10000));
        // Exactly the two trackers that were left out, in the order the torrent lists them.
        QCOMPARE(client->unusableTrackers(torrent.infoHash), more);
        Models models;
        models.refresh(client.get(), 0);
        // The table shows the tracker in use first, then the unusable ones.
        QCOMPARE(column(models.trackers, 0), QStringList{announce} + more);
        const QStringList status = column(models.trackers, 1);
        QCOMPARE(status.mid(1), (QStringList{"Not used: UDP cannot pass the tunnel",
                                             "Not used: WSS cannot pass the tunnel"}));
        // The one in use: its proxy leads nowhere.
        QVERIFY2(QStringList({"Not contacted yet", "Updating..."}).contains(status.first())
                     || status.first().startsWith(QLatin1String("Not working")),
                 qPrintable(status.first()));
        // Still only the one the session may reach.
        QCOMPARE(client->getStatsValues().first().handle.trackers().size(), std::size_t(1));
    }
}

QTEST_GUILESS_MAIN(TestTorrentTableModels)
#include "tst_torrenttablemodels.moc"
