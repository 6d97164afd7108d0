// The message a later start hands the running instance: every item arrives as it was sent,
// whatever it holds, also when the bytes come in pieces; a reader refuses what is no such
// message, or one that lies about its lengths, without reading or reserving beyond its bound.
#include "common/instancemessage.h"

#include <QtEndian>
#include <QTest>

using Common::InstanceMessage;
using Result = InstanceMessage::Result;

namespace {

// Writes the value as four bytes, most significant first; 3 becomes 00 00 00 03, the form the
// hostile rows use for every length and count they forge.
QByteArray number(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Builds a frame by hand: the bytes "CVIM", then the payload size as four big-endian bytes, so a
// row can put lying counts and item lengths inside an honestly sized payload.
QByteArray message(const QByteArray& payload)
{
    return "CVIM" + number(quint32(payload.size())) + payload;
}

} // namespace

class TestInstanceMessage : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void arrivesInPieces();
    void twoMessagesInARow();
    void hostile_data();
    void hostile();
};

void TestInstanceMessage::roundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none") << QStringList{};
    // One empty string has to come back as one item, not as no items.
    QTest::newRow("one empty item") << QStringList{QString()};
    QTest::newRow("paths and a link")
        << QStringList{"/home/u/a.torrent", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"};
    QTest::newRow("separators inside paths")
        << QStringList{"/tmp/a\nb.torrent", QString::fromLatin1("/tmp/nul\0here.torrent", 21), "/tmp/\"q\";'x'.torrent",
                       "/tmp/CVIM\x01\x02.torrent"};
    QTest::newRow("beyond ASCII") << QStringList{"/tmp/Übersicht – ç 日本 🎬.torrent"};
    QTest::newRow("a long one") << QStringList{QString(100000, QChar('x'))};
}

void TestInstanceMessage::roundTrip()
{
    QFETCH(QStringList, items);
    QByteArray buffer = InstanceMessage::encode(items);
    QStringList decoded;
    QCOMPARE(InstanceMessage::decode(&buffer, &decoded), Result::Complete);
    QCOMPARE(decoded, items);
    // A complete message is taken out of the buffer, so nothing is left over here.
    QVERIFY(buffer.isEmpty());
}

void TestInstanceMessage::arrivesInPieces()
{
    const QStringList items{"/a.torrent", "/b c.torrent"};
    const QByteArray whole = InstanceMessage::encode(items);
    // Every proper prefix, from the empty buffer up to one byte short, must wait for more.
    for (int cut = 0; cut < whole.size(); ++cut) {
        QByteArray buffer = whole.left(cut);
        QStringList decoded;
        QCOMPARE(InstanceMessage::decode(&buffer, &decoded), Result::Incomplete);
        QCOMPARE(buffer.size(), cut); // nothing taken yet
        QVERIFY(decoded.isEmpty());
    }
}

void TestInstanceMessage::twoMessagesInARow()
{
    // Two frames back to back: each decode takes only its own frame and leaves the next one in the
    // buffer.
    QByteArray buffer = InstanceMessage::encode({"/one"}) + InstanceMessage::encode({"/two", "/three"});
    QStringList first, second;
    QCOMPARE(InstanceMessage::decode(&buffer, &first), Result::Complete);
    QCOMPARE(InstanceMessage::decode(&buffer, &second), Result::Complete);
    QCOMPARE(first, QStringList{"/one"});
    QCOMPARE(second, (QStringList{"/two", "/three"}));
}

void TestInstanceMessage::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("another protocol") << QByteArray("GET / HTTP/1.1\r\n");
    QTest::newRow("wrong first byte alone") << QByteArray("X");
    QTest::newRow("the old single text") << QByteArray::fromHex("00000012002f0061002e0074006f007200720065006e0074");
    // Refused from the eight header bytes alone, without the payload, rather than reported as
    // Incomplete.
    QTest::newRow("length beyond the bound") << "CVIM" + number(InstanceMessage::maximumBytes);
    QTest::newRow("length of 4 GiB") << "CVIM" + number(0xffffffffu);
    QTest::newRow("empty payload") << message(QByteArray());
    // A four-byte payload that claims about four billion items must be refused without reserving
    // room for them.
    QTest::newRow("count of four billion items") << message(number(0xfffffff0u));
    QTest::newRow("count beyond the payload") << message(number(3) + number(0) + number(0));
    QTest::newRow("item longer than the payload") << message(number(1) + number(1000) + "abc");
    QTest::newRow("item length of 4 GiB") << message(number(1) + number(0xffffffffu) + "abc");
    QTest::newRow("bytes left over") << message(number(1) + number(1) + "ab");
    // The count is 2, but after item "a" only two bytes remain where the second item's four-byte
    // length would go.
    QTest::newRow("length field cut inside") << message(number(2) + number(1) + "a" + QByteArray(2, '\0'));
}

void TestInstanceMessage::hostile()
{
    QFETCH(QByteArray, bytes);
    QStringList decoded;
    // A refused message yields no items, not even those read before the fault.
    QCOMPARE(InstanceMessage::decode(&bytes, &decoded), Result::Invalid);
    QVERIFY(decoded.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstanceMessage)
#include "tst_instancemessage.moc"
