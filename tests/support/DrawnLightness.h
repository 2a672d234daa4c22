#pragma once

#include <QDir>
#include <QImage>
#include <QWidget>

namespace gloamer::test {

// How light a window draws over its whole area, from 0 (black) to 255 (white). The picture is kept as
// `name`.png in the folder GLOAMER_SCREENSHOTS names, when it names one.
inline int drawnLightness(QWidget& window, const QString& name)
{
    const QImage image = window.grab().toImage();
    const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (image.isNull())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return int(sum / (qint64(image.width()) * image.height()));
}

} // namespace gloamer::test
