#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

// Hands a window's edge bands back to the window where a child widget lies
// over them and would take the press itself (the tree's viewport along the
// left edge). Installed on that child: a left-button press inside an edge
// zone goes to the window, and so do the moves and the release that follow
// it; hover moves go to both, so the window shows the zone's cursor. Other
// presses, and every press while the window is maximized, stay the child's.
class EdgeBandFilter : public QObject {
    Q_OBJECT

public:
    EdgeBandFilter(QWidget* window, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `event`, seen on `child`, sent to the window at the window's position.
    void forward(const QWidget* child, const QMouseEvent* event) const;

    QWidget* window_;
    // A press in a band went to the window; its moves and release follow it.
    bool forwarding_ = false;
};
