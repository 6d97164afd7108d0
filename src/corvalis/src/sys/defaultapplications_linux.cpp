#include "sys/defaultapplications.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

// The freedesktop.org way: xdg-mime (xdg-utils) reads and sets the default applications of
// whichever desktop runs; the user's choices end up in mimeapps.list files, of which the one
// in the configuration folder comes first and the one among the applications is the older
// place that desktops still read.

namespace Sys {

namespace {

constexpr char tool[] = "xdg-mime";
constexpr char defaultsGroup[] = "[Default Applications]";

// The user's lists that hold defaults, in the order desktops read them.
QStringList userLists()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/mimeapps.list"),
            QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
                + QStringLiteral("/mimeapps.list")};
}

// `content` without `entry` among the defaults of `mimeTypes`; a key left without a program
// goes. Everything else stays as it was, byte for byte.
QByteArray withoutDefault(const QByteArray& content, const QStringList& mimeTypes,
                          const QString& entry, bool* changed)
{
    QList<QByteArray> lines = content.split('\n');
    bool inDefaults = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            inDefaults = line == defaultsGroup;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inDefaults || equals < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals)).trimmed();
        if (!mimeTypes.contains(key))
            continue;
        QStringList programs = QString::fromUtf8(line.mid(equals + 1)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (programs.removeAll(entry) == 0)
            continue;
        *changed = true;
        if (programs.isEmpty()) {
            lines.removeAt(i--);
            continue;
        }
        lines[i] = (key + QLatin1Char('=') + programs.join(QLatin1Char(';')) + QLatin1Char(';')).toUtf8();
    }
    return lines.join('\n');
}

} // namespace

DefaultApplications::DefaultApplications(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

bool DefaultApplications::isInstalled(const QString& desktopEntry)
{
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntry).isEmpty();
}

bool DefaultApplications::run(const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(QLatin1String(tool), arguments);
    if (!process.waitForStarted(m_timeoutMs)) {
        m_error = QStringLiteral("%1 cannot be run (is xdg-utils installed?): %2")
                      .arg(QLatin1String(tool), process.errorString());
        return false;
    }
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        m_error = QStringLiteral("%1 did not answer").arg(QLatin1String(tool));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(QLatin1String(tool), arguments.value(0),
                           QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool DefaultApplications::query(const QString& mimeType, QString* desktopEntry)
{
    QByteArray output;
    if (!run({QStringLiteral("query"), QStringLiteral("default"), mimeType}, &output))
        return false;
    // One entry name on one line; nothing at all when no program opens the type.
    *desktopEntry = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    return true;
}

bool DefaultApplications::setDefault(const QStringList& mimeTypes, const QString& desktopEntry)
{
    return run(QStringList{QStringLiteral("default"), desktopEntry} + mimeTypes);
}

bool DefaultApplications::clearDefault(const QStringList& mimeTypes, const QString& desktopEntry)
{
    for (const QString& path : userLists()) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        bool changed = false;
        const QByteArray content = withoutDefault(file.readAll(), mimeTypes, desktopEntry, &changed);
        file.close();
        if (!changed)
            continue;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
            m_error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
            return false;
        }
    }
    return true;
}

} // namespace Sys
