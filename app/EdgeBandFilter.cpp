#include "app/EdgeBandFilter.h"

#include "app/EdgeZone.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

EdgeBandFilter::EdgeBandFilter(QWidget* window, QObject* parent)
    : QObject(parent), window_(window) {}

bool EdgeBandFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* child = qobject_cast<const QWidget*>(watched);
    if (!child) {
        return false;
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (press && mouse->buttons() == mouse->button()) {
        forwarding_ = false;  // a new press, whatever became of the last release
    }
    if (forwarding_) {
        forward(child, mouse);
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
            forwarding_ = false;
        }
        return true;
    }
    if (type == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton) {
            forward(child, mouse);
        }
        return false;
    }
    if (!press || mouse->buttons() != Qt::LeftButton || window_->isMaximized()) {
        return false;
    }
    const QPointF at = mouse->localPos() + QPointF(child->mapTo(window_, QPoint(0, 0)));
    if (edgezone::zoneAt(qRound(at.x()), qRound(at.y()), window_->width(), window_->height()) ==
        edgezone::kMove) {
        return false;
    }
    forwarding_ = true;
    forward(child, mouse);
    return true;
}

void EdgeBandFilter::forward(const QWidget* child, const QMouseEvent* event) const {
    const QPointF at = event->localPos() + QPointF(child->mapTo(window_, QPoint(0, 0)));
    QMouseEvent copy(event->type(), at, event->windowPos(), event->screenPos(), event->button(),
                     event->buttons(), event->modifiers(), event->source());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(window_, &copy);
}
