/*
 * Reads a palette file into a name-to-colour map, with one entry for each line that opens with a
 * lowercase name, whitespace and a six-digit lowercase hex colour.
 */
#include "palette.h"

#include <QFile>
#include <QRegularExpression>

namespace ResourceTests {

QHash<QString, QColor> paletteColours(const QString& path)
{
    QHash<QString, QColor> colours;
    QFile file(path);
    // An unreadable file gives an empty map, and a repeated name keeps its last colour.
    if (!file.open(QIODevice::ReadOnly))
        return colours;
    static const QRegularExpression line(QStringLiteral("^([a-z][a-z0-9_]*)\\s+(#[0-9a-f]{6})\\b"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        colours.insert(m.captured(1), QColor(m.captured(2)));
    }
    return colours;
}

} // namespace ResourceTests
