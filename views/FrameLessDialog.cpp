#include "views/FrameLessDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>

namespace {

Qt::Edges edgesOf(FrameLessDialog::ResizeZone zone) {
    switch (zone) {
        case FrameLessDialog::LeftZone:
            return Qt::LeftEdge;
        case FrameLessDialog::RightZone:
            return Qt::RightEdge;
        case FrameLessDialog::TopZone:
            return Qt::TopEdge;
        case FrameLessDialog::TopLeftZone:
            return Qt::TopEdge | Qt::LeftEdge;
        case FrameLessDialog::TopRightZone:
            return Qt::TopEdge | Qt::RightEdge;
        case FrameLessDialog::BottomZone:
            return Qt::BottomEdge;
        case FrameLessDialog::BottomLeftZone:
            return Qt::BottomEdge | Qt::LeftEdge;
        case FrameLessDialog::BottomRightZone:
            return Qt::BottomEdge | Qt::RightEdge;
        case FrameLessDialog::NoZone:
            break;
    }
    return {};
}

// Input controls and buttons keep the mouse to themselves.
bool keepsTheMouse(const QWidget* child) {
    return qobject_cast<const QComboBox*>(child) || qobject_cast<const QLineEdit*>(child) ||
           qobject_cast<const QPushButton*>(child) || qobject_cast<const QTextEdit*>(child);
}

}  // namespace

FrameLessDialog::FrameLessDialog(QWidget* parent)
    : QDialog(parent),
      m_bResizable(false),
      m_bPressed(false),
      m_borderWidth(0),
      m_pressOffset(0, 0) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

FrameLessDialog::FrameLessDialog(QWidget* parent, bool resizable, int borderWidth)
    : FrameLessDialog(parent) {
    m_bResizable = resizable;
    m_borderWidth = borderWidth;
    if (resizable) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }
}

FrameLessDialog::~FrameLessDialog() = default;

void FrameLessDialog::centerOnParent(bool topLevel) {
    QWidget* target = nullptr;
    if (topLevel) {
        target = topLevelAncestor(this, this);
    } else if (parent() && parent()->isWidgetType()) {
        target = static_cast<QWidget*>(parent());
    }
    if (!target) {
        return;
    }
    const QPoint offset((target->width() - width()) / 2, (target->height() - height()) / 2);
    move(target->mapToGlobal(offset));
}

QWidget* FrameLessDialog::topLevelAncestor(QWidget* self, QWidget* w) {
    if (!w) {
        return nullptr;
    }
    while (w->parent() && w->parent()->isWidgetType()) {
        w = static_cast<QWidget*>(w->parent());
    }
    return w == self ? nullptr : w;
}

FrameLessDialog::ResizeZone FrameLessDialog::resizeZone(int x, int y, int w, int h, int b) {
    if (x < b && y < b) {
        return TopLeftZone;
    }
    if (x >= w - b && y < b) {
        return TopRightZone;
    }
    if (x < b && y >= h - b) {
        return BottomLeftZone;
    }
    if (x >= w - b && y >= h - b) {
        return BottomRightZone;
    }
    if (x < b) {
        return LeftZone;
    }
    if (x >= w - b) {
        return RightZone;
    }
    if (y < b) {
        return TopZone;
    }
    if (y >= h - b) {
        return BottomZone;
    }
    return NoZone;
}

FrameLessDialog::ResizeZone FrameLessDialog::hitTest(const QPoint& globalPos) const {
    if (!m_bResizable) {
        return NoZone;
    }
    const QRect frame = geometry();
    return resizeZone(globalPos.x() - frame.x(), globalPos.y() - frame.y(), width(), height(),
                      m_borderWidth);
}

void FrameLessDialog::mousePressEvent(QMouseEvent* event) {
    m_bPressed = true;
    m_pressOffset = event->globalPos() - pos();
    QWidget::mousePressEvent(event);
}

void FrameLessDialog::mouseReleaseEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    m_bPressed = false;
}

void FrameLessDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!isMaximized() && !keepsTheMouse(childAt(event->pos())) && m_bPressed &&
        event->buttons() == Qt::LeftButton) {
        move(event->globalPos() - m_pressOffset);
        m_pressOffset = event->globalPos() - pos();
    }
    QWidget::mouseMoveEvent(event);
}

// The zones cover the children along the edges too, so a resizable dialog
// watches the presses that reach its window before any widget sees them.
bool FrameLessDialog::event(QEvent* event) {
    if (event->type() == QEvent::Show && m_bResizable && windowHandle()) {
        windowHandle()->installEventFilter(this);
    }
    return QDialog::event(event);
}

bool FrameLessDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress &&
        startResize(static_cast<QMouseEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool FrameLessDialog::startResize(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const Qt::Edges edges = edgesOf(hitTest(event->globalPos()));
    return edges && windowHandle()->startSystemResize(edges);
}
