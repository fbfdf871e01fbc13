#include "views/ClientTreeDelegate.h"

#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTextOption>
#include <QTreeView>

namespace {

const QColor kSelectedText(60, 160, 238);
const QColor kText(73, 73, 73);
constexpr int kBold = 75;

bool isTopLevel(const QModelIndex& index) {
    return !index.model() || !index.model()->parent(index).isValid();
}

// Column record 0 of the row's item; a default record for an index that is
// not one of a tree model's.
TreeColumnData columnOf(const QModelIndex& index) {
    if (!qobject_cast<const ClientTreeViewModel*>(index.model()) || !index.internalPointer()) {
        return TreeColumnData();
    }
    return static_cast<const ClientTreeItem*>(index.internalPointer())->columnData(0);
}

QPixmap loadPixmap(const QString& path) {
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QString arrowPath(bool hot, bool expanded) {
    if (expanded) {
        return hot ? QStringLiteral(":/images/arrow_exp_hot.png")
                   : QStringLiteral(":/images/arrow_exp.png");
    }
    return hot ? QStringLiteral(":/images/arrow_col_hot.png")
               : QStringLiteral(":/images/arrow_col.png");
}

QFont viewFont(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->font() : option.font;
}

}  // namespace

ClientTreeDelegate::ClientTreeDelegate(QWidget* parent) : QStyledItemDelegate(parent) {}

ClientTreeDelegate::~ClientTreeDelegate() = default;

QTreeView* ClientTreeDelegate::treeView() const {
    return qobject_cast<QTreeView*>(parent());
}

bool ClientTreeDelegate::isUnderMouse(const QTreeView* view, const QModelIndex& index) const {
    // The point is in the view's own coordinates and is hit-tested as if it
    // were the viewport's; the two differ by the frame's width.
    const QPoint pos = view->mapFromGlobal(QCursor::pos());
    return view->indexAt(pos) == index && pos.x() <= view->width();
}

QSize ClientTreeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QFont font = viewFont(option);
    if (isTopLevel(index)) {
        font.setWeight(kBold);
        return QSize(QFontMetrics(font).horizontalAdvance(opt.text) + 41, 30);
    }
    return QSize(QFontMetrics(font).horizontalAdvance(opt.text) + 33, base.height());
}

void ClientTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    drawBackground(painter, opt, index);
    if (isTopLevel(index)) {
        drawIcon(painter, opt, index);
    }
    drawText(painter, opt, index);
}

void ClientTreeDelegate::drawBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    painter->save();
    QStyleOptionViewItem opt(option);
    if (const QTreeView* view = treeView()) {
        if (view->currentIndex() != index && isUnderMouse(view, index)) {
            opt.state |= QStyle::State_MouseOver;
        }
    }
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
    painter->restore();
}

void ClientTreeDelegate::drawIcon(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const TreeColumnData column = columnOf(index);
    const QPixmap pixmap =
        loadPixmap((option.state & QStyle::State_Selected) ? column.hotIcon : column.icon);
    if (!pixmap.isNull()) {
        painter->drawPixmap(option.rect.x() + 21, option.rect.y() + 7, pixmap);
    }
    painter->restore();
}

void ClientTreeDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const QSize hint = sizeHint(option, index);
    const int x = option.rect.x();
    const int y = option.rect.y();
    QRect r = option.rect;
    QFont font = option.font;
    if (isTopLevel(index)) {
        const QTreeView* view = treeView();
        bool hot = view && view->currentIndex() == index;
        const bool expanded = view && view->isExpanded(index);
        if (view && isUnderMouse(view, index)) {
            hot = true;
        }
        if (columnOf(index).canExpand) {
            const QPixmap arrow = loadPixmap(arrowPath(hot, expanded));
            if (!arrow.isNull()) {
                painter->drawPixmap(QRect(x + 3, y + 8, 15, 15), arrow);
            }
        }
        r.setLeft(x + 41);
        r.setTop(y + 7);
        font.setWeight(kBold);
    } else {
        r.setLeft(x + 33);
        r.setTop(y + 5);
    }
    painter->setFont(font);
    painter->setPen((option.state & QStyle::State_Selected) ? kSelectedText : kText);
    const QRect textRect(r.topLeft(), QSize(hint.width(), r.bottom() - r.top() + 1));
    painter->drawText(QRectF(textRect), option.text, QTextOption());
    painter->restore();
}
