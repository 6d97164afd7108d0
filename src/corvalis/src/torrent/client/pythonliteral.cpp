/*
 * Parses one Python literal by recursive descent over a QString. A Reader moves a position through
 * the text, and readValue() picks a branch from the first character after blanks. Dictionaries and
 * lists call readValue() back for each element, with the depth raised by one. Every reader returns
 * false at the first malformed token, and the parse then yields nothing. whole() also requires
 * that only blanks follow the value.
 */
#include "torrent/client/pythonliteral.h"

#include <QVariantList>
#include <QVariantMap>

namespace Torrent::Client {

namespace {

// Values nested more than 32 levels below the top one are refused, which bounds the recursion on
// deeply nested input.
constexpr int MaxDepth = 32;

class Reader
{
public:
    explicit Reader(const QString& text) : m_text(text) {}

    std::optional<QVariant> whole()
    {
        QVariant value;
        if (!readValue(&value, 0))
            return std::nullopt;
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Skips blanks first, so blanks and line breaks may stand between any two tokens, as in the
    // pretty printer's layout. The position is left on the character compared, not past it.
    bool at(QChar c)
    {
        skipSpace();
        return m_pos < m_text.size() && m_text.at(m_pos) == c;
    }

    bool readValue(QVariant* value, int depth)
    {
        if (depth > MaxDepth)
            return false;
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('{'))
            return readDict(value, depth);
        if (c == QLatin1Char('[') || c == QLatin1Char('('))
            return readList(value, depth, c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')'));
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return readStrings(value);
        if (c == QLatin1Char('-') || c == QLatin1Char('+') || c.isDigit() || c == QLatin1Char('.'))
            return readNumber(value);
        for (const auto& [word, meaning] : {std::pair{QStringLiteral("True"), QVariant(true)},
                                            std::pair{QStringLiteral("False"), QVariant(false)},
                                            std::pair{QStringLiteral("None"), QVariant()}}) {
            if (QStringView(m_text).mid(m_pos).startsWith(word)) {
                const qsizetype after = m_pos + word.size();
                // A word must end there: True followed by a comma gives true, while Truex or None_
                // is refused rather than read as the word followed by more text.
                if (after < m_text.size() && (m_text.at(after).isLetterOrNumber() || m_text.at(after) == QLatin1Char('_')))
                    return false;
                m_pos = after;
                *value = meaning;
                return true;
            }
        }
        return false;
    }

    bool readDict(QVariant* value, int depth)
    {
        ++m_pos;
        QVariantMap map;
        while (!at(QLatin1Char('}'))) {
            QVariant key;
            // Keys must be texts because the map is keyed by QString, so {1: 2} is refused.
            if (!readValue(&key, depth + 1) || key.typeId() != QMetaType::QString || !at(QLatin1Char(':')))
                return false;
            ++m_pos;
            QVariant item;
            // A key seen twice fails the parse instead of letting the later value win.
            if (!readValue(&item, depth + 1) || map.contains(key.toString()))
                return false;
            map.insert(key.toString(), item);
            // A comma may be followed by the closing brace, so {'a': 1,} is accepted; anything
            // other than a comma or the brace after an item fails.
            if (at(QLatin1Char(',')))
                ++m_pos;
            else if (!at(QLatin1Char('}')))
                return false;
        }
        ++m_pos;
        *value = map;
        return true;
    }

    // Serves lists and tuples alike, with close as the expected closing bracket: [1, 2] and (1, 2)
    // both give a two-item QVariantList, and (1,) gives a one-item one.
    bool readList(QVariant* value, int depth, QChar close)
    {
        ++m_pos;
        QVariantList list;
        while (!at(close)) {
            QVariant item;
            if (!readValue(&item, depth + 1))
                return false;
            list.append(item);
            if (at(QLatin1Char(',')))
                ++m_pos;
            else if (!at(close))
                return false;
        }
        ++m_pos;
        *value = list;
        return true;
    }

    // One text, or several written next to each other, which Python joins.
    bool readStrings(QVariant* value)
    {
        QString joined;
        do {
            QString part;
            if (!readString(&part))
                return false;
            joined += part;
        } while (at(QLatin1Char('\'')) || at(QLatin1Char('"')));
        *value = joined;
        return true;
    }

    bool readString(QString* out)
    {
        // Called with the position on the opening quote. Only the same quote ends the text, so a
        // single-quoted text may hold double quotes as they are.
        const QChar quote = m_text.at(m_pos++);
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == quote)
                return true;
            // An unescaped line break fails the string, and so does reaching the end of the text
            // before the closing quote.
            if (c == QLatin1Char('\n'))
                return false;
            if (c != QLatin1Char('\\')) {
                *out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n': *out += QChar(0x0a); break;
            case 't': *out += QChar(0x09); break;
            case 'r': *out += QChar(0x0d); break;
            case 'a': *out += QChar(0x07); break;
            case 'b': *out += QChar(0x08); break;
            case 'f': *out += QChar(0x0c); break;
            case 'v': *out += QChar(0x0b); break;
            case '0': *out += QChar(0); break;
            case 'x':
                if (!readCode(out, 2))
                    return false;
                break;
            case 'u':
                if (!readCode(out, 4))
                    return false;
                break;
            case 'U':
                if (!readCode(out, 8))
                    return false;
                break;
            default:
                // \\ \' \" stand for the character; Python keeps other backslashes.
                if (e != QLatin1Char('\\') && e != QLatin1Char('\'') && e != QLatin1Char('"'))
                    *out += QLatin1Char('\\');
                *out += e;
            }
        }
        return false;
    }

    bool readCode(QString* out, int digits)
    {
        if (m_pos + digits > m_text.size())
            return false;
        bool ok = false;
        const uint code = QStringView(m_text).mid(m_pos, digits).toUInt(&ok, 16);
        if (!ok || code > 0x10ffff)
            return false;
        m_pos += digits;
        const char32_t character = code;
        *out += QString::fromUcs4(&character, 1);
        return true;
    }

    // Called on a sign, digit or dot. Digits, signs, dots, e, E and underscores are all taken
    // greedily, and underscores are dropped. The token is tried as an integer first, then as a
    // double: 1_000 gives 1000, 2.5e-3 gives 0.0025, and 1.2.3 fails both.
    bool readNumber(QVariant* value)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()
               && (m_text.at(m_pos).isDigit() || QStringLiteral("+-.eE_").contains(m_text.at(m_pos))))
            ++m_pos;
        const QString number = m_text.mid(start, m_pos - start).remove(QLatin1Char('_'));
        bool ok = false;
        const qlonglong integer = number.toLongLong(&ok);
        if (ok) {
            *value = integer;
            return true;
        }
        const double real = number.toDouble(&ok);
        if (ok)
            *value = real;
        return ok;
    }

    // A reference to the caller's text, not a copy, so the Reader must not outlive that text;
    // parse() uses it only within the call.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QVariant> PythonLiteral::parse(const QString& text)
{
    return Reader(text).whole();
}

} // namespace Torrent::Client
