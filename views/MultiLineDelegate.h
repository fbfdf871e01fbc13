#pragma once

#include <QStyledItemDelegate>

// Draws a cell's display text wrapped: centred in column 0, left-aligned in
// the others, red for a value marked "%r|" in a cell that holds markup
// (cellmarkup::MarkupRole); any other text whole. No background, selection
// or focus frame.
class MultiLineDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MultiLineDelegate(QObject* parent = nullptr);
    ~MultiLineDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
