// The frameless window's move and edge resize, and the title-bar buttons.
#include "app/brRigWatch.h"

#include "app/EdgeZone.h"

#include <QMouseEvent>

namespace {

QPoint roundedPos(const QMouseEvent* event) {
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

}  // namespace

void brRigWatch::mousePressEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    const QPoint at = roundedPos(event);
    m_bPressed = true;
    m_pressWindowPos = pos();
    m_pressMousePos = event->globalPos();
    m_dragZone = edgezone::zoneAt(at.x(), at.y(), width(), height());
}

void brRigWatch::mouseReleaseEvent(QMouseEvent* event) {
    m_bPressed = false;
    QMainWindow::mouseReleaseEvent(event);
}

void brRigWatch::mouseMoveEvent(QMouseEvent* event) {
    if (isMaximized()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint at = roundedPos(event);
    setCursor(edgezone::cursorFor(edgezone::zoneAt(at.x(), at.y(), width(), height())));
    if (event->buttons() != Qt::LeftButton || !m_bPressed) {
        return;
    }
    const QPoint delta = event->globalPos() - m_pressMousePos;
    if (m_dragZone == edgezone::kMove) {
        setCursor(Qt::ArrowCursor);
        move(m_pressWindowPos + delta);
        return;
    }
    setGeometry(edgezone::resized(geometry(), m_dragZone, delta.x(), delta.y(), minimumSize(),
                                  maximumSize()));
    m_pressMousePos = event->globalPos();
}

void brRigWatch::toggleMaximized() {
    if (isMaximized()) {
        showNormal();
    } else {
        m_normalGeometry = geometry();
        showMaximized();
    }
}

void brRigWatch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && !isMaximized()) {
        m_normalGeometry = QRect();
    }
    QMainWindow::changeEvent(event);
}
