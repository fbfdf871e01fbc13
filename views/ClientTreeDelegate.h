#pragma once

#include <QStyledItemDelegate>

class QTreeView;

// Paints the rows of the group tree. The one top-level row is 30 pixels high,
// with its icon, an expand/collapse arrow (hot while the row is current or
// under the mouse) and bold text; group rows are indented plain text. The
// style draws the selection and hover background. The parent object must be
// the tree view and the model a ClientTreeViewModel.
class ClientTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ClientTreeDelegate(QWidget* parent = nullptr);
    ~ClientTreeDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void drawBackground(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const;
    void drawIcon(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;
    void drawText(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;

private:
    QTreeView* treeView() const;
    // The mouse is over the row of `index` in the view, within its width.
    bool isUnderMouse(const QTreeView* view, const QModelIndex& index) const;
};
