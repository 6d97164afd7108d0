/*
 * Saves a widget's own rendering or any given image as a PNG in the build's screenshot folder,
 * creating that folder first; an empty path means the folder or the file could not be written.
 */
#include "support/screenshots.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace TestSupport {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    // grab() renders the widget itself rather than reading the screen, so windows lying over it do
    // not show in the picture.
    return saveScreenshot(widget->grab().toImage(), name);
}

QString saveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(CORVALIS_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) {
        qWarning() << "Cannot create the screenshot folder" << folder;
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path, "PNG")) {
        qWarning() << "Cannot write the screenshot" << path;
        return QString();
    }
    return path;
}

} // namespace TestSupport
