#pragma once

#include <QColor>
#include <QHash>
#include <QString>

namespace ResourceTests {

// The colours of resources/palette.conf by name ("accent" -> #0e8a86).
QHash<QString, QColor> paletteColours(const QString& path);

} // namespace ResourceTests
