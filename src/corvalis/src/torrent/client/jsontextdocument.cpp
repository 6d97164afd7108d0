/*
 * Parses a sequence of top-level JSON objects into a tree of nodes that hold only a type, byte
 * offsets into the text and, for objects, the decoded keys of their members with the keys'
 * offsets. No value is stored decoded. value() re-reads a node's slice of the original bytes
 * through QJsonDocument. setValue splices new bytes into a copy of the text, parses the copy
 * again, and adopts it only if it still holds the same number of objects. The Parser keeps a
 * reference to the bytes and a cursor; each parse function starts on a value's first character and
 * leaves the cursor just past it.
 */
#include "torrent/client/jsontextdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace Torrent::Client {

namespace {

// Deeper nesting than any settings file has; it keeps a hostile file from exhausting the stack.
constexpr int MaxDepth = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// A recursive-descent reader. It keeps only a reference to the text, so the bytes must outlive the
// parser.
class JsonTextDocument::Parser
{
public:
    explicit Parser(const QByteArray& text) : m_text(text) {}

    // Reads objects until only whitespace remains. Any other top-level value fails, and so does a
    // text that is empty or only whitespace.
    bool parseAll(QList<Node>* roots)
    {
        skipSpace();
        while (m_pos < m_text.size()) {
            Node node;
            if (!parseValue(&node, 0))
                return false;
            if (node.type != Node::Object)
                return fail(node.start, QStringLiteral("a value that is not an object at the top"));
            roots->append(node);
            skipSpace();
        }
        if (roots->isEmpty())
            return fail(0, QStringLiteral("no object"));
        return true;
    }

    QString error() const { return m_error; }

private:
    // Only the first error is kept, so a failure deep in nested calls keeps its own position.
    bool fail(qsizetype at, const QString& why)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("position %1: %2").arg(at).arg(why);
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text.at(m_pos)))
            ++m_pos;
    }

    bool expect(char c)
    {
        skipSpace();
        if (m_pos >= m_text.size())
            return fail(m_pos, QStringLiteral("the text ends where \"%1\" was due").arg(QLatin1Char(c)));
        if (m_text.at(m_pos) != c)
            return fail(m_pos, QStringLiteral("\"%1\" was due").arg(QLatin1Char(c)));
        ++m_pos;
        return true;
    }

    bool parseValue(Node* node, int depth)
    {
        // depth counts the containers above this value, with the top object at 0, so a value at
        // depth 65 fails.
        if (depth > MaxDepth)
            return fail(m_pos, QStringLiteral("nested too deep"));
        skipSpace();
        if (m_pos >= m_text.size())
            return fail(m_pos, QStringLiteral("the text ends where a value was due"));
        // start and end bracket the value's exact bytes, without surrounding whitespace; setValue
        // replaces exactly this range.
        node->start = m_pos;
        const char c = m_text.at(m_pos);
        bool ok = false;
        if (c == '{')
            ok = parseObject(node, depth);
        else if (c == '[')
            ok = parseArray(node, depth);
        else if (c == '"') {
            node->type = Node::String;
            // A string value's extent is all that is needed, so its text is not decoded.
            ok = parseString(nullptr);
        } else if (c == '-' || isDigit(c)) {
            node->type = Node::Number;
            ok = parseNumber();
        } else {
            // Anything else must be true, false or null.
            node->type = Node::Literal;
            ok = parseLiteral();
        }
        node->end = m_pos;
        return ok;
    }

    bool parseObject(Node* node, int depth)
    {
        node->type = Node::Object;
        ++m_pos; // {
        skipSpace();
        if (m_pos < m_text.size() && m_text.at(m_pos) == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            Member member;
            // keyStart and keyEnd span the key including its quotes. setValue copies the text
            // between "{" and the first keyStart as indentation, and the text between keyEnd and
            // the value as the separator.
            member.keyStart = m_pos;
            if (m_pos >= m_text.size() || m_text.at(m_pos) != '"')
                return fail(m_pos, QStringLiteral("a key was due"));
            if (!parseString(&member.key))
                return false;
            member.keyEnd = m_pos;
            for (const Member& other : node->members) {
                if (other.key == member.key)
                    return fail(member.keyStart, QStringLiteral("the key \"%1\" given twice").arg(member.key));
            }
            if (!expect(':') || !parseValue(&member.value, depth + 1))
                return false;
            node->members.append(member);
            skipSpace();
            if (m_pos >= m_text.size())
                return fail(m_pos, QStringLiteral("the text ends inside an object"));
            if (m_text.at(m_pos) == ',') {
                ++m_pos;
                continue;
            }
            // After a member only "," or "}" may follow. A trailing comma fails, because the loop
            // then requires a key.
            return expect('}');
        }
    }

    // Items are checked but not kept: an array node has no members, so find cannot descend into
    // arrays.
    bool parseArray(Node* node, int depth)
    {
        node->type = Node::Array;
        ++m_pos; // [
        skipSpace();
        if (m_pos < m_text.size() && m_text.at(m_pos) == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            Node item;
            if (!parseValue(&item, depth + 1))
                return false;
            skipSpace();
            if (m_pos >= m_text.size())
                return fail(m_pos, QStringLiteral("the text ends inside a list"));
            if (m_text.at(m_pos) == ',') {
                ++m_pos;
                continue;
            }
            return expect(']');
        }
    }

    // `decoded` receives the string's text when given.
    bool parseString(QString* decoded)
    {
        // Runs of unescaped bytes are copied in one piece by flushPlain, when an escape or the
        // closing quote is reached, and only when `decoded` is given. Bytes 0x80 and above pass
        // through unchecked, since parse has already validated UTF-8.
        const qsizetype start = m_pos++;
        QString out;
        qsizetype plainFrom = m_pos;
        const auto flushPlain = [&](qsizetype to) {
            if (decoded)
                out += QString::fromUtf8(m_text.constData() + plainFrom, to - plainFrom);
        };
        while (m_pos < m_text.size()) {
            const uchar c = uchar(m_text.at(m_pos));
            if (c == '"') {
                flushPlain(m_pos);
                ++m_pos;
                if (decoded)
                    *decoded = out;
                return true;
            }
            // Raw bytes below 0x20, a line break among them, are refused inside a string.
            if (c < 0x20)
                return fail(m_pos, QStringLiteral("a control character inside a string"));
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushPlain(m_pos);
            // A backslash as the last byte leaves the loop, and the string is reported as left
            // open.
            if (m_pos + 1 >= m_text.size())
                break;
            const char e = m_text.at(m_pos + 1);
            m_pos += 2;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QChar(0x08); break;
            case 'f': out += QChar(0x0c); break;
            case 'n': out += QChar(0x0a); break;
            case 'r': out += QChar(0x0d); break;
            case 't': out += QChar(0x09); break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return fail(m_pos, QStringLiteral("the text ends inside an escape"));
                int value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_text.at(m_pos + i));
                    if (digit < 0)
                        return fail(m_pos, QStringLiteral("a broken \\u escape"));
                    value = value * 16 + digit;
                }
                m_pos += 4;
                out += QChar(char16_t(value));
                break;
            }
            default:
                return fail(m_pos - 1, QStringLiteral("an unknown escape"));
            }
            // Plain text resumes after the escape.
            plainFrom = m_pos;
        }
        return fail(start, QStringLiteral("a string left open"));
    }

    // Accepts an optional minus, then either a lone 0 or digits, then an optional fraction and an
    // optional exponent, each needing at least one digit. 012 reads as 0 and leaves 12, which the
    // caller's next expect refuses.
    bool parseNumber()
    {
        const qsizetype start = m_pos;
        if (m_text.at(m_pos) == '-')
            ++m_pos;
        if (m_pos >= m_text.size() || !isDigit(m_text.at(m_pos)))
            return fail(start, QStringLiteral("a broken number"));
        if (m_text.at(m_pos) == '0')
            ++m_pos;
        else
            while (m_pos < m_text.size() && isDigit(m_text.at(m_pos)))
                ++m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == '.') {
            ++m_pos;
            if (m_pos >= m_text.size() || !isDigit(m_text.at(m_pos)))
                return fail(start, QStringLiteral("a broken number"));
            while (m_pos < m_text.size() && isDigit(m_text.at(m_pos)))
                ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text.at(m_pos) == 'e' || m_text.at(m_pos) == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text.at(m_pos) == '+' || m_text.at(m_pos) == '-'))
                ++m_pos;
            if (m_pos >= m_text.size() || !isDigit(m_text.at(m_pos)))
                return fail(start, QStringLiteral("a broken number"));
            while (m_pos < m_text.size() && isDigit(m_text.at(m_pos)))
                ++m_pos;
        }
        return true;
    }

    bool parseLiteral()
    {
        // Only the word's own length is compared, so truex reads as true and the x fails in the
        // caller.
        for (const char* word : {"true", "false", "null"}) {
            const QByteArray literal(word);
            if (m_text.mid(m_pos, literal.size()) == literal) {
                m_pos += literal.size();
                return true;
            }
        }
        return fail(m_pos, QStringLiteral("an unknown value"));
    }

    const QByteArray& m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

bool JsonTextDocument::parse(const QByteArray& content)
{
    m_content.clear();
    m_roots.clear();
    m_error.clear();
    // The whole text is checked as UTF-8 first; the parser itself then works on raw bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(content);
    if (utf8.hasError()) {
        m_error = QStringLiteral("bytes that are not UTF-8");
        return false;
    }
    Parser parser(content);
    QList<Node> roots;
    if (!parser.parseAll(&roots)) {
        m_error = parser.error();
        return false;
    }
    // Content and roots are replaced only on success. On failure they stay empty and m_error is
    // set.
    m_content = content;
    m_roots = roots;
    return true;
}

// Each name selects the member with that decoded key, which parse has made unique. An empty path
// gives the top object itself. An index outside the objects, or a path that passes through a
// non-object, gives null.
const JsonTextDocument::Node* JsonTextDocument::find(qsizetype index, const QStringList& path) const
{
    if (index < 0 || index >= m_roots.size())
        return nullptr;
    const Node* node = &m_roots.at(index);
    for (const QString& name : path) {
        if (node->type != Node::Object)
            return nullptr;
        const Node* next = nullptr;
        for (const Member& member : node->members) {
            if (member.key == name) {
                next = &member.value;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

std::optional<QJsonValue> JsonTextDocument::value(qsizetype index, const QStringList& path) const
{
    const Node* node = find(index, path);
    if (!node)
        return std::nullopt;
    // The slice is wrapped in brackets so QJsonDocument always gets an array, whatever the value's
    // type: the bytes 42 become [42], and 42 is its one element.
    const QJsonDocument wrapped =
        QJsonDocument::fromJson('[' + m_content.mid(node->start, node->end - node->start) + ']');
    if (!wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

bool JsonTextDocument::setValue(qsizetype index, const QStringList& path, const QByteArray& json)
{
    // An empty path would name a top object itself, and a top object is never replaced.
    if (path.isEmpty())
        return false;
    QByteArray changed = m_content;
    if (const Node* node = find(index, path)) {
        // An existing value has its byte range replaced; keys, whitespace and all other text stay
        // as they are.
        changed.replace(node->start, node->end - node->start, json);
    } else {
        // Otherwise the path without its last name must lead to an existing object, which receives
        // the new member.
        const Node* parent = find(index, path.mid(0, path.size() - 1));
        if (!parent || parent->type != Node::Object)
            return false;
        const QByteArray member = quoted(path.last());
        if (parent->members.isEmpty()) {
            // An empty object gets the member right after "{": for the path a with json 1, {}
            // becomes {"a": 1}.
            changed.insert(parent->start + 1, member + ": " + json);
        } else {
            // In the style of the first member: its indentation and its separator.
            const Member& first = parent->members.first();
            // For {\n  "a": 1\n}, indent is "\n  " and separator is ": ", so adding b with value 2
            // appends ,\n  "b": 2 after the 1.
            const QByteArray indent = m_content.mid(parent->start + 1, first.keyStart - parent->start - 1);
            const QByteArray separator = m_content.mid(first.keyEnd, first.value.start - first.keyEnd);
            changed.insert(parent->members.last().value.end, ',' + indent + member + separator + json);
        }
    }
    // The changed text is parsed in full. If json was not exactly one value, or it split or merged
    // the top objects, false is returned and the document is left as it was.
    JsonTextDocument check;
    if (!check.parse(changed) || check.objectCount() != objectCount())
        return false;
    *this = check;
    return true;
}

QByteArray JsonTextDocument::quoted(const QString& text)
{
    QByteArray out("\"");
    QString plain;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c != '"' && c != '\\' && c >= 0x20) {
            plain += ch;
            continue;
        }
        out += plain.toUtf8();
        plain.clear();
        if (c == '"')
            out += "\\u0022";
        else if (c == '\\')
            out += "\\\\";
        else
            out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
    }
    return out + plain.toUtf8() + '"';
}

} // namespace Torrent::Client
