/*
 * Frames a list of strings as one length-prefixed byte message, and reads such messages back from
 * the front of a buffer that may still be growing. encode builds the payload first so that its
 * size can go into the header. decode checks the magic, then checks the header's length against
 * maximumBytes. Only once every byte has arrived does it hand the payload to decodePayload, which
 * walks the item lengths.
 */
#include "common/instancemessage.h"

#include <QtEndian>

namespace Common {

namespace {

// The literal's terminating NUL is not part of the message: magicSize counts only its four
// characters.
constexpr char magic[] = "CVIM";
constexpr int magicSize = 4;
constexpr int numberSize = 4;
// Eight bytes: the magic and the payload length. An empty list encodes as these 8 bytes plus a
// 4-byte zero count, 12 in all.
constexpr int headerSize = magicSize + numberSize;

void appendNumber(QByteArray* out, quint32 value)
{
    char bytes[numberSize];
    qToBigEndian(value, bytes);
    out->append(bytes, numberSize);
}

quint32 numberAt(const QByteArray& data, qsizetype offset)
{
    return qFromBigEndian<quint32>(data.constData() + offset);
}

} // namespace

QByteArray InstanceMessage::encode(const QStringList& items)
{
    QByteArray payload;
    appendNumber(&payload, quint32(items.size()));
    for (const QString& item : items) {
        const QByteArray text = item.toUtf8();
        appendNumber(&payload, quint32(text.size()));
        payload += text;
    }
    QByteArray message(magic, magicSize);
    appendNumber(&message, quint32(payload.size()));
    return message + payload;
}

InstanceMessage::Result InstanceMessage::decode(QByteArray* buffer, QStringList* items)
{
    // A wrong beginning is known as soon as it arrives, long before a length could be read.
    const qsizetype known = qMin<qsizetype>(buffer->size(), magicSize);
    if (buffer->left(known) != QByteArray(magic, known))
        return Result::Invalid;
    if (buffer->size() < headerSize)
        return Result::Incomplete;
    const quint32 length = numberAt(*buffer, magicSize);
    // Compared in unsigned 32 bits, so a huge length is refused here before it could be added to
    // the header size below.
    if (length > quint32(maximumBytes - headerSize))
        return Result::Invalid;
    if (buffer->size() < headerSize + qsizetype(length))
        return Result::Incomplete;
    QStringList decoded;
    if (!decodePayload(buffer->mid(headerSize, length), &decoded))
        return Result::Invalid;
    // Only a fully valid message is taken from the buffer; on Incomplete or Invalid both the
    // buffer and items stay untouched.
    buffer->remove(0, headerSize + length);
    *items = decoded;
    return Result::Complete;
}

bool InstanceMessage::decodePayload(const QByteArray& payload, QStringList* items)
{
    if (payload.size() < numberSize)
        return false;
    const quint32 count = numberAt(payload, 0);
    qsizetype offset = numberSize;
    // Each item takes at least its length field: a count beyond that is a lie, and is not
    // believed far enough to reserve room for it.
    if (count > quint32((payload.size() - offset) / numberSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        // Checked before every read, so a truncated length field fails rather than reading past
        // the payload.
        if (payload.size() - offset < numberSize)
            return false;
        const quint32 length = numberAt(payload, offset);
        offset += numberSize;
        if (length > quint32(payload.size() - offset))
            return false;
        items->append(QString::fromUtf8(payload.constData() + offset, qsizetype(length)));
        offset += length;
    }
    // Bytes left over after the last item make the payload invalid, just as an item running past
    // its end does.
    return offset == payload.size();
}

} // namespace Common
