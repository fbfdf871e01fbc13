#include "Pixels.h"

#include "views/BrTableDelegate.h"
#include "views/CellMarkup.h"
#include "views/MultiLineDelegate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kSelectedFill(35, 110, 188);
const QColor kProgressFill(60, 160, 238);
const QColor kDetailText(26, 52, 93);

QFont testFont(int pixelSize = 18) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

// The option a table view hands to its delegate.
QStyleOptionViewItem cellOption(const QRect& rect, bool selected = false) {
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_HasFocus;
    if (selected) {
        option.state |= QStyle::State_Selected;
    }
    option.font = testFont();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette = QApplication::palette();
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return option;
}

// A cell's display text and whether a model wrote it as markup. A text
// written here is markup, as the models write it; plain() gives one that is
// not, as a text from outside.
struct CellText {
    QString text;
    bool marked = true;

    CellText() = default;
    CellText(const QString& t) : text(t) {}
    CellText(const char* t) : text(QString::fromUtf8(t)) {}
    CellText(const QString& t, bool m) : text(t), marked(m) {}
};

CellText plain(const QString& text) {
    return CellText(text, false);
}

// One model cell in column `column` with `text` and an optional alignment.
struct Cell {
    QStandardItemModel model{1, 2};
    QModelIndex index;

    explicit Cell(const CellText& text, int alignment = -1, int column = 0) {
        auto* item = new QStandardItem(text.text);
        if (alignment >= 0) {
            item->setData(alignment, Qt::TextAlignmentRole);
        }
        if (text.marked) {
            item->setData(true, cellmarkup::MarkupRole);
        }
        model.setItem(0, column, item);
        index = model.index(0, column);
    }
};

// Paints the cell into a white image of `imageSize` with a black pen, as a
// view's painter would start; `penAfter` receives the painter's pen after.
QImage render(const QAbstractItemDelegate& delegate, const CellText& text,
              const QStyleOptionViewItem& option, QSize imageSize = QSize(),
              int alignment = Qt::AlignLeft | Qt::AlignVCenter, int column = 0,
              QPen* penAfter = nullptr) {
    Cell cell(text, alignment, column);
    if (!imageSize.isValid()) {
        imageSize = option.rect.size() + QSize(option.rect.x(), option.rect.y());
    }
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setFont(option.font);
    painter.setPen(kBlack);
    delegate.paint(&painter, option, cell.index);
    if (penAfter) {
        *penAfter = painter.pen();
    }
    painter.end();
    return image;
}

// The pixels that differ from the white background.
QImage inkMask(const QImage& image) {
    return image.createMaskFromColor(kWhite.rgb(), Qt::MaskOutColor);
}

// Records which drawing step paint() chose.
class RecordingDelegate : public BrTableDelegate {
public:
    mutable QString called;
    mutable QStyle::State state;

protected:
    void record(const char* name, const QStyleOptionViewItem& option) const {
        called = QLatin1String(name);
        state = option.state;
    }
    void drawPlainText(QPainter*, const QStyleOptionViewItem& o,
                       const QModelIndex&) const override {
        record("plain", o);
    }
    void drawIconText(QPainter*, const QStyleOptionViewItem& o, const QModelIndex&) const override {
        record("icon", o);
    }
    void drawRedText(QPainter*, const QStyleOptionViewItem& o, const QModelIndex&) const override {
        record("red", o);
    }
    void drawYellowText(QPainter*, const QStyleOptionViewItem& o,
                        const QModelIndex&) const override {
        record("yellow", o);
    }
    void drawProgressBar(QPainter*, const QStyleOptionViewItem& o,
                         const QModelIndex&) const override {
        record("progress", o);
    }
    void drawCheckBox(QPainter*, const QStyleOptionViewItem& o, const QModelIndex&) const override {
        record("check", o);
    }
};

}  // namespace

Q_DECLARE_METATYPE(CellText)

class BrTableDelegateTest : public QObject {
    Q_OBJECT

private slots:
    void markupChoosesTheDrawing_data();
    void markupChoosesTheDrawing();
    void colours_data();
    void colours();
    void valueAfterTheFirstBar_data();
    void valueAfterTheFirstBar();
    void inset_data();
    void inset();
    void plainTextIsElidedRedIsNot();
    void yellowIsCentred();
    void progressFill_data();
    void progressFill();
    void progressText_data();
    void progressText();
    void progressLabelComesFirst();
    void checkBox();
    void iconText();
    void sizeHint_data();
    void sizeHint();
    void editorEvent_data();
    void editorEvent();
    void multiLine_data();
    void multiLine();
    void multiLineWrapsAndDrawsNoSelection();
};

void BrTableDelegateTest::markupChoosesTheDrawing_data() {
    QTest::addColumn<CellText>("text");
    QTest::addColumn<QString>("drawing");

    QTest::newRow("red") << CellText("%r|v") << "red";
    QTest::newRow("red with bars") << CellText("%r|a|b") << "red";
    QTest::newRow("bare red tag") << CellText("%r|") << "plain";
    // A red value is all after the tag's bar, one that begins with a bar too.
    QTest::newRow("red value that begins with a bar") << CellText("%r||x") << "red";
    QTest::newRow("bare yellow tag then bar") << CellText("%y||") << "yellow";
    QTest::newRow("bare progress tag then bar") << CellText("%p||x") << "plain";
    QTest::newRow("tag without bar") << CellText("%r") << "plain";
    QTest::newRow("upper-case tag") << CellText("%R|x") << "plain";
    QTest::newRow("unknown tag") << CellText("x|y") << "plain";
    QTest::newRow("empty first piece") << CellText("|x") << "plain";
    QTest::newRow("empty text") << CellText("") << "plain";
    QTest::newRow("tag with space") << CellText("%r |x") << "plain";
    QTest::newRow("yellow") << CellText("%y|v") << "yellow";
    QTest::newRow("icon") << CellText("%i|:/x.png") << "icon";
    QTest::newRow("progress") << CellText("%p|45") << "progress";
    QTest::newRow("progress with label") << CellText("%p|50|CPU") << "progress";
    QTest::newRow("bare progress tag") << CellText("%p|") << "plain";
    QTest::newRow("check") << CellText("%c|0") << "check";
    // A text that no model marked is plain whatever it holds.
    for (const char* text : {"%r|v", "%y|v", "%i|:/x.png", "%p|45", "%p|50|CPU", "%c|0"}) {
        QTest::addRow("unmarked %s", text) << plain(text) << "plain";
    }
}

void BrTableDelegateTest::markupChoosesTheDrawing() {
    QFETCH(CellText, text);
    QFETCH(QString, drawing);

    RecordingDelegate delegate;
    render(delegate, text, cellOption(QRect(0, 0, 80, 30)));
    QCOMPARE(delegate.called, drawing);
    QVERIFY(!(delegate.state & QStyle::State_HasFocus));
    QVERIFY(delegate.state & QStyle::State_Enabled);
}

void BrTableDelegateTest::colours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("background");

    QTest::newRow("red") << "%r|HIH" << false << kRed << kWhite;
    QTest::newRow("red on the selected fill") << "%r|HIH" << true << kRed << kSelectedFill;
    QTest::newRow("plain takes the pen") << "HIH" << false << kBlack << kWhite;
    QTest::newRow("plain selected is white") << "HIH" << true << kWhite << kSelectedFill;
    QTest::newRow("bare red tag drawn plainly") << "%r|" << false << kBlack << kWhite;
    QTest::newRow("upper-case tag drawn plainly") << "%R|x" << false << kBlack << kWhite;
    QTest::newRow("yellow") << "%y|HIH" << false << kYellow << kWhite;
    QTest::newRow("yellow selected") << "%y|HIH" << true << kYellow << kSelectedFill;
}

void BrTableDelegateTest::colours() {
    QFETCH(QString, text);
    QFETCH(bool, selected);
    QFETCH(QColor, ink);
    QFETCH(QColor, background);

    BrTableDelegate delegate;
    const QRect rect(0, 0, 100, 30);
    const QImage image = render(delegate, text, cellOption(rect, selected));
    QCOMPARE(image.pixelColor(0, 0), background);
    QCOMPARE(image.pixelColor(99, 29), background);
    QVERIFY2(pixels::count(image, ink) >= 10, qPrintable(text));
    for (const QColor& other : {kRed, kYellow, kBlack, kWhite}) {
        if (other != ink && other != background) {
            QCOMPARE(pixels::count(image, other), 0);
        }
    }
}

void BrTableDelegateTest::valueAfterTheFirstBar_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("alignment");

    QTest::newRow("%r|a|b is a|b") << "%r|a|b"
                                   << "a|b" << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("%r|HIH right") << "%r|HIH"
                                  << "HIH" << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("%r|-- centred") << "%r|--"
                                   << "--" << int(Qt::AlignCenter);
}

void BrTableDelegateTest::valueAfterTheFirstBar() {
    QFETCH(QString, markup);
    QFETCH(QString, plain);
    QFETCH(int, alignment);

    BrTableDelegate delegate;
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 100, 30));
    const QImage red = render(delegate, markup, option, QSize(), alignment);
    const QImage black = render(delegate, plain, option, QSize(), alignment);
    // Same shape: every pixel the plain text inks, the red text inks.
    QCOMPARE(inkMask(red), inkMask(black));
    QVERIFY(pixels::count(red, kRed) > 0);
}

void BrTableDelegateTest::inset_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("leftShift");
    QTest::addColumn<int>("rightShift");

    const int leftV = Qt::AlignLeft | Qt::AlignVCenter;
    const int rightV = Qt::AlignRight | Qt::AlignVCenter;
    for (const QString& text : {QStringLiteral("I"), QStringLiteral("%r|I")}) {
        const QByteArray kind = text.startsWith('%') ? "red" : "plain";
        QTest::addRow("%s left+vcenter", kind.constData()) << text << leftV << 3 << 3;
        QTest::addRow("%s right+vcenter", kind.constData()) << text << rightV << -3 << -3;
        QTest::addRow("%s left alone", kind.constData()) << text << int(Qt::AlignLeft) << 0 << 0;
        QTest::addRow("%s right alone", kind.constData()) << text << int(Qt::AlignRight) << 0 << 0;
        QTest::addRow("%s left+bottom", kind.constData())
            << text << int(Qt::AlignLeft | Qt::AlignBottom) << 0 << 0;
        QTest::addRow("%s centre", kind.constData()) << text << int(Qt::AlignCenter) << 0 << 0;
    }
    QTest::newRow("no alignment role") << "I" << -1 << 0 << 0;
}

// The ink of the cell's text lies where a painter puts it in the cell's
// rectangle with the same alignment, moved by the inset.
void BrTableDelegateTest::inset() {
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, leftShift);
    QFETCH(int, rightShift);

    BrTableDelegate delegate;
    const QRect rect(10, 0, 80, 30);
    const QImage image = render(delegate, text, cellOption(rect), QSize(100, 30), alignment);

    QImage reference(image.size(), QImage::Format_RGB32);
    reference.fill(kWhite);
    QPainter painter(&reference);
    painter.setFont(testFont());
    painter.drawText(rect, alignment < 0 ? 0 : alignment, QStringLiteral("I"));
    painter.end();

    const QRect drawn = pixels::ink(image, kWhite);
    const QRect expected = pixels::ink(reference, kWhite);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(drawn.left(), expected.left() + leftShift);
    QCOMPARE(drawn.right(), expected.right() + rightShift);
    QCOMPARE(drawn.top(), expected.top());
}

void BrTableDelegateTest::plainTextIsElidedRedIsNot() {
    BrTableDelegate delegate;
    const QString value = QStringLiteral("a rather long hardware value");
    const QRect rect(0, 0, 60, 30);
    const QStyleOptionViewItem option = cellOption(rect);
    const int align = Qt::AlignLeft | Qt::AlignVCenter;
    auto drawn = [&](const QString& text) {
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(kWhite);
        QPainter painter(&image);
        painter.setFont(option.font);
        painter.drawText(rect.adjusted(3, 0, 0, 0), align, text);
        painter.end();
        return inkMask(image);
    };
    const QImage elided = drawn(option.fontMetrics.elidedText(value, Qt::ElideRight, 57));
    const QImage whole = drawn(value);
    QVERIFY(elided != whole);
    QCOMPARE(inkMask(render(delegate, value, option, QSize(), align)), elided);
    QCOMPARE(inkMask(render(delegate, "%r|" + value, option, QSize(), align)), whole);
}

void BrTableDelegateTest::yellowIsCentred() {
    BrTableDelegate delegate;
    // The cell's own alignment does not matter to yellow text.
    const QImage image = render(delegate, "%y|HH", cellOption(QRect(0, 0, 120, 40)), QSize(),
                                Qt::AlignLeft | Qt::AlignTop);
    const QRect box = pixels::ink(image, kWhite);
    QVERIFY(qAbs(box.left() - (119 - box.right())) <= 2);
    QVERIFY(qAbs(box.top() - (39 - box.bottom())) <= 3);
}

void BrTableDelegateTest::progressFill_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("filled");

    // The bar is 120 pixels wide.
    QTest::newRow("45.5 fills int(120 / 100 * 45.5)") << "%p|45.5" << 54;
    QTest::newRow("45") << "%p|45" << 54;
    QTest::newRow("1") << "%p|1" << 1;
    QTest::newRow("0.5 fills nothing") << "%p|0.5" << 0;
    QTest::newRow("100 is full") << "%p|100" << 120;
    QTest::newRow("150 is full") << "%p|150" << 120;
    QTest::newRow("0") << "%p|0" << 0;
    QTest::newRow("no number") << "%p|abc" << 0;
    QTest::newRow("negative") << "%p|-20" << 0;
    QTest::newRow("very negative") << "%p|-1e30" << 0;
    QTest::newRow("minus infinity") << "%p|-inf" << 0;
    QTest::newRow("nan") << "%p|nan" << 0;
    QTest::newRow("inf is full") << "%p|inf" << 120;
}

void BrTableDelegateTest::progressFill() {
    QFETCH(QString, text);
    QFETCH(int, filled);

    BrTableDelegate delegate;
    const QRect cell(0, 0, 124, 40);
    const QRect bar = cell.adjusted(2, 2, -2, -2);
    const QImage image = render(delegate, text, cellOption(cell));
    // A row near the bar's top, above the centred percent text.
    const QRect row(0, bar.top() + 3, cell.width(), 1);
    QCOMPARE(pixels::count(image, kProgressFill, row), filled);
    if (filled > 0) {
        QCOMPARE(image.pixelColor(bar.left(), row.top()), kProgressFill);
        QCOMPARE(image.pixelColor(bar.left() + filled - 1, row.top()), kProgressFill);
        QCOMPARE(pixels::count(image, kProgressFill, QRect(0, 0, bar.left(), cell.height())), 0);
    }
}

void BrTableDelegateTest::progressText_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("150 shows 100%") << "%p|150"
                                    << "%p|100" << true;
    QTest::newRow("45.5 shows 45.50%") << "%p|45.5"
                                       << "%p|45.50" << true;
    QTest::newRow("abc shows 0.00%") << "%p|abc"
                                     << "%p|0.00" << true;
    QTest::newRow("45% differs from 45.00%") << "%p|45"
                                             << "%p|45.0" << false;
    QTest::newRow("0% differs from 0.00%") << "%p|0"
                                           << "%p|abc" << false;
    QTest::newRow("negative value shows") << "%p|-5"
                                          << "%p|0" << false;
}

void BrTableDelegateTest::progressText() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);

    BrTableDelegate delegate;
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 124, 40));
    QCOMPARE(render(delegate, a, option) == render(delegate, b, option), same);
}

void BrTableDelegateTest::progressLabelComesFirst() {
    BrTableDelegate delegate;
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 200, 40));
    const QImage image = render(delegate, "%p|50|CPU", option);
    const int labelWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("CPU"));
    const int barLeft = labelWidth + 7;
    const int barWidth = (200 - 2) - barLeft;  // right edge at cell.right - 2
    const int rowY = 5;
    QCOMPARE(image.pixelColor(barLeft, rowY), kProgressFill);
    QCOMPARE(pixels::count(image, kProgressFill, QRect(0, rowY, 200, 1)),
             int(float(barWidth) / 100.0f * 50.0f));
    const QRect label = pixels::ink(image, kWhite, QRect(0, 0, barLeft, 40));
    QVERIFY(!label.isEmpty());
    QVERIFY(label.left() >= 2 && label.left() <= 4);
    // A progress text with an empty label keeps its three pieces.
    const QImage emptyLabel = render(delegate, "%p|50|", option);
    QCOMPARE(emptyLabel.pixelColor(7, rowY), kProgressFill);
}

void BrTableDelegateTest::checkBox() {
    BrTableDelegate delegate;
    const QRect cell(0, 0, 80, 30);
    const QStyleOptionViewItem option = cellOption(cell);
    const QImage on = render(delegate, "%c|1", option);
    const QImage off = render(delegate, "%c|0", option);
    QCOMPARE(render(delegate, "%c|true", option), off);
    QCOMPARE(render(delegate, "%c|x", option), off);
    QVERIFY(on != off);

    // The box starts 6 pixels left of the middle; nothing is drawn before.
    const int boxLeft = 80 / 2 - 6;
    QCOMPARE(pixels::ink(on, kWhite, QRect(0, 0, boxLeft, 30)), QRect());
    const QRect box = pixels::ink(off, kWhite);
    QCOMPARE(box.left(), boxLeft);
    // The tick adds dark ink inside the box.
    auto darkPixels = [&](const QImage& image) {
        return pixels::countWhere(image, box, [](QRgb p) { return qGray(p) < 128; });
    };
    QVERIFY(darkPixels(on) > darkPixels(off) + 5);
}

void BrTableDelegateTest::iconText() {
    BrTableDelegate delegate;
    const QString path = QStringLiteral(":/images/hardware.png");
    const QPixmap pixmap(path);
    QCOMPARE(pixmap.size(), QSize(16, 16));
    const QStyleOptionViewItem option = cellOption(QRect(0, 0, 150, 30));

    const QImage withText = render(delegate, "%i|" + path + "|Hub", option);
    const QRect at(4, (30 - 16) / 2, 16, 16);
    QCOMPARE(pixels::part(withText, at), pixels::over(pixmap, kWhite));
    const QRect text = pixels::ink(withText, kWhite, QRect(at.right() + 1, 0, 150, 30));
    // The text starts at the cell's left + the image's width + 8.
    QVERIFY(text.left() >= 16 + 8);
    QVERIFY(text.left() <= 16 + 8 + 2);

    const QImage imageOnly = render(delegate, "%i|" + path, option);
    QCOMPARE(pixels::ink(imageOnly, kWhite, QRect(at.right() + 1, 0, 150, 30)), QRect());
    QCOMPARE(render(delegate, "%i|" + path + "|", option), imageOnly);
    // A missing image draws nothing, and the text moves up to it.
    const QImage missing = render(delegate, "%i|:/images/none.png|Hub", option);
    QVERIFY(pixels::ink(missing, kWhite).left() < 4 + 16);
}

void BrTableDelegateTest::sizeHint_data() {
    QTest::addColumn<CellText>("text");
    QTest::addColumn<QString>("measured");  // null: the base hint's width

    // Markup is measured by the text it shows, any other text by the base.
    QTest::newRow("red value whole") << CellText("%r|a|bcd") << "a|bcd";
    QTest::newRow("yellow") << CellText("%y|ab") << "ab";
    QTest::newRow("image text") << CellText("%i|x.png|abc") << "abc";
    QTest::newRow("progress label") << CellText("%p|50|CPU") << "CPU";
    QTest::newRow("no tag") << CellText("x|y") << QString();
    QTest::newRow("bare red tag") << CellText("%r|") << QString();
    QTest::newRow("unmarked bars") << plain("x|y") << QString();
    QTest::newRow("unmarked red tag") << plain("%r|a|bcd") << QString();
    QTest::newRow("no bar") << plain("plain text") << QString();
}

void BrTableDelegateTest::sizeHint() {
    QFETCH(CellText, text);
    QFETCH(QString, measured);

    QWidget view;
    view.setFont(testFont(30));
    QStyleOptionViewItem option = cellOption(QRect(0, 0, 50, 20));
    option.font = testFont(10);
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = &view;
    Cell cell(text);

    BrTableDelegate delegate;
    const QSize base = delegate.QStyledItemDelegate::sizeHint(option, cell.index);
    const QSize hint = delegate.sizeHint(option, cell.index);
    QCOMPARE(hint.height(), base.height());
    if (measured.isNull()) {
        QCOMPARE(hint.width(), base.width());
        QVERIFY(base.width() >= QFontMetrics(option.font).horizontalAdvance(text.text));
    } else {
        QCOMPARE(hint.width(), QFontMetrics(view.font()).horizontalAdvance(measured) + 25);
    }
}

void BrTableDelegateTest::editorEvent_data() {
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    const QPoint inside(20, 10);
    const int press = QEvent::MouseButtonPress;
    const QVariant unchecked = int(Qt::Unchecked);
    const QVariant checked = int(Qt::Checked);
    QTest::newRow("press on unchecked")
        << true << press << int(Qt::LeftButton) << inside << unchecked << QVariant(true);
    QTest::newRow("press on checked")
        << true << press << int(Qt::LeftButton) << inside << checked << QVariant(false);
    QTest::newRow("press on no state")
        << true << press << int(Qt::LeftButton) << inside << QVariant() << QVariant(true);
    QTest::newRow("right button") << true << press << int(Qt::RightButton) << inside << unchecked
                                  << QVariant(true);
    QTest::newRow("press outside")
        << true << press << int(Qt::LeftButton) << QPoint(70, 10) << unchecked << unchecked;
    QTest::newRow("release") << true << int(QEvent::MouseButtonRelease) << int(Qt::LeftButton)
                             << inside << unchecked << unchecked;
    QTest::newRow("not checkable")
        << false << press << int(Qt::LeftButton) << inside << unchecked << unchecked;
}

void BrTableDelegateTest::editorEvent() {
    QFETCH(bool, checkable);
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(QPoint, pos);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);

    Cell cell(QStringLiteral("%c|0"));
    if (before.isValid()) {
        cell.model.setData(cell.index, before, Qt::CheckStateRole);
    }
    BrTableDelegate delegate;
    QVERIFY(delegate.isCheckable());
    delegate.setCheckable(checkable);
    QCOMPARE(delegate.isCheckable(), checkable);

    QMouseEvent event(QEvent::Type(type), pos, Qt::MouseButton(button), Qt::MouseButton(button),
                      Qt::NoModifier);
    delegate.editorEvent(&event, &cell.model, cellOption(QRect(0, 0, 50, 20)), cell.index);
    const QVariant now = cell.model.data(cell.index, Qt::CheckStateRole);
    QCOMPARE(now, after);
    if (after.type() == QVariant::Bool) {
        QCOMPARE(now.type(), QVariant::Bool);
    }
}

void BrTableDelegateTest::multiLine_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<bool>("centred");

    QTest::newRow("column 0") << 0 << "CPU" << kDetailText << true;
    QTest::newRow("column 0 red") << 0 << "%r|CPU" << kRed << true;
    QTest::newRow("column 1") << 1 << "Intel" << kDetailText << false;
    QTest::newRow("column 1 red") << 1 << "%r|Intel" << kRed << false;
    QTest::newRow("other tags are text") << 1 << "%y|Intel" << kDetailText << false;
}

void BrTableDelegateTest::multiLine() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QColor, ink);
    QFETCH(bool, centred);

    MultiLineDelegate delegate;
    const QRect rect(0, 0, 160, 60);
    QPen penAfter;
    const QImage image = render(delegate, text, cellOption(rect), QSize(), -1, column, &penAfter);
    QCOMPARE(penAfter, QPen(kBlack));
    QVERIFY(pixels::count(image, ink) >= 5);
    const QColor other = ink == kRed ? kDetailText : kRed;
    QCOMPARE(pixels::count(image, other), 0);
    const QRect box = pixels::ink(image, kWhite);
    QVERIFY(qAbs(box.top() - (59 - box.bottom())) <= 3);
    if (centred) {
        QVERIFY(qAbs(box.left() - (159 - box.right())) <= 2);
    } else {
        QVERIFY(box.left() <= 2);
    }
    // The marker is not drawn.
    const QString shown = text.startsWith(QLatin1String("%r|")) ? text.mid(3) : text;
    QVERIFY(box.width() <= QFontMetrics(testFont()).horizontalAdvance(shown) + 2);
}

void BrTableDelegateTest::multiLineWrapsAndDrawsNoSelection() {
    MultiLineDelegate delegate;
    const QRect rect(0, 0, 90, 80);
    const QImage image =
        render(delegate, "%r|word word word word", cellOption(rect, true), QSize(200, 80), -1, 1);
    QCOMPARE(image.pixelColor(0, 0), kWhite);
    QCOMPARE(pixels::count(image, kSelectedFill), 0);
    const QRect box = pixels::ink(image, kWhite);
    QVERIFY(box.right() < 90);
    QVERIFY(box.height() > 2 * QFontMetrics(testFont()).height());
}

QTEST_MAIN(BrTableDelegateTest)
#include "BrTableDelegateTest.moc"
