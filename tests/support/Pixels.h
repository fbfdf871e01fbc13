#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <cstdlib>

// Pixel readers for the rendering tests. An `area` that is null means the
// whole image; any area is clipped to the image.
namespace pixels {

// Calls visit(x, y, rgb) for each pixel of `image` inside `area`.
template <typename Visit>
void forEachPixel(const QImage& image, QRect area, Visit visit) {
    if (area.isNull()) {
        area = image.rect();
    }
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            visit(x, y, image.pixel(x, y));
        }
    }
}

// Pixels of `image` inside `area` whose rgb value `match` accepts.
template <typename Match>
int countWhere(const QImage& image, const QRect& area, Match match) {
    int n = 0;
    forEachPixel(image, area, [&](int, int, QRgb p) { n += match(p) ? 1 : 0; });
    return n;
}

// Pixels inside `area` of `colour`, each channel within `tolerance` (alpha
// ignored).
inline int count(const QImage& image, const QColor& colour, const QRect& area = QRect(),
                 int tolerance = 0) {
    const QRgb wanted = colour.rgb();
    return countWhere(image, area, [&](QRgb p) {
        return std::abs(qRed(p) - qRed(wanted)) <= tolerance &&
               std::abs(qGreen(p) - qGreen(wanted)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(wanted)) <= tolerance;
    });
}

// Bounding box of the pixels inside `area` that differ from `background`.
inline QRect ink(const QImage& image, const QColor& background, const QRect& area = QRect()) {
    const QRgb bg = background.rgb() & 0xffffff;
    QRect box;
    forEachPixel(image, area, [&](int x, int y, QRgb p) {
        if ((p & 0xffffff) != bg) {
            box |= QRect(x, y, 1, 1);
        }
    });
    return box;
}

// The part of `image` inside `area`, comparable with ==.
inline QImage part(const QImage& image, const QRect& area) {
    return image.copy(area).convertToFormat(QImage::Format_RGB32);
}

// `pixmap` drawn by a painter over a plain `background`, at its own size.
inline QImage over(const QPixmap& pixmap, const QColor& background) {
    QImage result(pixmap.size(), QImage::Format_RGB32);
    result.fill(background);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return result;
}

// Where `child` lies in a picture of `window` taken with QWidget::grab().
inline QRect areaOf(const QWidget& window, const QWidget* child) {
    return QRect(child->mapTo(&window, QPoint(0, 0)), child->size());
}

}  // namespace pixels
