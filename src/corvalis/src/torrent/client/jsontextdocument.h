#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Torrent::Client {

// A text of JSON objects one after another (a settings file of one or more objects), read
// strictly and changed in place: writing back gives the same bytes except for the values set,
// and a new member joins the end of its object in the style of its neighbours. A text that is
// not JSON through and through (cut short, a key given twice, bytes that are not UTF-8,
// anything after the last object) is refused, so nothing of it can be lost by a write.
class JsonTextDocument
{
public:
    bool parse(const QByteArray& content);
    QString errorString() const { return m_error; }
    QByteArray content() const { return m_content; }
    qsizetype objectCount() const { return m_roots.size(); }

    // The value at `path`, the member names from the top of object `index`.
    std::optional<QJsonValue> value(qsizetype index, const QStringList& path) const;
    // Replaces the value at `path` with `json`, the text of one JSON value, or adds it to the
    // object named by the path without its last name. False when that object is missing.
    bool setValue(qsizetype index, const QStringList& path, const QByteArray& json);

    // The JSON text of a string. A double quote is written as \u0022: a reader that splits a
    // file into its objects by counting quotes and braces gets lost on \".
    static QByteArray quoted(const QString& text);

private:
    struct Node;
    struct Member;
    class Parser;

    const Node* find(qsizetype index, const QStringList& path) const;

    QByteArray m_content;
    QList<Node> m_roots;
    QString m_error;
};

struct JsonTextDocument::Node
{
    enum Type { Object, Array, String, Number, Literal };
    Type type = Literal;
    qsizetype start = 0; // of the value's text
    qsizetype end = 0;   // just past it
    QList<Member> members;
};

struct JsonTextDocument::Member
{
    QString key;
    qsizetype keyStart = 0;
    qsizetype keyEnd = 0;
    Node value;
};

} // namespace Torrent::Client
