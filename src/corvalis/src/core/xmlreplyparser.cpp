/*
 * Checks a reply body before any DOM is built. The size limit and isWellBounded come first, and
 * they reject any DTD, any entity reference, nesting past the limit and a body with no root
 * element. Only then does setContent build the tree.
 */
#include "core/xmlreplyparser.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace Core {

namespace {

bool isWellBounded(const QByteArray& body, int maxNesting)
{
    QXmlStreamReader reader(body);
    int depth = 0;
    bool hasRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement:
            hasRoot = true;
            // Example with maxNesting 2: <a><b><c/></b></a> reaches depth 3 at <c> and returns
            // false at once.
            if (++depth > maxNesting)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError() && hasRoot;
}

} // namespace

bool XmlReplyParser::parse(const QByteArray& body, qint64 maxSize, int maxNesting, QDomDocument* document)
{
    *document = QDomDocument();
    if (body.size() > maxSize || !isWellBounded(body, maxNesting))
        return false;
    // On a failed parse the document is reset, so the caller never keeps a partial tree.
    if (!document->setContent(body)) {
        *document = QDomDocument();
        return false;
    }
    return !document->documentElement().isNull();
}

} // namespace Core
