#include "mvpcore/torrentclient/loggedurl.h"

#include <QRegularExpression>
#include <QUrl>

namespace MvpCore {

QString LoggedUrl::of(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return QStringLiteral("(address)");
    return parsed.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                           | QUrl::FullyEncoded);
}

QString LoggedUrl::of(const std::string& url)
{
    return of(QString::fromStdString(url));
}

QString LoggedUrl::scrubbed(const QString& text)
{
    // Everything up to the next blank belongs to the address: a passkey must not survive
    // because a bracket or a quote happened to follow it.
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S*"));
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = address.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.mid(done, match.capturedStart() - done) + of(match.captured());
        done = match.capturedEnd();
    }
    return result + text.mid(done);
}

QString LoggedUrl::scrubbed(const std::string& text)
{
    return scrubbed(QString::fromStdString(text));
}

} // namespace MvpCore
