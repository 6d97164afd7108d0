// libFuzzer target for the INI reader of the clients' settings files: no input may crash it
// or touch memory outside the content; a file it reads writes back to the same bytes; a value
// it sets reads back, and leaves a file that reads again; any text escapes and reads back.

#include "torrent/client/inidocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Torrent::Client::IniDocument;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(content);
    if (IniDocument::unescapedText(IniDocument::escapedText(text)) != text)
        std::abort();
    IniDocument document;
    if (!document.parse(content))
        return 0;
    if (document.content() != content)
        std::abort();
    document.setText(QStringLiteral("Network"), QStringLiteral("Proxy/Password"), text);
    document.setBool(QStringLiteral("BitTorrent"), QStringLiteral("Session/DHTEnabled"), false);
    IniDocument again;
    if (!again.parse(document.content()))
        std::abort();
    if (again.text(QStringLiteral("Network"), QStringLiteral("Proxy/Password")) != text
        || again.rawValue(QStringLiteral("BitTorrent"), QStringLiteral("Session/DHTEnabled")) != QByteArray("false"))
        std::abort();
    return 0;
}
