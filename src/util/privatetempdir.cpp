/*
 * Creates and removes one private temporary folder per object, under the user's runtime folder
 * when that exists.
 */
#include "util/privatetempdir.h"

#include "util/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Util {

PrivateTempDir::PrivateTempDir(const QString& prefix) : m_prefix(prefix) {}

PrivateTempDir::~PrivateTempDir()
{
    remove();
}

QString PrivateTempDir::baseFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

bool PrivateTempDir::create()
{
    // An earlier folder is removed first, so one object never owns two folders.
    remove();
    m_errorString.clear();
    QByteArray pattern = QFile::encodeName(baseFolder() + QLatin1Char('/') + m_prefix + QStringLiteral("XXXXXX"));
    // mkdtemp() makes the folder with mode 0700 and fails rather than reuse a name.
    if (!::mkdtemp(pattern.data())) {
        m_errorString = QStringLiteral("Unable to make a private temporary folder in %1: %2")
                            .arg(baseFolder(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // mkdtemp() replaced the trailing XXXXXX in place, so the buffer now holds the real name.
    m_path = QFile::decodeName(pattern);
    return true;
}

void PrivateTempDir::remove()
{
    if (m_path.isEmpty())
        return;
    // The path is cleared whether or not rmrf() succeeded, so the destructor does not try the same
    // removal again.
    Fs::rmrf(m_path);
    m_path.clear();
}

} // namespace Util
