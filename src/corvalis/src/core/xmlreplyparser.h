#pragma once

#include <QByteArray>

class QDomDocument;

namespace Core {

// Parses a reply body of the service into a DOM document only when it is well-formed XML,
// within the size and nesting limits, and without a document type declaration (which no
// reply needs and which would let a reply define entities). Checked by a streaming pass
// first, so a hostile body never reaches the DOM builder.
class XmlReplyParser
{
public:
    static bool parse(const QByteArray& body, qint64 maxSize, int maxNesting, QDomDocument* document);
};

} // namespace Core
