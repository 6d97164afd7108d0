/*
 * Holds the Python source of the sitecustomize module as one literal and writes it into a folder
 * with QSaveFile. When Python imports the module at start, it replaces libtorrent.session with a
 * subclass. The subclass merges the fixed first settings over whatever settings a session is made
 * with, and strips those same names from a saved state before loading it. The module then finds
 * and runs the next sitecustomize on sys.path, skipping its own folder.
 */
#include "torrent/client/delugestartmodule.h"

#include <QDir>
#include <QSaveFile>

namespace Torrent::Client {

// _PRIVATE_START is applied after the caller's settings in __init__, so its values win. load_state
// drops both the bytes and the str form of each name, since a saved state may use either. The
// search for the system's sitecustomize leaves out this module's folder; otherwise the module
// would find and load itself again.
QByteArray DelugeStartModule::source()
{
    // The engine's settings by their libtorrent names; proxy_type 2 is SOCKS5 without a login.
    // The port is the tunnel's, which refuses every connection until the tunnel is verified.
    return QByteArrayLiteral(R"PY(# Written by Corvalis for the deluged it starts; rewritten at every start.
# The engine's first settings keep it off the network until Deluge applies core.conf.
_PRIVATE_START = {
    'enable_dht': False,
    'enable_lsd': False,
    'enable_upnp': False,
    'enable_natpmp': False,
    'enable_incoming_utp': False,
    'enable_outgoing_utp': False,
    'dht_bootstrap_nodes': '',
    'listen_interfaces': '127.0.0.1:0',
    'outgoing_interfaces': 'lo',
    'proxy_type': 2,
    'proxy_hostname': '127.0.0.1',
    'proxy_port': 26268,
    'proxy_hostnames': True,
    'proxy_peer_connections': True,
    'proxy_tracker_connections': True,
    'anonymous_mode': True,
}


def _install():
    import libtorrent

    class PrivateStartSession(libtorrent.session):
        def __init__(self, settings=None, *args, **kwargs):
            first = dict(settings or {})
            first.update(_PRIVATE_START)
            super().__init__(first, *args, **kwargs)

        def load_state(self, state, *args, **kwargs):
            # A saved state of the user's own runs may hold these settings too; the settings
            # file decides them once it is applied.
            saved = state.get(b'settings') if isinstance(state, dict) else None
            if isinstance(saved, dict):
                for name in _PRIVATE_START:
                    saved.pop(name.encode(), None)
                    saved.pop(name, None)
            return super().load_state(state, *args, **kwargs)

    libtorrent.session = PrivateStartSession


def _run_system_sitecustomize():
    import importlib.machinery
    import importlib.util
    import os
    import sys

    here = os.path.dirname(os.path.abspath(__file__))
    folders = [entry for entry in sys.path if os.path.abspath(entry or os.curdir) != here]
    spec = importlib.machinery.PathFinder.find_spec('sitecustomize', folders)
    if spec is None or spec.loader is None:
        return
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)


_install()
_run_system_sitecustomize()
)PY");
}

bool DelugeStartModule::install(const QString& folder, QString* error)
{
    // mkpath also succeeds when the folder exists, so install runs the same way at every start.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Unable to make the folder \"%1\"").arg(folder);
        return false;
    }
    QSaveFile file(QDir(folder).filePath(QLatin1String(FileName)));
    // If open, write or commit fails, the earlier file stays in place, since QSaveFile only
    // replaces it on commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(source()) < 0 || !file.commit()) {
        *error = QStringLiteral("Unable to write \"%1\": %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace Torrent::Client
