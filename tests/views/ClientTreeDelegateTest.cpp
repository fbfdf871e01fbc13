/*
 * Checks, pixel by pixel, how ClientTreeDelegate paints the rows of a client tree. Scene builds a
 * model with one top-level row and two group rows in a 160-pixel QTreeView whose stylesheet gives
 * solid row backgrounds. render paints one row through the delegate into an image, and composeRow
 * draws the expected row from the same arrow, icon, font and colour, so the two images can be
 * compared exactly. Hover depends on the real cursor, which the tests move with QCursor::setPos.
 * Each test first waits for the view to be exposed, then sets the current index and expansion,
 * then moves the mouse, and only then renders.
 */
#include "GroupTree.h"
#include "Pixels.h"

#include "views/ClientTreeDelegate.h"

#include <QCursor>
#include <QHeaderView>
#include <QPainter>
#include <QTextOption>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// The first three colours are the stylesheet's item, hover and selected backgrounds. The expected
// images are filled with them.
const QColor kRowBackground(255, 255, 255);
const QColor kHoverBackground(200, 230, 250);
const QColor kSelectedBackground(230, 240, 255);
// Text colour of selected rows. paintedInTheView also counts this colour in the hot arrow and the
// icon's hot frame.
const QColor kSelectedText(60, 160, 238);
const QColor kText(73, 73, 73);

// Each arrow must be 15 × 15, as initTestCase checks. The hot ones are expected when the top row
// is selected, current or under the mouse.
const QString kArrowCol = QStringLiteral(":/images/arrow_col.png");
const QString kArrowExp = QStringLiteral(":/images/arrow_exp.png");
const QString kArrowColHot = QStringLiteral(":/images/arrow_col_hot.png");
const QString kArrowExpHot = QStringLiteral(":/images/arrow_exp_hot.png");
using grouptree::kAllHotIcon;
using grouptree::kAllIcon;
using grouptree::kAllText;

// A fixed family and pixel size, so that the view, the delegate and the expected image measure
// text the same way.
QFont viewFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

// The top-level row's text is expected in this heavier font.
QFont boldFont() {
    QFont font = viewFont();
    font.setWeight(75);
    return font;
}

// The main window's tree, shown in a 160-pixel view whose column is wider
// than the view, with solid backgrounds so that a row's pixels can be
// composed exactly.
struct Scene {
    ClientTreeViewModel model;
    ClientTreeItem* all = nullptr;
    QTreeView view;
    ClientTreeDelegate* delegate = nullptr;

    // canExpand is passed on to addAllWorkstations. With false, the top row is expected to draw no
    // arrow.
    explicit Scene(bool canExpand = true) {
        all = grouptree::addAllWorkstations(model, canExpand);
        for (const QString& name : {QStringLiteral("Hall[3/12]"), QStringLiteral("VIP[0/4]")}) {
            model.appendChild(all, grouptree::makeItem(name, grouptree::groupData(name), all));
        }
        view.setModel(&model);
        delegate = new ClientTreeDelegate(&view);
        view.setItemDelegate(delegate);
        // With no root decoration and no indentation, a row starts at x 0 and only the delegate
        // paints it.
        view.setRootIsDecorated(false);
        view.setIndentation(0);
        view.setHeaderHidden(true);
        view.header()->setStretchLastSection(false);
        // The column is 400 wide while the view is 160, so a point past the view's right edge
        // still lies on a row.
        view.setColumnWidth(0, 400);
        view.setFont(viewFont());
        view.setStyleSheet(
            QStringLiteral("QTreeView::item { background: rgb(255, 255, 255); }"
                           "QTreeView::item:hover { background: rgb(200, 230, 250); }"
                           "QTreeView::item:selected { background: rgb(230, 240, "
                           "255); }"));
        view.setGeometry(100, 100, 160, 200);
        view.show();
    }
    QModelIndex allIndex() const { return model.index(0, 0); }
    QModelIndex groupIndex(int row) const { return model.index(row, 0, allIndex()); }

    // Puts the mouse at `pos` of the view's own coordinates.
    void mouseAt(const QPoint& pos) { QCursor::setPos(view.mapToGlobal(pos)); }
    // A point on the row inside the view, in the view's own coordinates.
    QPoint pointOn(const QModelIndex& index) const {
        // x 60 lies inside the row. The viewport's offset is added because visualRect uses
        // viewport coordinates, while mouseAt maps from the view's own.
        return QPoint(60, view.visualRect(index).center().y()) + view.viewport()->pos();
    }
    // A point over no row; initTestCase checks that the cursor really reaches it.
    void mouseAway() { QCursor::setPos(QPoint(3000, 3000)); }

    // Builds an enabled, active option with the view's font, palette and widget, and adds
    // State_Selected when asked. The index is not used.
    QStyleOptionViewItem option(const QModelIndex& index, const QRect& rect, bool selected) const {
        QStyleOptionViewItem opt;
        opt.rect = rect;
        opt.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected) {
            opt.state |= QStyle::State_Selected;
        }
        opt.font = view.font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.palette = view.palette();
        opt.widget = &view;
        opt.decorationAlignment = Qt::AlignCenter;
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        Q_UNUSED(index);
        return opt;
    }

    // Paints the row into an image with the row's rectangle at (10, 4).
    QImage render(const QModelIndex& index, bool selected, QRect* rowRect = nullptr) const {
        // The size hint gives the row's height. With a height of 30, the rect is 300 × 30 at (10,
        // 4), and the gray image is 320 × 38, leaving a margin around the row.
        const QSize hint = delegate->sizeHint(option(index, QRect(), selected), index);
        const QRect rect(10, 4, 300, hint.height());
        QImage image(rect.right() + 11, rect.bottom() + 5, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        delegate->paint(&painter, option(index, rect, selected), index);
        painter.end();
        if (rowRect) {
            *rowRect = rect;
        }
        return image;
    }
};

// What a row must look like: a uniform background, the arrow scaled into
// (x + 3, y + 8, 15, 15), the icon at (x + 21, y + 7) and the text from
// `textAt` in `font` and `colour`.
QImage composeRow(const QRect& rect, const QColor& background, const QString& arrow,
                  const QString& icon, const QString& text, const QFont& font, const QColor& colour,
                  const QPoint& textAt, int hintWidth) {
    // The expected row is drawn at the origin with the rect's size, so it matches
    // pixels::part(image, rect) cut from the rendered image.
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    if (!arrow.isEmpty()) {
        // The arrow is scaled into 15 × 15, while the icon is drawn at its own size.
        painter.drawPixmap(QRect(3, 8, 15, 15), QPixmap(arrow));
    }
    if (!icon.isEmpty()) {
        painter.drawPixmap(21, 7, QPixmap(icon));
    }
    painter.setFont(font);
    painter.setPen(colour);
    // The text box starts at textAt, is hintWidth wide and reaches the row's bottom. For a
    // 30-pixel row with text at y 7, it is 23 high.
    const QRect textRect(textAt, QSize(hintWidth, rect.height() - textAt.y()));
    painter.drawText(QRectF(textRect), text, QTextOption());
    painter.end();
    return image;
}

}  // namespace

class ClientTreeDelegateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sizeHints();
    void topLevelRow_data();
    void topLevelRow();
    void noArrowWithoutCanExpand();
    void groupRow_data();
    void groupRow();
    void missingIconDrawsNothing();
    void paintedInTheView();
};

// Hover tests only make sense if the cursor can be moved, so this checks that first, along with
// the image sizes the expected rows assume.
void ClientTreeDelegateTest::initTestCase() {
    brRigWatchTypes::registerMetaTypes();
    QCursor::setPos(QPoint(3000, 3000));
    QCOMPARE(QCursor::pos(), QPoint(3000, 3000));
    for (const QString& path : {kArrowCol, kArrowExp, kArrowColHot, kArrowExpHot}) {
        QCOMPARE(QPixmap(path).size(), QSize(15, 15));
    }
    QCOMPARE(QPixmap(kAllIcon).size(), QSize(16, 16));
    QCOMPARE(QPixmap(kAllHotIcon).size(), QSize(16, 16));
}

void ClientTreeDelegateTest::sizeHints() {
    Scene scene;
    const QStyleOptionViewItem option = scene.option(QModelIndex(), QRect(), false);
    const QModelIndex all = scene.allIndex();
    const QModelIndex group = scene.groupIndex(0);

    // The top row's hint is the bold text advance plus 41 by a fixed 30. A group row's hint is the
    // view-font advance plus 33, with the base delegate's height.
    QCOMPARE(scene.delegate->sizeHint(option, all),
             QSize(QFontMetrics(boldFont()).horizontalAdvance(kAllText) + 41, 30));
    const QSize base = scene.delegate->QStyledItemDelegate::sizeHint(option, group);
    QCOMPARE(scene.delegate->sizeHint(option, group),
             QSize(QFontMetrics(viewFont()).horizontalAdvance(QStringLiteral("Hall[3/12]")) + 33,
                   base.height()));
    // An index without a model counts as top-level.
    QCOMPARE(scene.delegate->sizeHint(option, QModelIndex()), QSize(41, 30));
    // The view's font is measured, not the option's.
    QStyleOptionViewItem small = option;
    small.font.setPixelSize(6);
    QCOMPARE(scene.delegate->sizeHint(small, all), scene.delegate->sizeHint(option, all));
}

// mouse chooses where the cursor goes, arrow is the expected arrow image, and hover says whether
// the hover background is expected.
void ClientTreeDelegateTest::topLevelRow_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("allIsCurrent");
    QTest::addColumn<QString>("mouse");  // "away", "all", "group", "beyond"
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<bool>("hover");

    QTest::newRow("selected, expanded, current, mouse away")
        << true << true << true << "away" << kArrowExpHot << false;
    QTest::newRow("collapsed, not current, mouse away")
        << false << false << false << "away" << kArrowCol << false;
    QTest::newRow("expanded, not current, mouse away")
        << false << true << false << "away" << kArrowExp << false;
    QTest::newRow("collapsed, current")
        << false << false << true << "away" << kArrowColHot << false;
    QTest::newRow("mouse over it, another row current")
        << false << true << false << "all" << kArrowExpHot << true;
    QTest::newRow("mouse over it, current")
        << false << true << true << "all" << kArrowExpHot << false;
    QTest::newRow("mouse over a group row")
        << false << true << false << "group" << kArrowExp << false;
    QTest::newRow("mouse beyond the view's right edge")
        << false << true << false << "beyond" << kArrowExp << false;
}

void ClientTreeDelegateTest::topLevelRow() {
    QFETCH(bool, selected);
    QFETCH(bool, expanded);
    QFETCH(bool, allIsCurrent);
    QFETCH(QString, mouse);
    QFETCH(QString, arrow);
    QFETCH(bool, hover);

    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
    const QModelIndex all = scene.allIndex();
    // Making a group current expands its parent, so the expansion comes last.
    scene.view.setCurrentIndex(allIsCurrent ? all : scene.groupIndex(0));
    scene.view.setExpanded(all, expanded);
    if (mouse == "all") {
        scene.mouseAt(scene.pointOn(all));
    } else if (mouse == "group") {
        scene.mouseAt(scene.pointOn(scene.groupIndex(1)));
    } else if (mouse == "beyond") {
        // The point is beyond the view's width yet still on the top row. Its expected arrow is the
        // plain one, so such a position must not count as hovering.
        scene.mouseAt(QPoint(scene.view.width() + 40, scene.pointOn(all).y()));
        QCOMPARE(scene.view.indexAt(QPoint(scene.view.width() + 40, scene.pointOn(all).y())), all);
    } else {
        scene.mouseAway();
    }

    QRect rect;
    const QImage image = scene.render(all, selected, &rect);
    // The selected background takes precedence over hover.
    const QColor background =
        selected ? kSelectedBackground : (hover ? kHoverBackground : kRowBackground);
    const int hintWidth = scene.delegate->sizeHint(scene.option(all, rect, selected), all).width();
    const QImage expected =
        composeRow(rect, background, arrow, selected ? kAllHotIcon : kAllIcon, kAllText, boldFont(),
                   selected ? kSelectedText : kText, QPoint(41, 7), hintWidth);
    QCOMPARE(pixels::part(image, rect), expected);
}

// With canExpand false, even the current top row draws no arrow, only its icon and text.
void ClientTreeDelegateTest::noArrowWithoutCanExpand() {
    Scene scene(false);
    QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
    const QModelIndex all = scene.allIndex();
    scene.view.setCurrentIndex(all);
    scene.mouseAway();
    QRect rect;
    const QImage image = scene.render(all, false, &rect);
    const int hintWidth = scene.delegate->sizeHint(scene.option(all, rect, false), all).width();
    QCOMPARE(pixels::part(image, rect),
             composeRow(rect, kRowBackground, QString(), kAllIcon, kAllText, boldFont(), kText,
                        QPoint(41, 7), hintWidth));
}

// A group row shows the hover background only when it is under the mouse and is not the current
// row.
void ClientTreeDelegateTest::groupRow_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("mouseOver");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("hover");

    QTest::newRow("plain") << false << false << false << false;
    QTest::newRow("selected") << true << false << true << false;
    QTest::newRow("hovered") << false << true << false << true;
    QTest::newRow("hovered but current") << false << true << true << false;
}

void ClientTreeDelegateTest::groupRow() {
    QFETCH(bool, selected);
    QFETCH(bool, mouseOver);
    QFETCH(bool, current);
    QFETCH(bool, hover);

    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
    // Expanding makes the group rows visible, so pointOn gives points on them.
    scene.view.expandAll();
    const QModelIndex group = scene.groupIndex(1);
    scene.view.setCurrentIndex(current ? group : scene.allIndex());
    if (mouseOver) {
        scene.mouseAt(scene.pointOn(group));
    } else {
        scene.mouseAway();
    }
    QRect rect;
    const QImage image = scene.render(group, selected, &rect);
    const QColor background =
        selected ? kSelectedBackground : (hover ? kHoverBackground : kRowBackground);
    const int hintWidth =
        scene.delegate->sizeHint(scene.option(group, rect, selected), group).width();
    QCOMPARE(pixels::part(image, rect),
             composeRow(rect, background, QString(), QString(), QStringLiteral("VIP[0/4]"),
                        viewFont(), selected ? kSelectedText : kText, QPoint(33, 5), hintWidth));
}

// The top row's icon path names no existing image, and the row has no children. Every ink pixel
// must therefore come from the text, at x 41 or further right.
void ClientTreeDelegateTest::missingIconDrawsNothing() {
    ClientTreeViewModel model;
    ClientTreeItem* top =
        grouptree::makeItem(kAllText, {}, model.rootItem(), QStringLiteral(":/images/none.png"));
    model.rootItem()->children().append(top);
    QTreeView view;
    view.setModel(&model);
    ClientTreeDelegate delegate(&view);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    option.widget = &view;
    option.font = view.font();
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    // Only the text is drawn, from x + 41.
    QVERIFY(pixels::ink(image, Qt::white).left() >= 41);
}

// The delegate in its view: the rows' heights and what a grab shows.
void ClientTreeDelegateTest::paintedInTheView() {
    // Inside the view, the top row is 30 high, so the first group row starts at y 30. The current
    // top row shows its hot arrow and icon in the selected blue, and the group text is painted in
    // kText.
    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.view));
    scene.view.expandAll();
    scene.view.setCurrentIndex(scene.allIndex());
    scene.mouseAway();
    QCOMPARE(scene.view.visualRect(scene.allIndex()).height(), 30);
    const QRect groupRect = scene.view.visualRect(scene.groupIndex(0));
    QCOMPARE(groupRect.top(), 30);

    const QImage grab = scene.view.viewport()->grab().toImage();
    // The hot arrow's solid blue, and the icon's hot frame in the same blue.
    QVERIFY(pixels::count(grab, kSelectedText, QRect(3, 8, 15, 15)) > 10);
    QVERIFY(pixels::count(grab, kSelectedText, QRect(21, 7, 16, 16)) > 10);
    QVERIFY(pixels::count(grab, kText, groupRect) > 0);
}

QTEST_MAIN(ClientTreeDelegateTest)
#include "ClientTreeDelegateTest.moc"
