#pragma once

#include <QRect>
#include <QSize>
#include <Qt>

// The edge zones of the frameless main window. A zone is a row value (10 top,
// 20 middle, 30 bottom) plus a column value (1 left, 2 middle, 3 right); 22 is
// the inside, where a drag moves the window.
namespace edgezone {

constexpr int kMove = 22;

// Zone of the position (x, y) in a window `width` x `height`: the left and top
// bands are x < 5 and y < 5, the right and bottom ones x > width - 5 and
// y > height - 5.
int zoneAt(int x, int y, int width, int height);
// The cursor shown over `zone`.
Qt::CursorShape cursorFor(int zone);
// `geometry` with the edges that a drag in `zone` changes moved by (dx, dy).
// A dragged edge stops where the size would leave [minimum, maximum], so the
// opposite edge stays put. The move zone changes nothing.
QRect resized(const QRect& geometry, int zone, int dx, int dy, const QSize& minimum,
              const QSize& maximum);

}  // namespace edgezone
