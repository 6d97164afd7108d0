#pragma once

#include "torrent/bencode/dictionary.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace Torrent::Bencode {

// Reads a bencoded document whose top level is a dictionary. Lenient where the settings
// files of real clients need it; never reads outside the content and never moves its
// position backwards, whatever the input.
class BencodeParser
{
public:
    // Deeper nesting is refused, so hostile input cannot exhaust the stack.
    static constexpr int MaxNestingDepth = 256;

    bool parse(const QByteArray& content);
    QString errorString() const { return m_errorString; }
    Dictionary& dictionary() { return m_dictionary; }
    const Dictionary& dictionary() const { return m_dictionary; }
    // Where reading of the last content stopped: its size when every byte was read. Less
    // after a successful parse means a dictionary ended at a byte that cannot start a key,
    // or bytes follow the top level; the tree then lacks whatever those bytes held.
    qsizetype stopPosition() const { return m_pos; }

    bool getDictionary(Dictionary* dictionary);
    bool getList(QVariantList* list);
    bool getByteString(QByteArray* bytes);
    bool getInteger(qlonglong* value);

private:
    char byteAt(qsizetype pos) const;
    bool atEnd() const { return m_pos >= m_content.size(); }
    bool getElement(QVariant* value);
    // Sets the error when the container just entered lies too deep.
    bool nestingTooDeep();
    void setUnexpected(qsizetype pos);

    QByteArray m_content;
    qsizetype m_pos = 0;
    QString m_errorString;
    Dictionary m_dictionary;
    int m_depth = 0;
};

} // namespace Torrent::Bencode
