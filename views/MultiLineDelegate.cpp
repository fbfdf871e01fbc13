#include "views/MultiLineDelegate.h"

#include "views/CellMarkup.h"

#include <QPainter>

MultiLineDelegate::MultiLineDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

MultiLineDelegate::~MultiLineDelegate() = default;

void MultiLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const int flags =
        Qt::TextWordWrap | Qt::AlignVCenter | (index.column() == 0 ? int(Qt::AlignHCenter) : 0);
    painter->save();
    painter->setPen(QColor(26, 52, 93));
    QString shown = text;
    if (index.data(cellmarkup::MarkupRole).toBool() &&
        cellmarkup::unmark(text, cellmarkup::Tag::Red, &shown)) {
        painter->setPen(QColor(255, 0, 0));
    }
    painter->drawText(option.rect, flags, shown);
    painter->restore();
}
