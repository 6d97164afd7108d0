#pragma once

#include <QString>

class QImage;
class QWidget;

namespace TestSupport {

// Saves what the widget shows as <build folder>/screenshots/<name>.png and answers the path,
// or an empty text when it could not be written. The pictures are test artifacts for people to
// look at; no test compares them.
QString saveScreenshot(QWidget* widget, const QString& name);
// The same for a picture taken otherwise (of the screen, see screendriver.h).
QString saveScreenshot(const QImage& image, const QString& name);

} // namespace TestSupport
