#include "mvpgui/torrentmimedata.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace MvpGui {

namespace {

bool isMagnetLink(const QString& text)
{
    return text.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

QString itemOf(const QUrl& url)
{
    // The path alone: Qt would take "localhost" for a share of another computer.
    const bool thisComputer = url.host().isEmpty() || url.host() == QLatin1String("localhost");
    if (url.isLocalFile() && thisComputer)
        return QDir::cleanPath(url.path());
    // Encoded as it came: a magnet link's parameters stay exactly as its author wrote them.
    return QString::fromUtf8(url.toEncoded());
}

} // namespace

QStringList TorrentMimeData::torrentItems(const QMimeData* data)
{
    QStringList items;
    if (!data)
        return items;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isValid() && !url.isEmpty())
                items << itemOf(url);
        }
        return items;
    }
    if (!data->hasText())
        return items;
    for (const QString& line : data->text().split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (isMagnetLink(text))
            items << text;
        else if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            items << itemOf(QUrl(text));
    }
    return items;
}

} // namespace MvpGui
