#pragma once

#include <QByteArray>
#include <QStringList>

namespace Common {

// What a later start of a program hands its running instance: a list of texts (torrent paths,
// magnet links). Every item and the whole message carry their length in front, so no byte a
// path may hold (line breaks, NULs, quotes) can end or split an item, and a reader knows when
// a message is complete without a terminator.
//
// Layout: "CVIM", the payload's length, then the payload: the number of items and each item
// as its length and its UTF-8 bytes; every number a 32-bit big-endian one.
class InstanceMessage
{
public:
    // A message longer than this is refused unread: no start has that much to say, and a
    // reader must not buffer without a bound.
    static constexpr int maximumBytes = 1 << 20;

    static QByteArray encode(const QStringList& items);

    enum class Result { Complete, Incomplete, Invalid };
    // Reads the message at the front of `buffer`. Complete: `items` holds it and it is taken
    // from the buffer. Incomplete: more bytes must come. Invalid: no message of this kind,
    // or one that contradicts itself; the sender is not to be listened to any further.
    static Result decode(QByteArray* buffer, QStringList* items);

private:
    static bool decodePayload(const QByteArray& payload, QStringList* items);
};

} // namespace Common
