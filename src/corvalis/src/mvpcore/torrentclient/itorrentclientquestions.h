#pragma once

#include <QString>

namespace MvpCore {

// The questions and warnings the built-in client puts to the user. Both are asked on the GUI thread
// and may run a nested event loop. The GUI implements them with message boxes without a
// parent, exactly so:
//
// confirmTorrentRemoval(): a question box (QMessageBox::Question)
//   title   "Question"
//   text    "Are you sure you want to remove this torrent from queue? Downloaded files will
//           stay unchanged."  (one line, a single blank between "queue?" and "Downloaded")
//   buttons Yes and No, default Yes
//   result  true exactly when the user answered Yes
//
// warnTorrentAlreadyQueued(): a warning box (QMessageBox::Warning)
//   title   "Warning"
//   text    "This torrent already queued for download."
//   buttons OK (the default)
//
// warnTorrentRefused(text): a warning box (QMessageBox::Warning)
//   title   "Warning"
//   text    `text`: which torrent, and why the engine did not take or keep it
//   buttons OK (the default)
class ITorrentClientQuestions
{
public:
    virtual ~ITorrentClientQuestions() = default;
    virtual bool confirmTorrentRemoval() = 0;
    virtual void warnTorrentAlreadyQueued() = 0;
    virtual void warnTorrentRefused(const QString& text) = 0;
};

} // namespace MvpCore
