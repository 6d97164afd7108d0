#include "core/settingstemplates.h"

#include "core/global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Core {

namespace {

const QStringList settingsFiles()
{
    return {UserSettingsFileName, AppSettingsFileName, TorrentSettingsFileName};
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

SettingsTemplates::SettingsTemplates(const QString& folder)
    : m_folder(folder)
{
}

QString SettingsTemplates::installedFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QLatin1String(CORVALIS_TEMPLATES_FROM_PROGRAM));
}

bool SettingsTemplates::isComplete() const
{
    for (const QString& name : settingsFiles()) {
        if (!QFileInfo(QDir(m_folder).filePath(name)).isFile())
            return false;
    }
    return true;
}

bool SettingsTemplates::copyMissingInto(const QString& configFolder)
{
    const QDir target(configFolder);
    if (!QDir().mkpath(configFolder)) {
        m_error = QStringLiteral("cannot make %1").arg(configFolder);
        return false;
    }
    bool copied = false;
    for (const QString& name : settingsFiles()) {
        const QString path = target.filePath(name);
        if (QFileInfo::exists(path))
            continue;
        QFile source(QDir(m_folder).filePath(name));
        if (!source.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read %1: %2").arg(source.fileName(), source.errorString());
            return false;
        }
        const QByteArray content = source.readAll();
        // Made new with its final mode, so the file is never readable by others for a moment,
        // and never written over one that appeared meanwhile.
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)
            || copy.write(content) != content.size() || !copy.flush()) {
            m_error = QStringLiteral("cannot write %1: %2").arg(path, copy.errorString());
            copy.remove();
            return false;
        }
        copied = true;
    }
    // A folder that the program fills for the first time is the user's alone.
    if (copied)
        QFile::setPermissions(configFolder, ownerOnly | QFile::ExeOwner);
    return true;
}

} // namespace Core
