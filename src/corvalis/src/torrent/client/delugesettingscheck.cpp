/*
 * Runs deluge-console against the daemon until it prints the settings or time runs out. start()
 * makes a private folder for the console. ask() copies the daemon's auth file into it and starts
 * one attempt, and answered() parses the output and hands the expected and actual values to
 * finish(). An empty answer or an unreadable auth file schedules another ask() after retryMs until
 * the answerWithinMs deadline, then gives up.
 */
#include "torrent/client/delugesettingscheck.h"

#include "torrent/client/privatesavefile.h"
#include "torrent/client/pythonliteral.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace Torrent::Client {

namespace {

// deluge-console is a Python program: it may take seconds to start on a busy machine.
constexpr int AttemptLimitMs = 30000;

} // namespace

DelugeSettingsCheck::DelugeSettingsCheck(const QString& consoleProgram, const QString& delugeConfigDir,
                                         int daemonPort, const QVariantMap& expected, QObject* parent)
    : SettingsCheck(parent)
    , m_console(consoleProgram)
    , m_delugeConfigDir(delugeConfigDir)
    , m_daemonPort(daemonPort)
    , m_expected(expected)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &DelugeSettingsCheck::ask);
    m_attemptLimit.setSingleShot(true);
    // A console that hangs is killed; its finished() still arrives, so answered() decides whether
    // to retry.
    connect(&m_attemptLimit, &QTimer::timeout, &m_process, &QProcess::kill);
    connect(&m_process, &QProcess::finished, this, &DelugeSettingsCheck::answered);
    // Only a failure to start ends the check here; crashes and kills come through finished().
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            giveUp(QStringLiteral("deluge-console cannot be started: ") + m_process.errorString());
    });
}

DelugeSettingsCheck::~DelugeSettingsCheck()
{
    // Disconnected first, so that killing the process cannot run answered() or giveUp() during
    // destruction.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void DelugeSettingsCheck::start()
{
    // One deadline for all attempts, set before the checks below so that every retry counts
    // against it.
    m_deadline = QDeadlineTimer(timing().answerWithinMs);
    if (m_console.isEmpty()) {
        giveUp(QStringLiteral("deluge-console is not installed"));
        return;
    }
    // A fresh private folder for each check, removed together with the check object.
    m_consoleDir = std::make_unique<QTemporaryDir>();
    if (!m_consoleDir->isValid()) {
        giveUp(QStringLiteral("no private folder for deluge-console: ") + m_consoleDir->errorString());
        return;
    }
    ask();
}

void DelugeSettingsCheck::ask()
{
    // deluge-console signs in as the daemon's local client with the "auth" file of its own
    // configuration folder: a private copy, so that nothing of its own lands in Deluge's. A
    // daemon that never ran writes the file as it starts.
    const QString consoleAuth = m_consoleDir->filePath(QStringLiteral("auth"));
    // Copied once per check and reused by later attempts. A daemon that has not yet written its
    // auth file makes the attempt retry.
    if (!QFile::exists(consoleAuth)) {
        QFile auth(m_delugeConfigDir + QStringLiteral("/auth"));
        QString why;
        // Mode 0600 keeps the copy readable by its owner only; an empty `why` means the open
        // itself failed.
        if (!auth.open(QIODevice::ReadOnly) || !PrivateSaveFile::write(consoleAuth, auth.readAll(), 0600, &why)) {
            retryOrGiveUp(QStringLiteral("the daemon's account cannot be read: ") + (why.isEmpty() ? auth.errorString() : why));
            return;
        }
    }
    QStringList keys;
    // Each top-level key is taken once. For example, expecting dht, proxy.port and proxy.type asks
    // for "config dht proxy", since the map's keys come sorted.
    for (const QString& name : m_expected.keys()) {
        const QString key = name.section(QLatin1Char('.'), 0, 0);
        if (!keys.contains(key))
            keys << key;
    }
    const QString command = QStringLiteral("connect 127.0.0.1:%1; config %2").arg(m_daemonPort).arg(keys.join(QLatin1Char(' ')));
    // Input is empty so the console cannot wait on a prompt; its errors are discarded, and only
    // standard output is parsed.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(m_console, {QStringLiteral("-c"), m_consoleDir->path(), command});
    m_attemptLimit.start(AttemptLimitMs);
}

void DelugeSettingsCheck::answered()
{
    m_attemptLimit.stop();
    // Parses the console's standard output into actual values.
    const QVariantMap actual = readConsoleOutput(m_process.readAllStandardOutput());
    // Nothing printed: the daemon did not take the connection yet.
    if (actual.isEmpty()) {
        retryOrGiveUp(QStringLiteral("the daemon did not answer deluge-console"));
        return;
    }
    finish(m_expected, actual);
}

void DelugeSettingsCheck::retryOrGiveUp(const QString& why)
{
    // Retries until the shared deadline has passed, then gives up with the latest reason.
    if (m_deadline.hasExpired()) {
        giveUp(why);
        return;
    }
    m_retry.start(timing().retryMs);
}

QVariantMap DelugeSettingsCheck::readConsoleOutput(const QByteArray& output)
{
    // "key: value" lines; a dictionary continues on the lines below, indented.
    static const QRegularExpression keyLine(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*): ?(.*)$"));
    QList<QPair<QString, QString>> entries;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = keyLine.match(line);
        if (match.hasMatch())
            entries.append({match.captured(1), match.captured(2)});
        else if (!entries.isEmpty() && line.startsWith(QLatin1Char(' ')))
            entries.last().second += QLatin1Char('\n') + line;
    }
    QVariantMap values;
    for (const auto& [key, text] : entries) {
        // Texts are printed as they are, everything else in Python's notation.
        const std::optional<QVariant> value = PythonLiteral::parse(text);
        // Not a Python literal: kept as raw text, such as a path printed without quotes.
        if (!value) {
            values.insert(key, text);
            continue;
        }
        if (value->typeId() != QMetaType::QVariantMap) {
            values.insert(key, *value);
            continue;
        }
        // A dictionary is flattened one level: proxy {'type': 2} becomes "proxy.type" = 2, the
        // form that expectedCoreConfig() uses.
        const QVariantMap members = value->toMap();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            values.insert(key + QLatin1Char('.') + it.key(), it.value());
    }
    return values;
}

} // namespace Torrent::Client
