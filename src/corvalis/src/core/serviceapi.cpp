/*
 * Builds the service's web API requests, sends them through a caller's manager, and turns the XML
 * replies into server lists, login records and key-refresh records. request() sets the TLS
 * configuration, timeout and same-origin redirect policy; formRequest adds a URL-encoded body on
 * top of it, and the public builders only choose the mod and fields. send() issues a GET or a POST
 * depending on whether the body is null, and aborts a reply that grows past maxReplySize.
 * readFinished checks the network error and size before handing the body to a reader, which parses
 * it through XmlReplyParser and walks the root's child elements.
 */
#include "core/serviceapi.h"

#include "common/commonglobal.h"
#include "core/global.h"
#include "core/publishedidentity.h"
#include "core/servicetls.h"
#include "core/xmlreplyparser.h"
#include "torrent/client/clientkind.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDomDocument>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <type_traits>

namespace Core {

namespace {

// The mod name is appended directly, so for example "servers" gives "/api/index.php?mod=servers".
const QString apiPath = QStringLiteral("/api/index.php?mod=");
const QString appId = QStringLiteral("2");
// The fallbacks portOr uses when a port element's text is unusable.
constexpr int defaultSshPort = 22;
constexpr int defaultProxyPort = 1080;

using Fields = QList<QPair<QString, QString>>;

// A port number, or the fallback for 0, a non-number or a number outside the port range.
int portOr(const QString& text, int fallback)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    // "8080" gives 8080. "0", "70000" and "abc" all give the fallback.
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

// The server address as a URL when the text is a host name or an IP address. Anything else
// (a text starting with '-' would reach ssh and ping as an option) gives no address.
QUrl hostUrl(const QString& text)
{
    // Each dot-separated label is 1 to 63 letters, digits or hyphens, beginning and ending with a
    // letter or digit.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const QString host = text.trimmed();
    // An IP literal passes through QHostAddress, a name through the pattern. An empty or blank
    // text matches neither and gives an empty URL.
    if (host.size() > 253 || (QHostAddress(host).isNull() && !hostName.match(host).hasMatch()))
        return QUrl();
    return QUrl(host);
}

// The date of a "date time" text: the part before the first blank.
QString datePart(const QString& text)
{
    // A text with no blank is returned whole.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

template <typename Visit>
void forEachChildElement(const QDomElement& parent, Visit visit)
{
    // Only element children are visited, in document order; text and comment nodes are skipped.
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        visit(child);
}

UserSettings::Server readServer(const QDomElement& element)
{
    UserSettings::Server server;
    // The port stays -1 when there is no "portssh" element. This keeps a missing port apart from
    // an unusable one, which becomes 22.
    server.port = -1;
    server.maxSessions = 5;
    QStringList problems;
    // The published identity is checked: a bad one is dropped (the server is then trusted on
    // first use, or has no exit address to compare with), and the reply's fault is logged.
    const auto identity = [&](QString (*check)(const QString&, QString*), const QDomElement& child) {
        // The problem text is collected for the warning below; whatever the check returns is
        // stored as the field's value.
        QString problem;
        const QString value = check(child.text(), &problem);
        if (!problem.isEmpty())
            problems << problem;
        return value;
    };
    // A repeated element replaces what an earlier one set.
    forEachChildElement(element, [&](const QDomElement& child) {
        // Unknown tags are ignored. A "name" element is stored under the C locale.
        const QString name = child.tagName();
        if (name == QLatin1String("ip"))
            server.address = hostUrl(child.text());
        else if (name == QLatin1String("portssh"))
            server.port = portOr(child.text(), defaultSshPort);
        else if (name == QLatin1String("portproxy"))
            server.proxyPort = portOr(child.text(), defaultProxyPort);
        else if (name == QLatin1String("name"))
            server.names.insert(QLocale::C, child.text());
        else if (name == QLatin1String("hostkey"))
            server.hostKey = identity(&PublishedIdentity::hostKey, child);
        else if (name == QLatin1String("exitip"))
            server.exitAddress = identity(&PublishedIdentity::exitAddress, child);
    });
    // The name is quoted: it comes from the network.
    for (const QString& problem : std::as_const(problems))
        qWarning().nospace() << "Server list: server " << server.names.value(QLocale::C) << ": "
                             << qPrintable(problem) << "; left out";
    return server;
}

// The texts that every login2 reading remembers; false for any other element.
bool readText(const QDomElement& element, ServiceApi::KeyRefreshReply* reply)
{
    const QString name = element.tagName();
    // A repeated element overwrites the earlier one's text. A missing one leaves its field null.
    QString* target = nullptr;
    if (name == QLatin1String("subscription"))
        target = &reply->subscription;
    else if (name == QLatin1String("sshlogin"))
        target = &reply->sshLogin;
    else if (name == QLatin1String("sshpwd"))
        target = &reply->sshPassword;
    else if (name == QLatin1String("authkey"))
        target = &reply->authKey;
    else if (name == QLatin1String("value"))
        target = &reply->value;
    // Any other tag leaves the reply untouched.
    if (!target)
        return false;
    *target = element.text();
    return true;
}

UserSettings::Subscription readSubscriptionItem(const QDomElement& item)
{
    UserSettings::Subscription record;
    forEachChildElement(item, [&](const QDomElement& child) {
        const QString name = child.tagName();
        if (name == QLatin1String("type"))
            record.type = child.text().toInt();
        else if (name == QLatin1String("status"))
            record.status = child.text().toInt();
        else if (name == QLatin1String("cdate"))
            record.creationDate = datePart(child.text());
        else if (name == QLatin1String("nextpayment"))
            record.nextPaymentDate = datePart(child.text());
        else if (name == QLatin1String("canceldate"))
            record.cancellationDate = datePart(child.text());
    });
    return record;
}

bool parseReply(const QByteArray& body, QDomDocument* document)
{
    // False means there is no document; the readers then return their empty record.
    return XmlReplyParser::parse(body, ServiceApi::maxReplySize, ServiceApi::maxNesting, document);
}

// Reads a finished reply with `read`; a network error, or a body beyond the size limit, gives
// the empty record (with the error, for records that carry it).
template <typename Record>
Record readFinished(QNetworkReply* reply, Record (*read)(const QByteArray&))
{
    // The default record is what both a network error and an oversized body leave behind.
    Record record;
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= ServiceApi::maxReplySize)
        record = read(reply->readAll());
    // Only records derived from KeyRefreshReply have a networkError field, so the assignment is
    // compiled only for them. It is also set on success, as NoError.
    if constexpr (std::is_base_of_v<ServiceApi::KeyRefreshReply, Record>)
        record.networkError = reply->error();
    return record;
}

} // namespace

QList<UserSettings::Subscription*> ServiceApi::LoginReply::newSubscriptionRecords() const
{
    QList<UserSettings::Subscription*> records;
    // New heap copies on each call; every call allocates a fresh set.
    for (const UserSettings::Subscription& subscription : subscriptions)
        records << new UserSettings::Subscription(subscription);
    return records;
}

ServiceApi::ServiceApi()
    : ServiceApi(QUrl(CommonGlobal::webBaseUrl()))
{
}

ServiceApi::ServiceApi(const QUrl& baseUrl, const QString& configDir)
    : m_baseUrl(baseUrl.adjusted(QUrl::StripTrailingSlash))
    , m_configDir(configDir)
{
}

QNetworkRequest ServiceApi::request(const QString& pathAndQuery) const
{
    QNetworkRequest request(QUrl(m_baseUrl.toString() + pathAndQuery));
    const QString configDir = m_configDir.isEmpty() ? Global().appConfigDirPath() : m_configDir;
    request.setSslConfiguration(ServiceTls::configuration(configDir));
    request.setTransferTimeout(transferTimeoutMs);
    // The account's name and password digest go to the service's own host only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

ServiceApi::Request ServiceApi::formRequest(const QString& mod, const Fields& fields) const
{
    // The body starts empty but not null, so send() posts even a form with no fields; a null body
    // would make it a GET.
    Request result{request(apiPath + mod), QByteArray("")};
    result.request.setHeader(QNetworkRequest::ContentTypeHeader,
                             QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Every value percent-encoded from UTF-8, so '&', '=', '+' and any letter arrive intact.
    for (const auto& [name, value] : fields) {
        // A '&' goes before every field except the first.
        if (!result.body.isEmpty())
            result.body += '&';
        // For example, login "a&b" becomes "login=a%26b".
        result.body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return result;
}

ServiceApi::Request ServiceApi::serversRequest() const
{
    // The null body makes send() issue a GET.
    return Request{request(apiPath + QStringLiteral("servers")), QByteArray()};
}

ServiceApi::Request ServiceApi::accountRequest(const QString& accountName, const QString& passwordDigest,
                                               bool useTunnel, int clientId) const
{
    return formRequest(QStringLiteral("login2"),
                       {{QStringLiteral("login"), accountName},
                        {QStringLiteral("password"), passwordDigest},
                        {QStringLiteral("appID"), appId},
                        {QStringLiteral("hid"), QStringLiteral("hid")},
                        {QStringLiteral("mid"), QStringLiteral("mid")},
                        {QStringLiteral("enc_level"), useTunnel ? QStringLiteral("2") : QStringLiteral("1")},
                        {QStringLiteral("client_id"), QString::number(clientId)}});
}

ServiceApi::Request ServiceApi::loginFormRequest(const QString& accountName, const QString& password) const
{
    // Unlike accountRequest, the digest is computed from the plain password here, and neither
    // enc_level nor client_id is sent.
    return formRequest(QStringLiteral("login2"),
                       {{QStringLiteral("login"), accountName},
                        {QStringLiteral("password"), passwordDigest(password)},
                        {QStringLiteral("hid"), QStringLiteral("hid")},
                        {QStringLiteral("mid"), QStringLiteral("mid")},
                        {QStringLiteral("appID"), appId}});
}

ServiceApi::Request ServiceApi::keyRefreshRequest(const QString& accountName, const QString& passwordDigest) const
{
    return formRequest(QStringLiteral("login2"),
                       {{QStringLiteral("login"), accountName},
                        {QStringLiteral("password"), passwordDigest},
                        {QStringLiteral("appID"), appId}});
}

ServiceApi::Request ServiceApi::supportRequest(const QString& accountName, const QString& passwordDigest,
                                               const QString& programVersion, const QString& osVersion,
                                               const QString& text) const
{
    return formRequest(QStringLiteral("support"),
                       {{QStringLiteral("login"), accountName},
                        {QStringLiteral("password"), passwordDigest},
                        {QStringLiteral("qv_version"), programVersion},
                        {QStringLiteral("os_version"), osVersion},
                        {QStringLiteral("user_text"), text}});
}

QUrl ServiceApi::accountPageUrl(AccountPage page, const QString& authKey) const
{
    const Global global;
    QString address;
    switch (page) {
    case AccountPage::Faq:
        address = global.faqUrl();
        break;
    case AccountPage::Support:
        address = global.supportPageUrl();
        break;
    case AccountPage::Profile:
        address = CommonGlobal::webBaseUrl() + QStringLiteral("/index.php?rqst=%1");
        break;
    }
    // The page templates name the deployment's host; the path and query are what counts.
    QUrl url(address.arg(QString::fromLatin1(QUrl::toPercentEncoding(authKey))));
    url.setScheme(m_baseUrl.scheme());
    url.setAuthority(m_baseUrl.authority());
    return url;
}

QUrl ServiceApi::sitePageUrl(const QString& path) const
{
    QUrl url = m_baseUrl;
    // Only the path is replaced; the rest of the base URL is kept.
    url.setPath(path);
    return url;
}

QString ServiceApi::passwordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

int ServiceApi::clientId(bool wizardCompleted, int selectedClient)
{
    const Torrent::Client::ClientKind* kind = Torrent::Client::ClientKind::of(selectedClient);
    // ClientKind::of may give null for an unknown selection, which falls back to 1, as does an
    // unfinished wizard.
    return wizardCompleted && kind ? kind->serviceClientId() : 1;
}

QNetworkReply* ServiceApi::send(QNetworkAccessManager* manager, const Request& request)
{
    // Choosing by null rather than empty is why serversRequest and formRequest build their bodies
    // differently.
    QNetworkReply* reply = request.body.isNull() ? manager->get(request.request)
                                                 : manager->post(request.request, request.body);
    // A reply is small; one that keeps growing is cut off instead of filling the memory.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxReplySize)
            reply->abort();
    });
    return reply;
}

QList<UserSettings::Server> ServiceApi::readServers(const QByteArray& body)
{
    QDomDocument document;
    // An unparseable body gives an empty list, the same as a list with no servers.
    if (!parseReply(body, &document))
        return {};
    QList<UserSettings::Server> servers;
    const QDomElement root = document.documentElement();
    // Only "server" children of the root are read; other elements are skipped.
    for (QDomElement element = root.firstChildElement(QStringLiteral("server")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("server")))
        servers << readServer(element);
    return servers;
}

ServiceApi::LoginReply ServiceApi::readLogin(const QByteArray& body)
{
    LoginReply reply;
    QDomDocument document;
    if (!parseReply(body, &document))
        return reply;
    // Set only after parsing succeeds, so an empty or broken body leaves succeeded() false.
    reply.readable = true;
    // The first record takes the top-level elements; "nextpayment" goes to the record read
    // last, which is this one unless subscription items came before it.
    reply.subscriptions << UserSettings::Subscription();
    forEachChildElement(document.documentElement(), [&](const QDomElement& child) {
        const QString name = child.tagName();
        if (name == QLatin1String("subscription")) {
            reply.subscriptions.first().type = child.text().toInt();
        } else if (name == QLatin1String("nextpayment")) {
            // The raw text is stored here, while subscription items go through datePart.
            reply.subscriptions.last().nextPaymentDate = child.text();
        } else if (name == QLatin1String("subscriptions")) {
            // Items are appended after the placeholder, in document order.
            for (QDomElement item = child.firstChildElement(QStringLiteral("subscriptionitem"));
                 !item.isNull(); item = item.nextSiblingElement(QStringLiteral("subscriptionitem")))
                reply.subscriptions << readSubscriptionItem(item);
        }
        // This runs for every child, so "subscription" also fills reply.subscription besides the
        // first record's type.
        readText(child, &reply);
    });
    return reply;
}

ServiceApi::KeyRefreshReply ServiceApi::readKeyRefresh(const QByteArray& body)
{
    KeyRefreshReply reply;
    QDomDocument document;
    if (!parseReply(body, &document))
        return reply;
    reply.readable = true;
    // Only the text fields are read; a key-refresh reply has no subscription records.
    forEachChildElement(document.documentElement(), [&](const QDomElement& child) { readText(child, &reply); });
    return reply;
}

QList<UserSettings::Server> ServiceApi::readServers(QNetworkReply* reply)
{
    // With Record given explicitly, the function-pointer parameter selects the QByteArray overload
    // of the overloaded readServers.
    return readFinished<QList<UserSettings::Server>>(reply, &ServiceApi::readServers);
}

ServiceApi::LoginReply ServiceApi::readLogin(QNetworkReply* reply)
{
    return readFinished<LoginReply>(reply, &ServiceApi::readLogin);
}

ServiceApi::KeyRefreshReply ServiceApi::readKeyRefresh(QNetworkReply* reply)
{
    return readFinished<KeyRefreshReply>(reply, &ServiceApi::readKeyRefresh);
}

} // namespace Core
