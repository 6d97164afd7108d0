/*
 * Puts the built-in torrent client's removal question and its two warnings in front of the user
 * through the dialog interface, each box without a parent window. With no dialog interface the
 * question answers no.
 */
#include "mvpcore/dialogtorrentquestions.h"

#include "mvpcore/idialogs.h"

namespace MvpCore {

bool DialogTorrentQuestions::confirmTorrentRemoval()
{
    if (!m_dialogs)
        return false;
    const QString text = tr("Are you sure you want to remove this torrent from queue? "
                            "Downloaded files will stay unchanged.");
    // Only Yes gives true. No, or any other button the dialog returns, gives false.
    return m_dialogs->question(nullptr, tr("Question"), text,
                               IDialogs::Buttons(IDialogs::Yes) | IDialogs::No, IDialogs::Yes)
        == IDialogs::Yes;
}

void DialogTorrentQuestions::warnTorrentAlreadyQueued()
{
    if (m_dialogs)
        m_dialogs->warning(nullptr, tr("Warning"), tr("This torrent already queued for download."));
}

void DialogTorrentQuestions::warnTorrentRefused(const QString& text)
{
    if (m_dialogs)
        m_dialogs->warning(nullptr, tr("Warning"), text);
}

} // namespace MvpCore
