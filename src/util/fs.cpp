#include "util/fs.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Util {

namespace {

constexpr int OpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

QList<QByteArray> entryNames(int dirFd)
{
    QList<QByteArray> names;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Empties the open folder. Every step goes from an open folder to its entries by name
// (openat, unlinkat) and looks at each entry itself, never at what a link names: a link
// swapped in while this runs cannot lead the removal anywhere else either.
bool removeContents(int dirFd)
{
    for (const QByteArray& name : entryNames(dirFd)) {
        struct stat entry {};
        if (::fstatat(dirFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(entry.st_mode)) {
            // Links, files and the rest go by their own name; on POSIX a read-only file
            // needs no change of mode for that.
            if (::unlinkat(dirFd, name.constData(), 0) != 0)
                return false;
            continue;
        }
        const int childFd = ::openat(dirFd, name.constData(), OpenDirFlags);
        if (childFd < 0)
            return false;
        const FdCloser closer(childFd);
        if (!removeContents(childFd) || ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0)
            return false;
    }
    return true;
}

} // namespace

bool Fs::rmrf(const QString& dirPath)
{
    const QString absolutePath = QFileInfo(dirPath).absoluteFilePath();
    const QByteArray path = QFile::encodeName(absolutePath);
    const auto fail = [&] {
        qWarning().nospace() << "Unable to remove directory" << absolutePath;
        return false;
    };
    if (path.isEmpty())
        return fail();
    struct stat own {};
    if (::lstat(path.constData(), &own) != 0)
        return fail();
    if (S_ISLNK(own.st_mode))
        return ::unlink(path.constData()) == 0 || fail();
    const int fd = ::open(path.constData(), OpenDirFlags);
    if (fd < 0)
        return fail();
    bool emptied = false;
    {
        const FdCloser closer(fd);
        emptied = removeContents(fd);
    }
    // rmdir() refuses a link that was swapped in meanwhile.
    if (!emptied || ::rmdir(path.constData()) != 0)
        return fail();
    return true;
}

} // namespace Util
