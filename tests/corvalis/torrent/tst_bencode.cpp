/*
 * Tests the bencode parser, writer and printer. The parser reads bytes into a Dictionary holding
 * qlonglong, QByteArray, QVariantList or nested Dictionary values. The writer turns a Dictionary
 * back into bytes with sorted keys, and the printer renders it as indented text lines. Most parse
 * cases are checked by writing the result again through encode(), so each expected canonical form
 * shows exactly what the parser kept from damaged or cut-off input. The last two cases parse every
 * prefix of real files and thousands of random edits of one, and demand that whatever parses can
 * be written and read back unchanged.
 */
#include "torrent/bencode/bencodeparser.h"
#include "torrent/bencode/bencodeprinter.h"
#include "torrent/bencode/bencodewriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using Torrent::Bencode::BencodeParser;
using Torrent::Bencode::BencodePrinter;
using Torrent::Bencode::BencodeWriter;
using Torrent::Bencode::Dictionary;

namespace {

// Returns an empty array when the file cannot be opened. The callers check for emptiness, so a
// missing fixture fails the case.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CORVALIS_TEST_SOURCE_DIR "/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A dictionary the writer refuses gives a marker no expected value equals, so the failure shows in
// the comparison.
QByteArray encode(const Dictionary& dictionary)
{
    bool ok = false;
    const QByteArray data = BencodeWriter().makeContent(dictionary, &ok);
    return ok ? data : QByteArray("<not encodable>");
}

} // namespace

class TestBencode : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseStructure();
    void stopPosition_data();
    void stopPosition();
    void write_data();
    void write();
    void writeWithoutFlagSkipsBadEntries();
    void unsortedInputWrittenSorted();
    void dictionaryMetaType();
    void print();
    void printUnknownType();
    void everyPrefixOfRealFile();
    void mutationsRoundTrip();
};

void TestBencode::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("canonical");
    QTest::addColumn<QString>("error");

    const QByteArray deep = QByteArray(BencodeParser::MaxNestingDepth, 'l');
    const QByteArray tooDeep = QByteArray(BencodeParser::MaxNestingDepth + 50, 'l');

    // Only empty input gives "No content".
    QTest::newRow("empty content") << QByteArray() << false << QByteArray() << "No content";
    QTest::newRow("de") << QByteArray("de") << true << QByteArray("de") << "";
    // Input that runs out inside a dictionary is accepted and the dictionary closed, as in several
    // cut-off rows below.
    QTest::newRow("d alone") << QByteArray("d") << true << QByteArray("de") << "";
    QTest::newRow("negative") << QByteArray("d1:ai-5ee") << true << QByteArray("d1:ai-5ee") << "";
    // Integers are written back in normal form, so leading zeros and a minus on zero disappear.
    QTest::newRow("leading zeros") << QByteArray("d1:ai007ee") << true << QByteArray("d1:ai7ee") << "";
    QTest::newRow("negative zero") << QByteArray("d1:ai-0ee") << true << QByteArray("d1:ai0ee") << "";
    QTest::newRow("nested list") << QByteArray("d1:al1:xl1:yeee") << true << QByteArray("d1:al1:xl1:yeee") << "";
    // Indexes count from 0: d, 1, colon, a and i take 0 to 4, 5 is the digit, and the error lands
    // on the x at 6.
    QTest::newRow("bad integer") << QByteArray("d1:ai5xe") << false << QByteArray() << "error at index 6";
    // The key ends at index 3, so the missing value is reported at index 4, the end of input.
    QTest::newRow("missing value") << QByteArray("d1:a") << false << QByteArray() << "error at index 4";
    // A string shorter than its declared length keeps the bytes that remain.
    QTest::newRow("short string") << QByteArray("d1:a3:xy") << true << QByteArray("d1:a2:xye") << "";
    // The top level must be a dictionary; refusing a list sets no error text.
    QTest::newRow("top level list") << QByteArray("l1:ae") << false << QByteArray() << "";
    QTest::newRow("trailing bytes") << QByteArray("de123") << true << QByteArray("de") << "";
    // Integer keys leave an empty dictionary and no error.
    QTest::newRow("integer keys") << QByteArray("di1ei2ee") << true << QByteArray("de") << "";
    // The parse still succeeds with what came before, but records an error text. Position 8 is the
    // x after the key length 1.
    QTest::newRow("bad key ends dictionary")
        << QByteArray("d1:ai1e1x") << true << QByteArray("d1:ai1ee") << "Unexpected character at pos 8: x";
    // A repeated key keeps its last value.
    QTest::newRow("repeated key") << QByteArray("d1:ai1e1:ai2ee") << true << QByteArray("d1:ai2ee") << "";
    QTest::newRow("integer cut off") << QByteArray("d1:ai12") << true << QByteArray("d1:ai12ee") << "";
    // An integer with no digits at the end of input reads as 0.
    QTest::newRow("bare i at end") << QByteArray("d1:ai") << true << QByteArray("d1:ai0ee") << "";
    // A length with no colon after it gives an empty string.
    QTest::newRow("length cut off") << QByteArray("d1:a10") << true << QByteArray("d1:a0:e") << "";
    QTest::newRow("empty string") << QByteArray("d1:a0:e") << true << QByteArray("d1:a0:e") << "";
    QTest::newRow("zero padded length") << QByteArray("d1:a002:xye") << true << QByteArray("d1:a2:xye") << "";
    QTest::newRow("minus only") << QByteArray("d1:ai-e") << false << QByteArray() << "error at index 6";
    QTest::newRow("two minus") << QByteArray("d1:ai--1e") << false << QByteArray() << "error at index 6";
    QTest::newRow("bad list element") << QByteArray("d1:alxee") << false << QByteArray() << "error at index 5";
    QTest::newRow("list cut off") << QByteArray("d1:ali1e") << true << QByteArray("d1:ali1eee") << "";
    // Unlike a cut-off dictionary, a list marker with nothing after it fails, at index 5, the end
    // of input.
    QTest::newRow("list marker at end") << QByteArray("d1:al") << false << QByteArray() << "error at index 5";
    QTest::newRow("largest integer")
        << QByteArray("d1:ai9223372036854775807ee") << true << QByteArray("d1:ai9223372036854775807ee") << "";
    QTest::newRow("smallest integer")
        << QByteArray("d1:ai-9223372036854775808ee") << true << QByteArray("d1:ai-9223372036854775808ee") << "";
    // One past the largest 64-bit value. The digits take indexes 5 to 23, and the error is
    // reported at 24, where the number ends.
    QTest::newRow("integer overflow")
        << QByteArray("d1:ai9223372036854775808ee") << false << QByteArray() << "error at index 24";
    // The 26 digits take indexes 5 to 30, so the error is at 31.
    QTest::newRow("huge integer")
        << QByteArray("d1:ai99999999999999999999999999ee") << false << QByteArray() << "error at index 31";
    // A declared length far beyond the input, or beyond int, is cut down to the bytes that remain.
    QTest::newRow("huge length")
        << QByteArray("d1:a99999999999999999999999999999:xy") << true << QByteArray("d1:a2:xye") << "";
    QTest::newRow("length beyond int")
        << QByteArray("d1:a4294967297:xy") << true << QByteArray("d1:a2:xye") << "";
    // One list fewer than MaxNestingDepth inside the top dictionary is still accepted.
    QTest::newRow("deepest nesting")
        << QByteArray("d1:a" + QByteArray(BencodeParser::MaxNestingDepth - 1, 'l')
                      + QByteArray(BencodeParser::MaxNestingDepth - 1, 'e') + "e")
        << true
        << QByteArray("d1:a" + QByteArray(BencodeParser::MaxNestingDepth - 1, 'l')
                      + QByteArray(BencodeParser::MaxNestingDepth - 1, 'e') + "e")
        << "";
    // The innermost refusal is where the error is reported.
    QTest::newRow("too deep") << QByteArray("d1:a" + deep + "e") << false << QByteArray() << "error at index 259";
    // Far deeper input stops at the same first refusal, so it reports the same index as the row
    // above.
    QTest::newRow("far too deep")
        << QByteArray("d1:a" + tooDeep + QByteArray(tooDeep.size(), 'e') + "e") << false << QByteArray()
        << "error at index 259";
}

void TestBencode::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QByteArray, canonical);
    QFETCH(QString, error);

    BencodeParser parser;
    QCOMPARE(parser.parse(content), ok);
    // The error text is compared even on success, since a successful parse may still record one.
    QCOMPARE(parser.errorString(), error);
    if (ok)
        QCOMPARE(encode(parser.dictionary()), canonical);
}

void TestBencode::stopPosition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("position");
    // Reading the whole input stops at its size.
    QTest::newRow("whole") << QByteArray("d1:ad1:bi1ee1:ci2ee") << 19;
    QTest::newRow("cut off") << QByteArray("d1:a3:xy") << 8;
    // The stray byte at 12 ends the outer dictionary just after the nested one, which takes
    // indexes 4 to 11; the rest is ignored.
    QTest::newRow("stray byte after nested dictionary") << QByteArray("d1:ad1:bi1ee!1:ci2ee") << 12;
    // The explicit length keeps the bytes after the NUL in the array.
    QTest::newRow("NUL after nested dictionary") << QByteArray("d1:ad1:bi1ee\0" "1:ci2ee", 20) << 12;
    QTest::newRow("bad key") << QByteArray("d1:ai1e1x") << 8;
    QTest::newRow("trailing bytes") << QByteArray("de123") << 2;
    // In a list the next byte may start an element, so reading goes on to the end.
    QTest::newRow("dictionary in list ended early") << QByteArray("d1:ald1:ai1ei5eee") << 17;
}

void TestBencode::stopPosition()
{
    QFETCH(QByteArray, content);
    QFETCH(int, position);
    BencodeParser parser;
    QVERIFY(parser.parse(content));
    QCOMPARE(parser.stopPosition(), qsizetype(position));
}

void TestBencode::parseStructure()
{
    BencodeParser parser;
    QVERIFY(parser.parse("d1:al1:xl1:yee1:bd1:ci-5eee"));
    const Dictionary& top = parser.dictionary();
    QCOMPARE(top.size(), 2);
    const QVariantList a = top.value("a").toList();
    QCOMPARE(a.size(), 2);
    // Strings come back as QByteArray and integers as LongLong.
    QCOMPARE(a.at(0).typeId(), int(QMetaType::QByteArray));
    QCOMPARE(a.at(0).toByteArray(), QByteArray("x"));
    QCOMPARE(a.at(1).toList(), QVariantList{QByteArray("y")});
    QVERIFY(Dictionary::isDictionary(top.value("b")));
    const QVariant c = top.value("b").value<Dictionary>().value("c");
    QCOMPARE(c.typeId(), int(QMetaType::LongLong));
    QCOMPARE(c.toLongLong(), -5LL);

    // The dictionary is the caller's to edit in place.
    parser.dictionary().insert("z", qlonglong(1));
    QCOMPARE(parser.dictionary().value("z").toLongLong(), 1LL);
}

void TestBencode::write_data()
{
    QTest::addColumn<QVariant>("tree");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("warnedType");

    Dictionary inner{{"k", QByteArray("v")}};
    // toVariant wraps a Dictionary so it can travel in a QVariant test column.
    Dictionary nested{{"d", Dictionary::toVariant(inner)},
                      {"l", QVariantList{qlonglong(1), Dictionary::toVariant(inner), QVariantList{}}}};

    QTest::newRow("empty") << Dictionary::toVariant({}) << true << QByteArray("de") << QByteArray();
    QTest::newRow("sorted keys")
        << Dictionary::toVariant({{"b", qlonglong(1)}, {"a", QByteArray("x")}}) << true
        << QByteArray("d1:a1:x1:bi1ee") << QByteArray();
    // A plain int is written the same way as a qlonglong.
    QTest::newRow("int and negative")
        << Dictionary::toVariant({{"i", 42}, {"n", qlonglong(-7)}}) << true << QByteArray("d1:ii42e1:ni-7ee")
        << QByteArray();
    // Keys sort by raw bytes: B before a, a before ab, and the 0xff byte after all of them.
    QTest::newRow("byte order")
        << Dictionary::toVariant({{"ab", 1}, {"a", 2}, {"\xff", 3}, {"B", 4}}) << true
        << QByteArray("d1:Bi4e1:ai2e2:abi1e1:\xffi3ee") << QByteArray();
    QTest::newRow("nested") << Dictionary::toVariant(nested) << true
                            << QByteArray("d1:dd1:k1:ve1:lli1ed1:k1:veleee") << QByteArray();
    // Types the writer does not know make it fail and warn with the type's name.
    QTest::newRow("text at top")
        << Dictionary::toVariant({{"a", QStringLiteral("text")}}) << false << QByteArray() << QByteArray("QString");
    QTest::newRow("text in list")
        << Dictionary::toVariant({{"a", 1}, {"b", QVariantList{1, QStringLiteral("t")}}}) << false << QByteArray()
        << QByteArray("QString");
    QTest::newRow("bool") << Dictionary::toVariant({{"a", true}}) << false << QByteArray() << QByteArray("bool");
    QTest::newRow("variant map")
        << Dictionary::toVariant({{"a", QVariantMap{{"k", 1}}}}) << false << QByteArray()
        << QByteArray("QVariantMap");
    QTest::newRow("unsigned") << Dictionary::toVariant({{"a", 5u}}) << false << QByteArray() << QByteArray("uint");
}

void TestBencode::write()
{
    QFETCH(QVariant, tree);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, warnedType);

    if (!warnedType.isEmpty()) {
        // ignoreMessage both absorbs the expected warning and fails the test if that warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("BencodeWriter::makeElementData() : Unknown variant type: ")
                                        + QString::fromLatin1(warnedType)));
    }
    // Starting the flag at the opposite of the expected result proves makeContent set it.
    bool written = !ok;
    QCOMPARE(BencodeWriter().makeContent(tree.value<Dictionary>(), &written), expected);
    QCOMPARE(written, ok);
}

void TestBencode::writeWithoutFlagSkipsBadEntries()
{
    QTest::ignoreMessage(QtWarningMsg, "BencodeWriter::makeElementData() : Unknown variant type: double");
    const Dictionary dictionary{{"a", 1.5}, {"b", 1}};
    // With no flag to report through, the dictionary writer leaves out the bad entry and writes
    // the rest.
    QCOMPARE(BencodeWriter().makeDictionaryData(dictionary, nullptr), QByteArray("d1:bi1ee"));

    QTest::ignoreMessage(QtWarningMsg, "BencodeWriter::makeElementData() : Unknown variant type: double");
    // A list with one bad element gives nothing at all.
    QCOMPARE(BencodeWriter().makeListData(QVariantList{1, 1.5}, nullptr), QByteArray());
    QCOMPARE(BencodeWriter().makeByteStringData("abc"), QByteArray("3:abc"));
    QCOMPARE(BencodeWriter().makeIntData(-12), QByteArray("i-12e"));
}

void TestBencode::unsortedInputWrittenSorted()
{
    const QByteArray unsorted("d4:zetai1e5:alphal1:b1:ae3:midd1:y1:21:x1:1ee");
    BencodeParser parser;
    QVERIFY(parser.parse(unsorted));
    // Keys come out sorted at every level, the nested dictionary's too.
    QCOMPARE(encode(parser.dictionary()), QByteArray("d5:alphal1:b1:ae3:midd1:x1:11:y1:2e4:zetai1ee"));

    const QByteArray real = fixture(QStringLiteral("utorrent-settings.dat"));
    QVERIFY(!real.isEmpty());
    QVERIFY(parser.parse(real));
    const QByteArray sorted = encode(parser.dictionary());
    // Sorting changes only the order, so the size stays the same, while the inequality shows the
    // real file was not in order.
    QCOMPARE(sorted.size(), real.size());
    QVERIFY(sorted != real);
    BencodeParser again;
    QVERIFY(again.parse(sorted));
    QCOMPARE(again.dictionary().keys(), parser.dictionary().keys());
    QCOMPARE(encode(again.dictionary()), sorted);
}

void TestBencode::dictionaryMetaType()
{
    BencodeParser parser;
    QVERIFY(parser.parse("d1:ad1:bi1eee"));
    const QVariant nested = parser.dictionary().value("a");
    // A nested dictionary keeps its own registered metatype and is not a QVariantMap, which the
    // writer rejects.
    QCOMPARE(QByteArray(nested.typeName()), QByteArray(Torrent::Bencode::DictionaryTypeName));
    QCOMPARE(QByteArray(Torrent::Bencode::DictionaryTypeName), QByteArray("Torrent::Bencode::Dictionary"));
    const QMetaType byName = QMetaType::fromName("Torrent::Bencode::Dictionary");
    QVERIFY(byName.isValid());
    QCOMPARE(byName, QMetaType::fromType<Dictionary>());
    QVERIFY(nested.typeId() != QMetaType::QVariantMap);
}

void TestBencode::print()
{
    BencodeParser parser;
    QVERIFY(parser.parse("d1:ai1e1:bd1:cl2:xye1:dd1:ei2eeee"));
    BencodePrinter printer;
    bool ok = true;
    const QStringList lines = printer.printDictionary(parser.dictionary(), &ok);
    QVERIFY(ok);
    // A nested value starts on the line after "key: " with deeper indent, and each
    // end-of-dictionary line carries a trailing newline.
    const QStringList expected{
        "*** DICTIONARY ***",
        "a: 1",
        "b: ",
        "    *** DICTIONARY ***",
        "    c: ",
        "            === List ===",
        "            \"xy\"",
        "            === End list ===",
        "    d: ",
        "            *** DICTIONARY ***",
        "            e: 2",
        "            *** END DICTIONARY ***\n",
        "    *** END DICTIONARY ***\n",
        "*** END DICTIONARY ***\n",
    };
    QCOMPARE(lines, expected);
    // The indent is back to empty once printing is over.
    QCOMPARE(printer.indentString(), QString());

    QCOMPARE(BencodePrinter().printDictionary({}, &ok), QStringList{"*** EMPTY DICTIONARY ***"});
    QCOMPARE(BencodePrinter().printList({}, &ok), QStringList{"=== Empty list ==="});
    // The printed string stops at the embedded NUL.
    QCOMPARE(BencodePrinter().printList(QVariantList{qlonglong(3), QByteArray("a\0b", 3)}, &ok),
             (QStringList{"=== List ===", "3", "\"a\"", "=== End list ==="}));
    // An empty list is printed on the key's own line.
    QCOMPARE(BencodePrinter().printDictionary({{"k", QVariantList{}}}, &ok),
             (QStringList{"*** DICTIONARY ***", "k: === Empty list ===", "*** END DICTIONARY ***\n"}));
    QVERIFY(ok);
}

void TestBencode::printUnknownType()
{
    QTest::ignoreMessage(QtWarningMsg, "BencodePrinter::printValue() : Unknown variant type: QString");
    bool ok = true;
    const QStringList lines = BencodePrinter().printDictionary({{"k", QStringLiteral("t")}}, &ok);
    QVERIFY(!ok);
    // An unknown type prints as "<empty value>" and clears the flag.
    QCOMPARE(lines, (QStringList{"*** DICTIONARY ***", "k: <empty value>", "*** END DICTIONARY ***\n"}));
}

void TestBencode::everyPrefixOfRealFile()
{
    for (const QString& name : {QStringLiteral("utorrent-settings.dat"), QStringLiteral("azureus.config")}) {
        const QByteArray real = fixture(name);
        QVERIFY(!real.isEmpty());
        // Every length from 0 to the whole file is tried. A prefix may fail to parse, but any that
        // parses must be writable.
        for (qsizetype length = 0; length <= real.size(); ++length) {
            BencodeParser parser;
            if (parser.parse(real.left(length))) {
                bool ok = false;
                const QByteArray written = BencodeWriter().makeContent(parser.dictionary(), &ok);
                QVERIFY2(ok, qPrintable(QStringLiteral("prefix %1").arg(length)));
            }
        }
    }
}

// Random edits of a realistic file: nothing may crash (the sanitizer build watches memory),
// and whatever parses must write, and what it writes must read back to the same bytes.
void TestBencode::mutationsRoundTrip()
{
    const QByteArray real = fixture(QStringLiteral("utorrent-settings.dat"));
    QVERIFY(!real.isEmpty());
    // A fixed seed makes every run try the same edits.
    QRandomGenerator random(20261211);
    // The explicit length keeps the NUL. Half the new bytes are drawn from this bencode-shaped
    // alphabet and half are arbitrary.
    const QByteArray alphabet("dilex:-0123456789\0\xff", 20);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray content = real;
        const int edits = 1 + int(random.bounded(4));
        // Editing stops early once a truncation has emptied the content.
        for (int e = 0; e < edits && !content.isEmpty(); ++e) {
            const qsizetype at = random.bounded(int(content.size()));
            const char byte = random.bounded(2) ? alphabet.at(random.bounded(int(alphabet.size())))
                                                : char(random.bounded(256));
            switch (random.bounded(4)) {
            case 0: content[at] = byte; break;
            case 1: content.insert(at, byte); break;
            // QByteArray::remove cuts off at the end of the array, so a span running past it is
            // allowed.
            case 2: content.remove(at, 1 + random.bounded(8)); break;
            default: content.truncate(at); break;
            }
        }
        BencodeParser parser;
        if (!parser.parse(content))
            continue;
        ++parsed;
        bool ok = false;
        const QByteArray first = BencodeWriter().makeContent(parser.dictionary(), &ok);
        // Percent-encoding makes the binary input readable in the failure message.
        QVERIFY2(ok, content.toPercentEncoding().constData());
        BencodeParser again;
        QVERIFY2(again.parse(first), first.toPercentEncoding().constData());
        const QByteArray second = BencodeWriter().makeContent(again.dictionary(), &ok);
        QVERIFY(ok);
        // Writing what was written and read back must give the same bytes, so the writer's output
        // is stable.
        QCOMPARE(second, first);
    }
    // Makes sure enough edited inputs still parse for the round trip to have been exercised.
    QVERIFY(parsed > 1000);
}

QTEST_GUILESS_MAIN(TestBencode)
#include "tst_bencode.moc"
