#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace Torrent::Client {

// Reads a value in the notation that Python prints it with (repr, and the pretty printer's
// layout over several lines): dictionaries, lists, tuples, texts in either quote with their
// escapes (neighbouring texts joined), numbers, True, False and None. A dictionary becomes a
// QVariantMap, a list or tuple a QVariantList, None an invalid QVariant. Nothing is evaluated.
class PythonLiteral
{
public:
    // Empty unless `text` is one whole value (blanks around it aside).
    static std::optional<QVariant> parse(const QString& text);
};

} // namespace Torrent::Client
