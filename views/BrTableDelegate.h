#pragma once

#include <QStyledItemDelegate>

class QStyle;

// Draws a table cell from its display text. In a cell that holds markup (its
// cellmarkup::MarkupRole value is true) a tag and a "|" in front of the value
// choose the look: "%r|" red text, "%y|" yellow text, "%i|path|text" an
// image with text, "%p|percent[|label]" a progress bar, "%c|state" a check
// box. Any other text, and a markup text without a known tag or value, is
// drawn plainly, whole. Only the display, markup, alignment and check-state
// roles are read.
class BrTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit BrTableDelegate(QObject* parent = nullptr);
    ~BrTableDelegate() override;

    // A mouse press in a cell toggles its check-state value while set.
    bool isCheckable() const { return m_bCheckable; }
    void setCheckable(bool checkable) { m_bCheckable = checkable; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // For markup: the width of the text it shows (cellmarkup::shownText) in
    // the view's font, plus 25; a plain text's hint is QStyledItemDelegate's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    // The drawing steps of paint(); the option carries no focus state.
    virtual void drawPlainText(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const;
    virtual void drawIconText(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const;
    virtual void drawRedText(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const;
    virtual void drawYellowText(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const;
    virtual void drawProgressBar(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const;
    virtual void drawCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const;

private:
    bool m_bCheckable;
    QStyle* m_style;  // "fusion", owned; draws the progress-bar text
};
