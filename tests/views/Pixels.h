#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

// Small pixel readers for the rendering tests.
namespace pixels {

// Pixels of `image` inside `area` of exactly `colour` (alpha ignored).
inline int count(const QImage& image, const QColor& colour, QRect area = QRect()) {
    if (area.isNull()) {
        area = image.rect();
    }
    area &= image.rect();
    const QRgb wanted = colour.rgb() & 0xffffff;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += (image.pixel(x, y) & 0xffffff) == wanted;
        }
    }
    return n;
}

// Bounding box of the pixels inside `area` that differ from `background`.
inline QRect ink(const QImage& image, const QColor& background, QRect area = QRect()) {
    if (area.isNull()) {
        area = image.rect();
    }
    area &= image.rect();
    const QRgb bg = background.rgb() & 0xffffff;
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != bg) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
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

}  // namespace pixels
