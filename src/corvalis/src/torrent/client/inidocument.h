#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Torrent::Client {

// A settings file in the INI format of Qt's settings class, as a program built on it writes
// and reads it ("[Section]", "Group\Key=value", values escaped and quoted its way). Reading
// keeps every line as it was: writing back gives the same bytes except for the values set,
// and new keys join the end of their section. A file that cannot be read whole (a line that
// is not a section, a key or a comment, a quote or a section name left open, a key given
// twice, bytes that are not UTF-8) is refused, so nothing of it can be lost by a write.
//
// Keys and sections are named as the settings class names them: "Proxy/Port" in "Network".
class IniDocument
{
public:
    bool parse(const QByteArray& content);
    QString errorString() const { return m_error; }
    QByteArray content() const;

    bool contains(const QString& section, const QString& key) const;
    // The value as the file holds it, after the "=", without the surrounding blanks.
    std::optional<QByteArray> rawValue(const QString& section, const QString& key) const;
    // A value that is one text ("@" values, lists and unknown ones are not).
    std::optional<QString> text(const QString& section, const QString& key) const;
    // A whole number, held as text or as a variant of an integer type.
    std::optional<qlonglong> integer(const QString& section, const QString& key) const;

    // Sets the value as the file holds it; adds the key (and the section) when missing.
    void setRawValue(const QString& section, const QString& key, const QByteArray& raw);
    void setText(const QString& section, const QString& key, const QString& value);
    void setBool(const QString& section, const QString& key, bool value);
    void setInteger(const QString& section, const QString& key, qlonglong value);
    void remove(const QString& section, const QString& key);

    // A text escaped (and quoted where needed) as the settings class writes it, and read back.
    static QByteArray escapedText(const QString& text);
    static std::optional<QString> unescapedText(const QByteArray& raw);

private:
    struct Line
    {
        enum Kind { Blank, Comment, Section, Entry };
        Kind kind = Blank;
        QByteArray text; // the line without its end
        QByteArray end;  // "\n", "\r\n" or nothing (the last line)
        QString section; // the section the line belongs to (a Section line: its own)
        QString key;     // an Entry's key, unescaped
        qsizetype valueStart = 0; // an Entry's value in `text`
    };

    bool fail(int lineNumber, const QString& why);
    int find(const QString& section, const QString& key) const;
    static std::optional<QString> unescapedName(const QByteArray& raw, bool isKey);
    static QByteArray escapedName(const QString& name, bool isKey);

    QList<Line> m_lines;
    QString m_error;
};

} // namespace Torrent::Client
