#pragma once

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// A dialog without the window system's frame; its form draws its own title
// bar. It follows the mouse while the left button is held on any part that
// is not an input control or a button. A resizable one starts the window
// system's own resize on a press in the band along its edges.
class FrameLessDialog : public QDialog {
    Q_OBJECT

public:
    // Answers of the resize hit test, numbered like the Windows HT codes.
    enum ResizeZone {
        NoZone = 0,
        LeftZone = 10,
        RightZone = 11,
        TopZone = 12,
        TopLeftZone = 13,
        TopRightZone = 14,
        BottomZone = 15,
        BottomLeftZone = 16,
        BottomRightZone = 17,
    };

    explicit FrameLessDialog(QWidget* parent);
    FrameLessDialog(QWidget* parent, bool resizable, int borderWidth);
    ~FrameLessDialog() override;

    // Moves the dialog to the centre of its top-level ancestor (topLevel) or
    // of its parent widget; does nothing without one.
    void centerOnParent(bool topLevel);

    // The last widget up the parent chain from `w`; null when that is `self`.
    static QWidget* topLevelAncestor(QWidget* self, QWidget* w);
    static QWidget* topLevelAncestor(QWidget* w) { return topLevelAncestor(w, w); }

    // The zone of the point (x, y) of a w x h dialog with a band of `border`
    // pixels along each edge; corners first, then the sides.
    static ResizeZone resizeZone(int x, int y, int w, int h, int border);
    // The zone under the global position `globalPos`; NoZone for a dialog
    // that is not resizable.
    ResizeZone hitTest(const QPoint& globalPos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts the window system's resize for a left press in a zone.
    bool startResize(QMouseEvent* event);

    bool m_bResizable;
    bool m_bPressed;
    int m_borderWidth;
    QPoint m_pressOffset;
};
