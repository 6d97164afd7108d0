#pragma once

#include "mvpcore/torrentclient/itorrentclientquestions.h"

#include <QCoreApplication>

namespace MvpCore {

class IDialogs;

// The built-in client's questions and warnings as boxes of the dialog seam, without a parent
// window.
class DialogTorrentQuestions final : public ITorrentClientQuestions
{
    Q_DECLARE_TR_FUNCTIONS(MvpCore::DialogTorrentQuestions)

public:
    // `dialogs` must outlive this object; null refuses every removal and warns nobody.
    explicit DialogTorrentQuestions(IDialogs* dialogs) : m_dialogs(dialogs) {}

    bool confirmTorrentRemoval() override;
    void warnTorrentAlreadyQueued() override;
    void warnTorrentRefused(const QString& text) override;

private:
    IDialogs* m_dialogs;
};

} // namespace MvpCore
