/*
 * Starts the drag source helper as a child process, waits until xdotool finds a visible window of
 * that process with a valid area, and then drives the pointer through xdotool to drag from the
 * centre of that window to a target. start() must succeed before dropAt(), which in turn comes
 * before waitForOutcome(). All three report failures through fail(), which keeps the reason for
 * errorString(). The outcome is read from the child's standard output, which is gathered in
 * m_output across polls. stop() is also run by start() and by the destructor; it kills the child
 * and discards that buffer.
 */
#include "support/dragsource.h"

#include "support/runcommand.h"
#include "support/screendriver.h"

#include <QDeadlineTimer>
#include <QThread>

namespace TestSupport {

namespace {

// Bounds each of the two waits in start() separately, first the process start and then the window
// search, so start() may take up to twice this.
constexpr int startTimeoutMs = 15000;
// Number of intermediate pointer moves; the last one lands exactly on the target, since step /
// steps reaches 1.
constexpr int steps = 8;
constexpr int stepPauseMs = 60;

// Runs one xdotool command, bounded to five seconds; true only when it succeeded.
bool xdotool(const QStringList& arguments)
{
    return runCommand(QStringLiteral("xdotool"), arguments, 5000).ok;
}

// Used when `pause` is null: blocks the calling thread without processing its events.
void sleepOnly(int ms)
{
    QThread::msleep(ulong(ms));
}

} // namespace

DragSource::DragSource() = default;

DragSource::~DragSource()
{
    stop();
}

bool DragSource::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool DragSource::start(const QList<QUrl>& urls, const QString& text, const QString& clipboard)
{
    // Any running source is killed first, so start() can be called again with new offers.
    stop();
    QStringList arguments;
    for (const QUrl& url : urls)
        arguments << QStringLiteral("--url") << QString::fromUtf8(url.toEncoded());
    if (!text.isEmpty())
        arguments << QStringLiteral("--text") << text;
    if (!clipboard.isEmpty())
        arguments << QStringLiteral("--clipboard") << clipboard;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral(CORVALIS_TESTS_BIN_DIR "/corvalis_dragsource"), arguments);
    if (!m_process->waitForStarted(startTimeoutMs))
        return fail(QStringLiteral("the drag source does not start: ") + m_process->errorString());
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        const CommandResult found = runCommand(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(m_process->processId())},
            5000);
        // The first window id xdotool lists; toULongLong() gives 0 for an empty or non-numeric
        // first line, which keeps the loop polling every 100 ms.
        const quintptr window = found.output.split('\n').value(0).trimmed().toULongLong();
        // The assignment stores the area as a side effect; only a valid area ends the wait.
        if (window != 0 && (m_area = viewableWindowArea(window)).isValid())
            return true;
        QThread::msleep(100);
    }
    return fail(QStringLiteral("the drag source's window does not show"));
}

void DragSource::stop()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
    m_output.clear();
}

bool DragSource::dropAt(const QPoint& target, const std::function<void(int)>& pause)
{
    const std::function<void(int)> wait = pause ? pause : sleepOnly;
    if (!m_process || !m_area.isValid())
        return fail(QStringLiteral("no drag source"));
    const QPoint from = m_area.center();
    if (!xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())}))
        return fail(QStringLiteral("xdotool cannot move the pointer"));
    wait(stepPauseMs);
    if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return fail(QStringLiteral("xdotool cannot press"));
    wait(stepPauseMs * 3);
    // Several steps: the target learns of the drag on the way, as under a hand.
    for (int step = 1; step <= steps; ++step) {
        // Linear steps: from (100, 100) to (500, 300), step 4 of 8 gives (100, 100) + (1600, 800)
        // / 8 = (300, 200).
        const QPoint at = from + (target - from) * step / steps;
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
            return fail(QStringLiteral("xdotool cannot move the pointer"));
        wait(stepPauseMs);
    }
    // A last small move over the target, so it has answered a position before the drop.
    xdotool({QStringLiteral("mousemove"), QString::number(target.x() + 1), QString::number(target.y())});
    wait(stepPauseMs * 4);
    if (!xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}))
        return fail(QStringLiteral("xdotool cannot let go"));
    return true;
}

QString DragSource::waitForOutcome(int timeoutMs, const std::function<void(int)>& pause)
{
    const std::function<void(int)> wait = pause ? pause : sleepOnly;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_process) {
        m_output += m_process->readAllStandardOutput();
        // The last report wins, and it counts only once its line ends with a newline, so a line
        // still arriving is waited for.
        const qsizetype at = m_output.lastIndexOf("drag ended ");
        if (at >= 0 && m_output.indexOf('\n', at) > at) {
            const QByteArray line = m_output.mid(at, m_output.indexOf('\n', at) - at);
            m_output.clear();
            // 11 is the length of "drag ended ", so only the answer remains; clearing the buffer
            // makes the next call wait for a new report.
            return QString::fromLatin1(line.mid(11)).trimmed();
        }
        if (deadline.hasExpired())
            break;
        // Reads for up to 20 ms, then gives `pause` its 20 ms, so a test whose own window is the
        // target can answer the drop while this waits.
        m_process->waitForReadyRead(20);
        wait(20);
    }
    // Also reached at once when no source is running.
    fail(QStringLiteral("the drag source reports no end of the drag"));
    return QString();
}

} // namespace TestSupport
