#pragma once

#include <QByteArray>
#include <QString>

namespace Torrent::Client {

// A whole file written beside its target and renamed over it, so that the target is either
// as it was or complete. The new file is created readable and writable by its owner only
// (0600) before its first byte is written, and given its final mode only once it is
// complete: a settings file may hold the tunnel's password, and a file that others can open
// while it is written can be read by them once it is.
class PrivateSaveFile
{
public:
    // The mode of a file that holds the tunnel's password: the owner's read and write at most,
    // and never more than the file it replaces or copies allowed.
    static int credentialMode(int originalMode) { return originalMode < 0 ? 0600 : originalMode & 0600; }
    // The permission bits of an existing file, or -1.
    static int modeOf(const QString& path);

    // `mode` is what the finished file gets (the umask plays no part). A link as the target is
    // followed: the file it leads to is written.
    PrivateSaveFile(const QString& target, int mode);
    ~PrivateSaveFile();
    PrivateSaveFile(const PrivateSaveFile&) = delete;
    PrivateSaveFile& operator=(const PrivateSaveFile&) = delete;

    // Writes the whole content to the new file beside the target; the target is untouched.
    bool stage(const QByteArray& content);
    // Puts the staged file in the target's place.
    bool commit();
    // Removes a staged file that was not committed.
    void cancel();

    QString target() const { return m_target; }
    QString errorString() const { return m_error; }
    // The system's own words for the last failure, and whether it was the new file that
    // could not be made at all.
    QString systemError() const { return m_systemError; }
    bool createFailed() const { return m_createFailed; }

    // stage() and commit() in one step.
    static bool write(const QString& target, const QByteArray& content, int mode, QString* why);

private:
    bool fail(const QString& what);

    QString m_target;
    int m_mode;
    QByteArray m_staged; // the new file's path, while it exists
    QString m_error;
    QString m_systemError;
    bool m_createFailed = false;
};

} // namespace Torrent::Client
