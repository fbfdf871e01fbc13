#include "app/EdgeZone.h"

#include <QtGlobal>

namespace edgezone {

namespace {

constexpr int kBand = 5;

// The new value of a dragged start edge (left or top) whose far edge is `end`.
int movedStart(int start, int delta, int end, int minimum, int maximum) {
    return qBound(end + 1 - maximum, start + delta, end + 1 - minimum);
}

// The new value of a dragged end edge (right or bottom).
int movedEnd(int end, int delta, int start, int minimum, int maximum) {
    return qBound(start - 1 + minimum, end + delta, start - 1 + maximum);
}

}  // namespace

int zoneAt(int x, int y, int width, int height) {
    const int row = y < kBand ? 10 : (y > height - kBand ? 30 : 20);
    const int column = x < kBand ? 1 : (x > width - kBand ? 3 : 2);
    return row + column;
}

Qt::CursorShape cursorFor(int zone) {
    switch (zone) {
        case 11:
        case 33:
            return Qt::SizeFDiagCursor;
        case 13:
        case 31:
            return Qt::SizeBDiagCursor;
        case 12:
        case 32:
            return Qt::SizeVerCursor;
        case 21:
        case 23:
            return Qt::SizeHorCursor;
        default:
            return Qt::ArrowCursor;
    }
}

QRect resized(const QRect& geometry, int zone, int dx, int dy, const QSize& minimum,
              const QSize& maximum) {
    QRect r = geometry;
    const int row = zone / 10;
    const int column = zone % 10;
    if (column == 1) {
        r.setLeft(movedStart(r.left(), dx, r.right(), minimum.width(), maximum.width()));
    } else if (column == 3) {
        r.setRight(movedEnd(r.right(), dx, r.left(), minimum.width(), maximum.width()));
    }
    if (row == 1) {
        r.setTop(movedStart(r.top(), dy, r.bottom(), minimum.height(), maximum.height()));
    } else if (row == 3) {
        r.setBottom(movedEnd(r.bottom(), dy, r.top(), minimum.height(), maximum.height()));
    }
    return r;
}

}  // namespace edgezone
