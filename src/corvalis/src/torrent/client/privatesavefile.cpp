/*
 * Replaces a file in two steps so that readers see either the old content or the new. stage()
 * writes the content into a fresh file beside the target; m_staged holds that file's path exactly
 * while the file exists. commit() renames the staged file over the target. cancel() unlinks a
 * staged file that was not committed; stage() calls it first and the destructor calls it last, so
 * each object has at most one staged file. write() runs both steps and passes back the message of
 * whichever step failed.
 */
#include "torrent/client/privatesavefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Torrent::Client {

namespace {

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    // write() may take fewer bytes than asked, so the rest is offered again; a call cut short by a
    // signal is retried.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

int PrivateSaveFile::modeOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits: a regular
    // file with st_mode 0100640 gives 0640.
    return int(info.st_mode & 07777);
}

PrivateSaveFile::PrivateSaveFile(const QString& target, int mode)
    : m_target(target)
    , m_mode(mode)
{
    // A settings file that is a link (to a folder of the user's own, say) stays one: the file
    // it leads to is the one replaced.
    for (int level = 0; level < 16 && QFileInfo(m_target).isSymLink(); ++level)
        m_target = QFileInfo(m_target).symLinkTarget();
}

PrivateSaveFile::~PrivateSaveFile()
{
    cancel();
}

bool PrivateSaveFile::fail(const QString& what)
{
    // Reads errno, so each caller calls it straight after the call that failed.
    m_systemError = QString::fromLocal8Bit(std::strerror(errno));
    m_error = QStringLiteral("%1 \"%2\": %3").arg(what, m_target, m_systemError);
    return false;
}

bool PrivateSaveFile::stage(const QByteArray& content)
{
    cancel();
    m_createFailed = false;
    // mkostemp replaces the six X's in place, so name holds the created file's path afterwards.
    QByteArray name = QFile::encodeName(m_target) + ".XXXXXX";
    // mkstemp creates the file with mode 0600, whatever the umask.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        m_createFailed = true;
        return fail(QStringLiteral("Unable to create a file beside"));
    }
    m_staged = name;
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0 && ::fchmod(fd, mode_t(m_mode)) == 0;
    // close() may change errno; when writing failed, the earlier cause is the one reported.
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        if (!written)
            errno = savedErrno;
        fail(QStringLiteral("Unable to write the new content of"));
        cancel();
        return false;
    }
    return true;
}

bool PrivateSaveFile::commit()
{
    if (m_staged.isEmpty()) {
        m_error = QStringLiteral("Nothing staged for \"%1\"").arg(m_target);
        return false;
    }
    // The staged file lies in the target's folder so that rename replaces the target in one step.
    // On failure it stays staged, for cancel() or the destructor.
    if (::rename(m_staged.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(QStringLiteral("Unable to replace"));
    m_staged.clear();
    return true;
}

void PrivateSaveFile::cancel()
{
    if (m_staged.isEmpty())
        return;
    ::unlink(m_staged.constData());
    m_staged.clear();
}

bool PrivateSaveFile::write(const QString& target, const QByteArray& content, int mode, QString* why)
{
    PrivateSaveFile file(target, mode);
    if (file.stage(content) && file.commit())
        return true;
    if (why)
        *why = file.errorString();
    return false;
}

} // namespace Torrent::Client
