#include "views/BrTableDelegate.h"

#include "views/CellMarkup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>
#include <climits>
#include <cmath>

namespace {

const QColor kSelectedFill(35, 110, 188);
const QColor kSelectedPen(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kProgressPen(73, 73, 73);
const QColor kProgressFill(60, 160, 238);

QString cellDisplayText(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

bool isMarked(const QModelIndex& index) {
    return index.data(cellmarkup::MarkupRole).toBool();
}

// The cell's alignment and its text rectangle: 3 pixels in from the side the
// text is aligned to, for exactly left or right with vertical centring.
int insetText(const QStyleOptionViewItem& option, const QModelIndex& index, QRect& r) {
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    r = option.rect;
    if (align == int(Qt::AlignLeft | Qt::AlignVCenter)) {
        r.setLeft(r.left() + 3);
    } else if (align == int(Qt::AlignRight | Qt::AlignVCenter)) {
        r.setRight(r.right() - 3);
    }
    return align;
}

// The text of the cell after its first "|".
QString valueAfterTag(const QModelIndex& index) {
    return cellmarkup::textAfterFirstBar(cellDisplayText(index));
}

}  // namespace

BrTableDelegate::BrTableDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_bCheckable(true),
      m_style(QStyleFactory::create(QStringLiteral("fusion"))) {}

BrTableDelegate::~BrTableDelegate() {
    delete m_style;
}

void BrTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    using cellmarkup::Tag;
    const Tag tag = cellmarkup::tagOf(cellDisplayText(index), isMarked(index));
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;

    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, kSelectedFill);
        painter->setPen(kSelectedPen);
    }
    switch (tag) {
        case Tag::Icon:
            drawIconText(painter, opt, index);
            break;
        case Tag::Red:
            drawRedText(painter, opt, index);
            break;
        case Tag::Yellow:
            drawYellowText(painter, opt, index);
            break;
        case Tag::Progress:
            drawProgressBar(painter, opt, index);
            break;
        case Tag::Check:
            drawCheckBox(painter, opt, index);
            break;
        case Tag::Plain:
            drawPlainText(painter, opt, index);
            break;
    }
    painter->restore();
}

void BrTableDelegate::drawPlainText(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QRect r;
    const int align = insetText(option, index, r);
    const QString shown =
        option.fontMetrics.elidedText(cellDisplayText(index), Qt::ElideRight, r.width());
    QApplication::style()->drawItemText(painter, r, align, option.palette, true, shown,
                                        QPalette::NoRole);
}

void BrTableDelegate::drawRedText(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->setPen(kRed);
    QRect r;
    const int align = insetText(option, index, r);
    QApplication::style()->drawItemText(painter, r, align, option.palette, true,
                                        valueAfterTag(index), QPalette::NoRole);
}

void BrTableDelegate::drawYellowText(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    painter->setPen(kYellow);
    QApplication::style()->drawItemText(painter, option.rect, int(option.decorationAlignment),
                                        option.palette, true, valueAfterTag(index),
                                        QPalette::NoRole);
}

void BrTableDelegate::drawIconText(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QStringList pieces = cellmarkup::split(cellDisplayText(index));
    const QPixmap pixmap(pieces[1]);
    QRect r = option.rect;
    painter->drawPixmap(r.left() + 4, r.top() + (r.height() - pixmap.height()) / 2, pixmap);
    if (pieces.size() > 2 && !pieces[2].isEmpty()) {
        r.setLeft(r.left() + pixmap.width() + 8);
        QApplication::style()->drawItemText(painter, r, int(option.displayAlignment),
                                            option.palette, true, pieces[2], QPalette::NoRole);
    }
}

void BrTableDelegate::drawProgressBar(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QStringList pieces = cellmarkup::split(cellDisplayText(index));
    const QRect& cell = option.rect;
    QStyleOptionProgressBar bar;
    if (pieces.size() == 3) {
        const QString& label = pieces[2];
        QApplication::style()->drawItemText(painter, cell.adjusted(2, 0, 0, 0),
                                            Qt::AlignLeft | Qt::AlignVCenter, option.palette, true,
                                            label, QPalette::NoRole);
        const int labelWidth = option.fontMetrics.horizontalAdvance(label);
        bar.rect = QRect(QPoint(cell.left() + labelWidth + 7, cell.top() + 2),
                         QPoint(cell.right() - 2, cell.bottom() - 2));
    } else {
        bar.rect = cell.adjusted(2, 2, -2, -2);
    }
    bar.minimum = 0;
    bar.maximum = 100;

    bool whole = false;
    pieces[1].toInt(&whole, 10);
    float v = pieces[1].toFloat();
    if (std::isnan(v)) {
        v = 0;  // "nan" parses, but is no number to draw
    }
    if (v > 100) {
        v = 100;
    }
    // Negative values stay (and show in the text); only the cast is bounded.
    bar.progress = v > float(INT_MIN) ? int(v) : INT_MIN;
    bar.textAlignment = Qt::AlignCenter;
    bar.textVisible = true;
    bar.text = tr("%1%").arg(whole ? QString::number(bar.progress) : QString::number(v, 'f', 2));

    // A value of 0 or below fills nothing.
    const int filled = v > 0 ? int(float(bar.rect.width()) / 100.0f * v) : 0;
    QRect fill = bar.rect;
    fill.setRight(bar.rect.left() + filled - 1);

    painter->setPen(kProgressPen);
    QApplication::style()->drawControl(QStyle::CE_ProgressBarGroove, &bar, painter);
    if (filled > 0) {
        painter->fillRect(fill, kProgressFill);
    }
    m_style->drawControl(QStyle::CE_ProgressBarLabel, &bar, painter);
}

void BrTableDelegate::drawCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QStringList pieces = cellmarkup::split(cellDisplayText(index));
    QStyleOptionButton box;
    box.state = QStyle::State_Enabled |
                (pieces[1] == QLatin1String("1") ? QStyle::State_On : QStyle::State_Off);
    box.rect = option.rect;
    box.rect.setLeft(option.rect.left() + option.rect.width() / 2 - 6);
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
}

QSize BrTableDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString text = cellDisplayText(index);
    const bool marked = isMarked(index);
    if (cellmarkup::tagOf(text, marked) != cellmarkup::Tag::Plain) {
        const QFontMetrics metrics(option.widget ? option.widget->font() : option.font);
        size.setWidth(metrics.horizontalAdvance(cellmarkup::shownText(text, marked)) + 25);
    }
    return size;
}

bool BrTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonPress && m_bCheckable && model &&
        option.rect.contains(static_cast<QMouseEvent*>(event)->pos())) {
        const bool checked = model->data(index, Qt::CheckStateRole).toBool();
        model->setData(index, QVariant(!checked), Qt::CheckStateRole);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
