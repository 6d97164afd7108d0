#pragma once

#include <QString>

namespace Core {

// The settings files delivered with the program. A system-wide installation keeps them in a
// shared folder, read-only; the first start copies them into the user's configuration folder,
// for the user alone (mode 0600: user.conf will hold the tunnel's password), and from then on
// the program reads and writes only those copies. A settings file the user has already is
// never replaced.
class SettingsTemplates
{
public:
    explicit SettingsTemplates(const QString& folder);

    // The folder of a system-wide installation, found from the program's own: the
    // programs lie in <prefix>/lib/corvalis, the templates in <prefix>/share/corvalis.
    static QString installedFolder();

    // Whether all three files are there.
    bool isComplete() const;
    // Copies each file that `configFolder` lacks (making the folder when it is missing; one
    // that gets copies is made the user's alone). True when nothing was missing or every copy
    // was made.
    bool copyMissingInto(const QString& configFolder);

    QString errorString() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
};

} // namespace Core
