#pragma once

#include "torrent/client/clientconfig.h"

namespace Torrent::Client {

// A client settings file that is a text document, read whole and written back whole: its
// subclass parses the content into a document that keeps what it does not change, and gives
// the content back. A file that could not be read whole is never written, and the file
// written holds the tunnel's password, so it is for its owner only.
class DocumentConfig : public ClientConfig
{
public:
    // Refused at once when the file could not be read whole.
    bool write(bool firstRun) override;

protected:
    bool readFile() override;
    bool writeFile() override;

    // False with a reason when the content is not a whole document of the client's format.
    virtual bool parseDocument(const QByteArray& content, QString* why) = 0;
    virtual QByteArray documentContent() const = 0;

private:
    // Whether the document holds the file at m_path; a failed read leaves none to write.
    bool m_haveContent = false;
};

} // namespace Torrent::Client
