// libFuzzer target for the JSON reader of the clients' settings files: no input may crash it
// or touch memory outside the content; a text it reads writes back to the same bytes; a value
// it sets in the first object reads back, and leaves a text that reads again.

#include "torrent/client/jsontextdocument.h"

#include <QJsonValue>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Torrent::Client::JsonTextDocument;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    JsonTextDocument document;
    if (!document.parse(content))
        return 0;
    if (document.content() != content)
        std::abort();
    const QString text = QString::fromUtf8(content.left(64));
    if (!document.setValue(0, {QStringLiteral("proxy")}, JsonTextDocument::quoted(text)))
        std::abort();
    JsonTextDocument again;
    if (!again.parse(document.content()))
        std::abort();
    const std::optional<QJsonValue> value = again.value(0, {QStringLiteral("proxy")});
    if (!value || value->toString() != text)
        std::abort();
    return 0;
}
