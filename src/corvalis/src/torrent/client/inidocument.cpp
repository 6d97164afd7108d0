/*
 * Reads a settings file into a list of lines, each keeping its exact bytes and line end, classed
 * as blank, comment, section header or key entry, and tagged with the section it falls under;
 * content() writes them back by joining them. parse must succeed before the other methods mean
 * anything, and on a bad line it records the line number and reason and leaves the list empty.
 * Lookups go through find, a linear scan on section and unescaped key. Getters slice the bytes
 * after an entry's valueStart and unescape them; setters splice new bytes after valueStart or
 * insert a new entry line. Static helpers convert between stored bytes and text: names use percent
 * escapes, values use backslash escapes and quotes.
 */
#include "torrent/client/inidocument.h"

#include <QStringDecoder>

namespace Torrent::Client {

namespace {

// Keys before the first section, and those of "[General]", are the settings class's top level.
const QString TopLevel = QStringLiteral("General");

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Lower-case hex with no padding, so 0xe9 gives "\xe9" and 'a' (0x61) gives "\x61".
QByteArray hexEscape(uint c)
{
    return "\\x" + QByteArray::number(c, 16);
}

// The text of `raw` with the settings class's escapes and quotes resolved. `parts` counts the
// values of a list (separated by commas outside quotes). Empty when an escape is cut short.
std::optional<QString> unescapeValue(const QString& raw, int* parts)
{
    QString out;
    // Toggled by each double quote. Quotes are dropped from the output and only decide whether a
    // comma splits the value.
    bool quoted = false;
    *parts = 1;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar ch = raw.at(i);
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        // An unquoted comma stays in the text but is counted, so callers can refuse lists: a,b
        // gives parts 2, while "a,b" gives 1.
        if (ch == QLatin1Char(',') && !quoted) {
            ++*parts;
            out += ch;
            continue;
        }
        if (ch != QLatin1Char('\\')) {
            out += ch;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the value counts as cut
        // short.
        if (++i >= raw.size())
            return std::nullopt;
        const QChar next = raw.at(i);
        switch (next.unicode()) {
        case 'a': out += QChar(0x07); break;
        case 'b': out += QChar(0x08); break;
        case 'f': out += QChar(0x0c); break;
        case 'n': out += QChar(0x0a); break;
        case 'r': out += QChar(0x0d); break;
        case 't': out += QChar(0x09); break;
        case 'v': out += QChar(0x0b); break;
        // Takes every hex digit that follows, with no length limit. The value is kept to 24 bits
        // and only its low 16 become the character: \x41 gives 0x41, 'A'.
        case 'x': {
            uint value = 0;
            int digits = 0;
            while (i + 1 < raw.size() && isHexDigit(raw.at(i + 1).unicode())) {
                value = (value << 4) | uint(QStringView(raw).mid(i + 1, 1).toUInt(nullptr, 16));
                value &= 0xffffffu;
                ++i;
                ++digits;
            }
            if (digits == 0)
                return std::nullopt;
            out += QChar(char16_t(value & 0xffff));
            break;
        }
        default:
            // A digit 0-7 starts an octal run of any length: \101 gives 65, 'A', and \0 gives a
            // null character.
            if (next >= QLatin1Char('0') && next <= QLatin1Char('7')) {
                uint value = uint(next.unicode() - '0');
                while (i + 1 < raw.size() && raw.at(i + 1) >= QLatin1Char('0') && raw.at(i + 1) <= QLatin1Char('7')) {
                    value = ((value << 3) | uint(raw.at(i + 1).unicode() - '0')) & 0xffffffu;
                    ++i;
                }
                out += QChar(char16_t(value & 0xffff));
            } else {
                // \" \' \? \\ and anything else stand for themselves.
                out += next;
            }
            break;
        }
    }
    // An unmatched quote makes the whole value unreadable rather than closing it silently.
    if (quoted)
        return std::nullopt;
    return out;
}

// Whether a value's quotes and escapes are complete, so that it ends on its own line.
bool valueIsComplete(const QByteArray& value)
{
    // Repeats unescapeValue's quote and escape scan on the raw bytes, without decoding, so parse
    // can refuse a line before storing it. The byte after a backslash is skipped, so \" does not
    // toggle the quote state.
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == '"') {
            quoted = !quoted;
        } else if (value.at(i) == '\\') {
            if (i + 1 >= value.size())
                return false;
            ++i;
        }
    }
    return !quoted;
}

QString decodeUtf8(const QByteArray& bytes, bool* ok)
{
    // Stateless, so each call judges only the bytes it is given. parse uses only the flag; the
    // other callers use the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    *ok = !utf8.hasError();
    return text;
}

} // namespace

// Clearing the lines means a failed parse leaves no partial document. Returning false lets parse
// end with `return fail(...)`.
bool IniDocument::fail(int lineNumber, const QString& why)
{
    m_error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
    m_lines.clear();
    return false;
}

bool IniDocument::parse(const QByteArray& content)
{
    // Anything left from an earlier parse is dropped first, so one object can parse again.
    m_lines.clear();
    m_error.clear();
    // Entries before any header belong to the top level, the same name that [General] or an empty
    // [] gives.
    QString section = TopLevel;
    int number = 0;
    qsizetype start = 0;
    // Each pass cuts one line at the next line feed. A final line without one keeps an empty end,
    // so content() reproduces a file that has no trailing newline.
    while (start < content.size()) {
        ++number;
        qsizetype newline = content.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            line.text = content.mid(start);
            start = content.size();
        } else {
            line.text = content.mid(start, newline - start);
            line.end = "\n";
            start = newline + 1;
        }
        // A carriage return ends a line only before its line feed: a last line's lone one is
        // text, so that lines added after it end as the file's other lines do.
        if (newline >= 0 && line.text.endsWith('\r')) {
            line.text.chop(1);
            line.end.prepend('\r');
        }
        // Every line must be valid UTF-8, comments included, so one undecodable byte anywhere
        // refuses the whole file.
        bool utf8 = false;
        decodeUtf8(line.text, &utf8);
        if (!utf8)
            return fail(number, QStringLiteral("bytes that are not UTF-8"));
        QByteArray trimmed = line.text.trimmed();
        // On the first line only, these three leading bytes are ignored for classification but
        // stay in line.text.
        if (number == 1 && trimmed.startsWith("\xef\xbb\xbf"))
            trimmed = trimmed.mid(3).trimmed();
        if (trimmed.isEmpty()) {
            line.kind = Line::Blank;
        } else if (trimmed.startsWith(';') || trimmed.startsWith('#')) {
            line.kind = Line::Comment;
        } else if (trimmed.startsWith('[')) {
            // "[" must be matched by "]" as the last non-blank character, so "[a]b" fails.
            if (!trimmed.endsWith(']') || trimmed.size() < 2)
                return fail(number, QStringLiteral("a section name left open"));
            const std::optional<QString> name = unescapedName(trimmed.mid(1, trimmed.size() - 2), false);
            if (!name)
                return fail(number, QStringLiteral("a section name with a broken escape"));
            line.kind = Line::Section;
            // An empty name, as in "[]", maps to the top level.
            section = name->isEmpty() ? TopLevel : *name;
        } else {
            // The first "=" on the line splits key from value. A key cannot contain "="
            // (escapedName writes it as %3D), but a value can.
            const qsizetype equals = line.text.indexOf('=');
            if (equals < 0)
                return fail(number, QStringLiteral("neither a section, a key nor a comment"));
            // For keys a backslash becomes "/", so Proxy\Port is stored and looked up as
            // Proxy/Port.
            const std::optional<QString> key = unescapedName(line.text.left(equals).trimmed(), true);
            if (!key || key->isEmpty())
                return fail(number, QStringLiteral("a key that is empty or has a broken escape"));
            // valueStart moves past the "=" and any spaces or tabs after it, so a later set keeps
            // the original key and spacing: in "Port = 80", equals is 5 and valueStart is 7.
            qsizetype valueStart = equals + 1;
            while (valueStart < line.text.size() && (line.text.at(valueStart) == ' ' || line.text.at(valueStart) == '\t'))
                ++valueStart;
            if (!valueIsComplete(line.text.mid(valueStart).trimmed()))
                return fail(number, QStringLiteral("a value whose quote or escape is left open"));
            // find returns only the first match, so a second entry with the same key could never
            // be read or set.
            if (find(section, *key) >= 0)
                return fail(number, QStringLiteral("the key \"%1\" given twice in [%2]").arg(*key, section));
            line.kind = Line::Entry;
            line.key = *key;
            line.valueStart = valueStart;
        }
        // Blank, comment and header lines record the section too. setRawValue relies on this to
        // find where a section ends.
        line.section = section;
        m_lines.append(line);
    }
    return true;
}

// Joins each line with its own end, so an unchanged document gives back exactly the bytes it was
// parsed from.
QByteArray IniDocument::content() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.text + line.end;
    return out;
}

// Checks only Entry lines, matching section and unescaped key exactly. Returns the index into
// m_lines, or -1.
int IniDocument::find(const QString& section, const QString& key) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Line::Entry && line.section == section && line.key == key)
            return i;
    }
    return -1;
}

bool IniDocument::contains(const QString& section, const QString& key) const
{
    return find(section, key) >= 0;
}

std::optional<QByteArray> IniDocument::rawValue(const QString& section, const QString& key) const
{
    const int index = find(section, key);
    if (index < 0)
        return std::nullopt;
    const Line& line = m_lines.at(index);
    // Leading blanks were already skipped by valueStart; trimming also drops trailing spaces and
    // tabs.
    return line.text.mid(line.valueStart).trimmed();
}

std::optional<QString> IniDocument::text(const QString& section, const QString& key) const
{
    const std::optional<QByteArray> raw = rawValue(section, key);
    return raw ? unescapedText(*raw) : std::nullopt;
}

std::optional<qlonglong> IniDocument::integer(const QString& section, const QString& key) const
{
    const std::optional<QByteArray> raw = rawValue(section, key);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    // Plain text such as 42 takes this path. toLongLong must accept the whole trimmed text, so 42x
    // gives nothing. A value beginning with a single "@" is refused by unescapedText and falls
    // through to the variant reading below.
    if (const std::optional<QString> plain = unescapedText(*raw)) {
        const qlonglong value = plain->trimmed().toLongLong(&ok);
        return ok ? std::optional<qlonglong>(value) : std::nullopt;
    }
    // "@Variant(...)": a value the settings class streamed, its type first.
    bool utf8 = false;
    int parts = 0;
    // The raw value is unescaped again here, because unescapedText rejected it for its leading
    // "@".
    const std::optional<QString> whole = unescapeValue(decodeUtf8(*raw, &utf8), &parts);
    const QString prefix = QStringLiteral("@Variant(");
    if (!whole || parts != 1 || !whole->startsWith(prefix) || !whole->endsWith(QLatin1Char(')')))
        return std::nullopt;
    QByteArray data;
    // Every character between the prefix and the final ")" must fit in a byte. For example, bytes
    // 00 00 00 02 00 00 00 2a give type 2 with 4 data bytes, which is 42.
    for (const QChar ch : whole->mid(prefix.size(), whole->size() - prefix.size() - 1)) {
        if (ch.unicode() > 0xff)
            return std::nullopt;
        data += char(ch.unicode());
    }
    // Reads `size` bytes starting at `from` as an unsigned big-endian number, first byte most
    // significant.
    const auto number = [&data](int from, int size) {
        qulonglong value = 0;
        for (int i = from; i < from + size; ++i)
            value = (value << 8) | uchar(data.at(i));
        return value;
    };
    if (data.size() < 4)
        return std::nullopt;
    const qulonglong type = number(0, 4);
    // The stream's type numbers: int, uint, long long, unsigned long long, short, unsigned short.
    struct Width { qulonglong type; int size; bool isSigned; };
    for (const Width width : {Width{2, 4, true}, Width{3, 4, false}, Width{4, 8, true}, Width{5, 8, false},
                              Width{130, 2, true}, Width{133, 2, false}}) {
        // Both the type and the exact length must match, so extra or missing bytes reject the
        // value.
        if (type != width.type || data.size() != 4 + width.size)
            continue;
        const qulonglong value = number(4, width.size);
        if (!width.isSigned)
            return qlonglong(value);
        // Sign extension for the 2- and 4-byte types. For a short 0xfffe: sign is 0x8000, and
        // (0xfffe ^ 0x8000) - 0x8000 = 0x7ffe - 0x8000 = -2. The 64-bit case is simply
        // reinterpreted.
        const int bits = width.size * 8;
        const qulonglong sign = qulonglong(1) << (bits - 1);
        return bits == 64 ? qlonglong(value) : qlonglong(value ^ sign) - qlonglong(sign);
    }
    return std::nullopt;
}

void IniDocument::setRawValue(const QString& section, const QString& key, const QByteArray& raw)
{
    const int index = find(section, key);
    if (index >= 0) {
        Line& line = m_lines[index];
        // An existing entry keeps its key text and the spacing before its value; only the bytes
        // after valueStart change.
        line.text = line.text.left(line.valueStart) + raw;
        return;
    }
    // New lines copy the first line's ending, so a CRLF file stays CRLF. An empty file, or one
    // whose only line has no ending, gets "\n".
    const QByteArray end = m_lines.isEmpty() || m_lines.first().end.isEmpty() ? QByteArray("\n") : m_lines.first().end;
    Line entry;
    entry.kind = Line::Entry;
    entry.section = section;
    entry.key = key;
    // The key is escaped again from its unescaped form, so Proxy/Port is written as Proxy\Port.
    entry.text = escapedName(key, true) + '=';
    entry.valueStart = entry.text.size();
    entry.text += raw;
    entry.end = end;
    // After the last line of the section that is not blank.
    int after = -1;
    // Takes the last non-blank line of the section. The new entry goes after the section's last
    // entry or comment, but before blank lines that separate it from the next section. If the
    // section appears in several places, the entry joins the last one.
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).section == section && m_lines.at(i).kind != Line::Blank)
            after = i;
    }
    // No line belongs to the section yet. A header is appended at the end of the file, preceded by
    // a blank line unless the file already ends with one.
    if (after < 0) {
        // The file's last line may have no ending; it gets one before anything is appended after
        // it.
        if (!m_lines.isEmpty() && m_lines.last().end.isEmpty())
            m_lines.last().end = end;
        if (!m_lines.isEmpty() && m_lines.last().kind != Line::Blank)
            m_lines.append(Line{Line::Blank, QByteArray(), end, m_lines.last().section, QString(), 0});
        m_lines.append(Line{Line::Section, '[' + escapedName(section, false) + ']', end, section, QString(), 0});
        after = int(m_lines.size()) - 1;
    }
    // The line the entry follows can be the file's unterminated last line, so it gets an ending
    // too.
    if (m_lines.at(after).end.isEmpty())
        m_lines[after].end = end;
    m_lines.insert(after + 1, entry);
}

void IniDocument::setText(const QString& section, const QString& key, const QString& value)
{
    setRawValue(section, key, escapedText(value));
}

void IniDocument::setBool(const QString& section, const QString& key, bool value)
{
    setRawValue(section, key, value ? QByteArray("true") : QByteArray("false"));
}

void IniDocument::setInteger(const QString& section, const QString& key, qlonglong value)
{
    setRawValue(section, key, QByteArray::number(value));
}

// Only the entry line goes; a section header left empty stays in the file.
void IniDocument::remove(const QString& section, const QString& key)
{
    const int index = find(section, key);
    if (index >= 0)
        m_lines.removeAt(index);
}

QByteArray IniDocument::escapedText(const QString& text)
{
    // A text that begins with "@" would read as a typed value; the settings class doubles it.
    const QString value = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QByteArray out;
    bool needsQuotes = false;
    // Set after \0 and after each \x escape. For example, é followed by 1 is written \xe9\x31, and
    // the digit escape keeps the flag set for the next character.
    bool escapeNextIfDigit = false;
    for (const QChar qch : value) {
        const uint c = qch.unicode();
        // These characters force quotes around the whole value. Without quotes, unescapeValue
        // would count an unquoted comma as a list separator.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // After a numeric escape a hex digit would be read as part of it.
        if (escapeNextIfDigit && isHexDigit(c)) {
            out += hexEscape(c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case 0: out += "\\0"; escapeNextIfDigit = true; break;
        case 0x07: out += "\\a"; break;
        case 0x08: out += "\\b"; break;
        case 0x0c: out += "\\f"; break;
        case 0x0a: out += "\\n"; break;
        case 0x0d: out += "\\r"; break;
        case 0x09: out += "\\t"; break;
        case 0x0b: out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // Beyond ASCII as the settings class of the clients writes it: escaped, so that
            // the file reads the same whatever text codec it is read with.
            if (c <= 0x1f || c >= 0x7f) {
                out += hexEscape(c);
                escapeNextIfDigit = true;
            } else {
                out += char(c);
            }
        }
    }
    // Reading trims blanks at either end, so quotes are what keep a value with a leading or
    // trailing space intact.
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

std::optional<QString> IniDocument::unescapedText(const QByteArray& raw)
{
    bool utf8 = false;
    // Invalid UTF-8, a broken escape, an open quote or a list (parts above 1) all give no text.
    const QString decoded = decodeUtf8(raw.trimmed(), &utf8);
    int parts = 0;
    const std::optional<QString> text = utf8 ? unescapeValue(decoded, &parts) : std::nullopt;
    if (!text || parts != 1)
        return std::nullopt;
    // A doubled "@" is how a text beginning with "@" is written, so one is removed. A single "@"
    // marks a typed value such as @Variant(...), which is not text.
    if (text->startsWith(QStringLiteral("@@")))
        return text->mid(1);
    if (text->startsWith(QLatin1Char('@')))
        return std::nullopt;
    return text;
}

std::optional<QString> IniDocument::unescapedName(const QByteArray& raw, bool isKey)
{
    bool utf8 = false;
    const QString name = decodeUtf8(raw, &utf8);
    if (!utf8)
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        // Only keys turn a backslash into "/"; in section names it stays a backslash.
        if (ch == QLatin1Char('\\') && isKey) {
            out += QLatin1Char('/');
        } else if (ch == QLatin1Char('%')) {
            // %XX takes two hex digits and %UXXXX four: %20 gives a space, %U00E9 gives é.
            const bool wide = i + 1 < name.size() && name.at(i + 1) == QLatin1Char('U');
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            if (from + digits > name.size())
                return std::nullopt;
            bool ok = false;
            const uint value = QStringView(name).mid(from, digits).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            out += QChar(char16_t(value));
            // Leaves i on the last digit, so the loop's increment moves past the whole escape.
            i = from + digits - 1;
        } else {
            out += ch;
        }
    }
    return out;
}

// Letters, digits, "_", "-" and "." are kept. Any other character up to 0xff becomes %XX in
// upper-case hex, and a higher one %UXXXX: a space becomes %20, "%" becomes %25. In keys "/"
// becomes a backslash, which unescapedName turns back.
QByteArray IniDocument::escapedName(const QString& name, bool isKey)
{
    QByteArray out;
    for (const QChar ch : name) {
        const uint c = ch.unicode();
        if (c == '/' && isKey)
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')
            out += char(c);
        else if (c <= 0xff)
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += "%U" + QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

} // namespace Torrent::Client
