/*
 * Checks torrents handed in by drops, pastes and take() calls, reports the ones refused and queues
 * the rest for the built-in client. take() sorts each item with problemWith(), shows one warning
 * for all refused items, and then either names the accepted ones in a message about the linked
 * external client or appends them to m_waiting. addWaiting() works the queue off through the
 * presenter while the client exists, the engine is allowed and the built-in client is chosen. It
 * runs again on the model's two queued signals, and m_adding keeps a nested call, made while a
 * modal folder dialog is open, from starting a second loop.
 */
#include "mvpcore/torrenthandover.h"

#include "core/applicationsettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/iclientview.h"
#include "mvpcore/imainview.h"
#include "mvpcore/torrentclient/torrentinputcheck.h"
#include "torrent/client/clienttype.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace MvpCore {

namespace {

// A magnet link runs to hundreds of characters of trackers; its start names it well enough.
constexpr int shownLinkLength = 72;

bool useBuiltinClient()
{
    return Core::ApplicationSettings::instance()->generalParams().useBuiltinClient;
}

// Before the set-up wizard has linked a client the built-in one may still be chosen, and the
// torrents wait for it.
bool externalClientLinked()
{
    const Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    // All three must hold: the built-in client is not chosen, the wizard is finished and a real
    // client is selected; otherwise accepted torrents are queued.
    return !settings->generalParams().useBuiltinClient && settings->clientParams().wizardCompleted
        && settings->clientParams().selectedClient != Torrent::Client::UndefinedClient;
}

} // namespace

TorrentHandOver::TorrentHandOver(IMainView* view, ClientModel* model, ClientPresenter* presenter,
                                 IDialogs* dialogs, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_model(model)
    , m_presenter(presenter)
    , m_dialogs(dialogs)
{
    connect(m_view->viewSignals(), &MainViewSignals::torrentsDropped, this, &TorrentHandOver::take);
    connect(m_view->clientView()->viewSignals(), &ClientViewSignals::torrentsPasted, this,
            &TorrentHandOver::take);
    // Queued: the torrents go once the step that let them has finished (the engine's start,
    // the connection's change), not in the middle of it.
    connect(m_model, &ClientModel::torrentClientEnabled, this, &TorrentHandOver::addWaiting,
            Qt::QueuedConnection);
    connect(m_model, &ClientModel::engineAllowedChanged, this, &TorrentHandOver::addWaiting,
            Qt::QueuedConnection);
}

TorrentHandOver::~TorrentHandOver() = default;

bool TorrentHandOver::canAdd() const
{
    // Both must hold; the two signals connected in the constructor run addWaiting() again when
    // either may have changed.
    return m_model->torrentClient() && m_model->isEngineAllowed();
}

bool TorrentHandOver::isMagnetLink(const QString& item)
{
    // Case-insensitive, so "MAGNET:?xt=..." counts as a link.
    return item.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

QString TorrentHandOver::displayName(const QString& item)
{
    if (item.size() <= shownLinkLength)
        return item;
    // Cut to one less than the limit, so that with the ellipsis the result is exactly 72
    // characters; an item of exactly 72 is shown whole.
    return item.left(shownLinkLength - 1) + QChar(0x2026);
}

QString TorrentHandOver::problemWith(const QString& item)
{
    TorrentInputCheck check;
    // Anything that is neither a magnet link nor an absolute path, such as a web URL or a relative
    // path, is refused before any file check.
    if (isMagnetLink(item))
        return check.checkMagnetUri(item) ? QString() : check.errorString();
    if (!QDir::isAbsolutePath(item))
        return tr("Only torrent files on this computer and magnet links can be added.");
    return check.checkFile(item) ? QString() : check.errorString();
}

void TorrentHandOver::take(const QStringList& items)
{
    QStringList accepted;
    QStringList refused;
    for (const QString& item : items) {
        const QString problem = problemWith(item);
        if (problem.isEmpty()) {
            accepted << item;
            continue;
        }
        qWarning().noquote() << "Torrent not added:" << item << "-" << problem;
        // The message gets the shortened name with the reason on its own line; the log above keeps
        // the whole item.
        refused << displayName(item) + QLatin1Char('\n') + problem;
    }
    if (!refused.isEmpty())
        refuse(refused);
    if (accepted.isEmpty())
        return;
    // Any refusal message is shown first; then all accepted items go into one information message
    // and none is queued.
    if (externalClientLinked()) {
        redirectToBuiltinClient(accepted);
        return;
    }
    for (const QString& item : std::as_const(accepted)) {
        // An item already waiting is not queued twice, so the same file handed over twice is
        // opened once.
        if (m_waiting.contains(item))
            continue;
        m_waiting << item;
        if (!canAdd())
            qDebug().noquote() << "Torrent waits for the protected connection:" << item;
    }
    // Called even when nothing can be added yet: the loop then does nothing, and the items stay
    // for a later signal.
    addWaiting();
}

void TorrentHandOver::addWaiting()
{
    // A re-entry from a dialog's event loop returns at once; items queued meanwhile are picked up
    // by the running loop, whose condition is checked again on every turn.
    if (m_adding)
        return;
    m_adding = true;
    while (!m_waiting.isEmpty() && canAdd() && useBuiltinClient()) {
        // Taken off the queue before it is opened, so a nested take() no longer sees it as
        // waiting.
        const QString item = m_waiting.takeFirst();
        if (isMagnetLink(item))
            m_presenter->openMagnetUri(item);
        else
            m_presenter->openTorrent(item);
    }
    m_adding = false;
}

void TorrentHandOver::refuse(const QStringList& items)
{
    // Each item by its name, then why; the whole path or link, since the reason names a file by
    // its name only.
    const QString text = items.size() == 1
                             ? tr("Corvalis cannot add this:\n\n%1").arg(items.first())
                             : tr("Corvalis cannot add these:\n\n%1").arg(items.join(QLatin1String("\n\n")));
    // Parented by the main view's signals object, like the refusal message.
    m_dialogs->warning(m_view->viewSignals(), tr("Not added"), text);
}

void TorrentHandOver::redirectToBuiltinClient(const QStringList& items)
{
    // Stored as an int, and cast to the client type only to get its name.
    const int selected = Core::ApplicationSettings::instance()->clientParams().selectedClient;
    QStringList names;
    for (const QString& item : items)
        names << displayName(item);
    qDebug().noquote() << "Torrents for an external client:" << names.join(QLatin1String("; "));
    m_dialogs->information(
        m_view->viewSignals(), tr("Torrents go to the built-in client"),
        tr("Corvalis adds torrent files and magnet links to its built-in client, but %1 is the "
           "client linked now. Open them in %1, or link the built-in client on the Torrent "
           "Client page.\n\n%2")
            .arg(Torrent::Client::clientNameString(Torrent::Client::ClientType(selected)),
                 names.join(QLatin1Char('\n'))));
}

} // namespace MvpCore
