/*
 * Provides the updater's file names and the paths inside one private folder per run, and starts
 * the client that sits beside the updater. Every path function reads the same static
 * Util::PrivateTempDir. So all of them answer empty until prepareTempStorage() has created it, and
 * they answer empty again after removeTempStorage() or the end of the program.
 */
#include "core/global.h"

#include "common/platform.h"
#include "util/privatetempdir.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace Core {

QString Global::statusFileName()
{
    return QStringLiteral("status") + QLatin1String(Platform::statusFileSuffix)
        + QStringLiteral(".conf");
}

QString Global::qvRootDir()
{
    return QStringLiteral("qv");
}

namespace {

// Static, so that its destructor removes the folder however the program ends.
Util::PrivateTempDir& runFolder()
{
    static Util::PrivateTempDir folder(QStringLiteral("corvalis-update-"));
    return folder;
}

QString inRunFolder(const QString& name)
{
    const QString base = runFolder().path();
    // An empty base gives an empty path rather than "/name", which would point at the filesystem
    // root.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

} // namespace

QString Global::appTempDirPath()
{
    return runFolder().path();
}

QString Global::appTempRepoPath()
{
    return inRunFolder(QStringLiteral("__repo__"));
}

QString Global::statusFilePath()
{
    return inRunFolder(statusFileName());
}

bool Global::prepareTempStorage()
{
    if (!runFolder().create()) {
        qWarning().noquote() << runFolder().errorString();
        return false;
    }
    // The repository folder is made owner-only like the run folder. On failure the half-made run
    // folder is removed, so a later attempt starts from nothing.
    if (!QDir().mkdir(appTempRepoPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning().noquote() << "Unable to make the folder" << appTempRepoPath();
        runFolder().remove();
        return false;
    }
    return true;
}

void Global::removeTempStorage()
{
    runFolder().remove();
}

bool Global::runClientApp(const QStringList& args)
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The child starts detached, in the updater's own folder, so it outlives the updater's exit.
    return QProcess::startDetached(dir + QLatin1Char('/') + QLatin1String(ClientAppFile), args, dir);
}

bool Global::runClientAppWoUpdate()
{
    return runClientApp({QStringLiteral("-wu")});
}

} // namespace Core
