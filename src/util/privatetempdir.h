#pragma once

#include <QString>

namespace Util {

// A folder of one run's own for files on their way (an update's status file, a downloaded
// installer). The temporary folder is shared with every other local user, so a fixed name
// there could be taken first, or filled with links, by someone else: this folder gets a name
// nobody can guess, made in one step that fails on anything already there (mkdtemp), and is
// closed to other users (0700). It lies under XDG_RUNTIME_DIR, the user's own, when that is
// set. The object removes the folder when it goes, without following any link inside.
class PrivateTempDir
{
public:
    // The folder's name starts with `prefix` ("corvalis-update-").
    explicit PrivateTempDir(const QString& prefix);
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // Makes the folder; a folder made before is removed first. False with errorString()
    // when none could be made.
    bool create();
    // Removes the folder and everything in it; nothing happens when there is none.
    void remove();

    bool isValid() const { return !m_path.isEmpty(); }
    // Empty until create() succeeded.
    QString path() const { return m_path; }
    QString errorString() const { return m_errorString; }

    // XDG_RUNTIME_DIR when it is set and a folder, else the system's temporary folder.
    static QString baseFolder();

private:
    QString m_prefix;
    QString m_path;
    QString m_errorString;
};

} // namespace Util
