// Texts from the clients and the service that look like cell markup or HTML
// are drawn as the texts they are, whole, in every text column of the
// hardware table and in the detail dialog's cells and tool tips; only the
// console's own mark of a changed value draws red. No text is opened as a
// path.
#include "Pixels.h"
#include "TempDir.h"

#include "views/BrAbstractTableView.h"
#include "views/BrTableDelegate.h"
#include "views/BrTableView.h"
#include "views/CellMarkup.h"
#include "views/HardwareColumns.h"
#include "views/HardwareInfoDlg.h"
#include "views/HardwareModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kProgressFill(60, 160, 238);
const QColor kImage(0, 200, 0);  // the colour of the test's image file
const Qt::Alignment kLeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;
const int kWrapped = Qt::TextWordWrap | Qt::AlignVCenter;

// A 16 x 16 image file of kImage, for texts that name it.
class ImageFile {
public:
    ImageFile() {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(kImage);
        image.save(path());
    }
    QString path() const { return QString::fromStdString(dir_.file("green.png")); }

private:
    testsupport::TempDir dir_;
};

// The texts a client may report: the delegate's tags (an image file and a
// resource among them), values that would be cut at a bar, and HTML.
QStringList outsideTexts(const QString& imagePath) {
    return {QStringLiteral("%r|Intel Core i5-12400F"),
            QStringLiteral("%r|"),
            QStringLiteral("%p|50"),
            QStringLiteral("%p|50|CPU"),
            QStringLiteral("%i|") + imagePath + QStringLiteral("|x"),
            QStringLiteral("%i|:/images/hardware.png"),
            QStringLiteral("%c|1"),
            QStringLiteral("%y|x"),
            QStringLiteral("|x"),
            QStringLiteral("a|b"),
            QStringLiteral("<b>x</b>"),
            QStringLiteral("<img src=\"") + imagePath + QStringLiteral("\">")};
}

// The table's columns that show a text of the record as it came.
struct TextColumn {
    HardwareColumn column;
    std::wstring HardwareInfo::*field;
    std::wstring HardwareInfo::*newField;  // null: no new value
    const char* suffix;                    // what the column adds to the text
};

const TextColumn kTextColumns[] = {
    {NameColumn, &HardwareInfo::name, nullptr, ""},
    {GroupColumn, &HardwareInfo::groupName, nullptr, ""},
    {MainboardColumn, &HardwareInfo::mainboard, &HardwareInfo::newMainboard, ""},
    {CpuColumn, &HardwareInfo::cpu, &HardwareInfo::newCpu, ""},
    {DisplayColumn, &HardwareInfo::display, &HardwareInfo::newDisplay, ""},
    {MemoryColumn, &HardwareInfo::memory, &HardwareInfo::newMemory, ""},
    {ResolutionColumn, &HardwareInfo::resolution, nullptr, ""},
    {RefreshRateColumn, &HardwareInfo::refreshRate, nullptr, "Hz"},
};

QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    return font;
}

QStyleOptionViewItem cellOption(const QRect& rect) {
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.font = testFont();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette = QApplication::palette();
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = kLeftVCenter;
    return option;
}

// What `delegate` paints for `index` into a white image of the cell's size,
// the painter starting with a black pen as a view's does.
QImage painted(const QAbstractItemDelegate& delegate, const QModelIndex& index, const QRect& rect) {
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setFont(testFont());
    painter.setPen(Qt::black);
    delegate.paint(&painter, cellOption(rect), index);
    painter.end();
    return image;
}

// `text` drawn in black by a painter with `flags` in `rect` of an image of
// `size`.
QImage drawn(const QString& text, const QRect& rect, int flags, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setFont(testFont());
    painter.setPen(Qt::black);
    painter.drawText(rect, flags, text);
    painter.end();
    return image;
}

QImage inkMask(const QImage& image) {
    return image.createMaskFromColor(kWhite.rgb(), Qt::MaskOutColor);
}

// Pixels that are not white and not of the hue that `ofHue` accepts.
template <typename OfHue>
int otherInk(const QImage& image, OfHue ofHue) {
    return pixels::countWhere(image, QRect(),
                              [&](QRgb p) { return (p & 0xffffff) != 0xffffff && !ofHue(p); });
}

bool reddish(QRgb p) {
    return qRed(p) >= 180 && qGreen(p) <= 90 && qBlue(p) <= 90;
}

bool grey(QRgb p) {
    return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
}

bool red(QRgb p) {
    return qRed(p) == 255 && qGreen(p) == qBlue(p);
}

// The detail dialog's text colour (26, 52, 93) over white: no red above blue.
bool detailText(QRgb p) {
    return qBlue(p) >= qRed(p);
}

// What a tool tip label shows for `tip`: Qt takes it for rich text when
// Qt::mightBeRichText says so, as QToolTip does.
QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A record whose one column shows `text`: as its recorded value, or as a new
// value beside the recorded "old".
HardwareInfo recordShowing(const TextColumn& column, const QString& text, bool changed) {
    HardwareInfo info;
    if (changed) {
        info.*column.field = L"old";
        info.*column.newField = text.toStdWString();
    } else {
        info.*column.field = text.toStdWString();
    }
    return info;
}

// Counts the opens of a FIFO for reading while it lives: a helper thread
// opens its write end, which waits for a reader, again and again.
class FifoReaders {
public:
    explicit FifoReaders(const std::string& path) : path_(path) {
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
                const bool stopping = stop_.load();
                if (fd >= 0) {
                    ::close(fd);  // the reader sees the end of the file
                }
                if (stopping || fd < 0) {
                    return;
                }
                ++opens_;
            }
        });
    }
    ~FifoReaders() { stop(); }

    // Ends the helper and returns how many readers it met.
    int stop() {
        if (thread_.joinable()) {
            stop_ = true;
            // A reader of the test's own lets the helper's open return; it
            // stays open until the helper has ended.
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            thread_.join();
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return opens_.load();
    }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread thread_;
};

QRect cellRect(const QTableView& view, const QModelIndex& index) {
    return view.visualRect(index).translated(view.viewport()->pos());
}

}  // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void tableCells_data();
    void tableCells();
    void dialogCells_data();
    void dialogCells();
    void noTextIsOpenedAsAPath();
    void tablePicture();
    void dialogPicture();

private:
    ImageFile m_image;
};

void OutsideTextTest::tableCells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("changed");

    for (const QString& text : outsideTexts(m_image.path())) {
        for (int c = 0; c < int(std::size(kTextColumns)); ++c) {
            const TextColumn& column = kTextColumns[c];
            const QByteArray name = text.toUtf8();
            QTest::addRow("%s in column %d", name.constData(), int(column.column))
                << text << c << false;
            if (column.newField) {
                QTest::addRow("%s new in column %d", name.constData(), int(column.column))
                    << text << c << true;
            }
        }
    }
}

// The cell shows the text whole, where the view puts a plain text: plain
// black when it is a recorded value, red when it is a new one.
void OutsideTextTest::tableCells() {
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(bool, changed);
    const TextColumn& where = kTextColumns[column];

    HardwareModel model;
    model.setItems({std::make_shared<HardwareInfo>(recordShowing(where, text, changed))});
    model.refilter();
    const QModelIndex index = model.index(0, where.column);
    BrTableDelegate delegate;
    const QRect rect(0, 0, 900, 30);
    const QImage image = painted(delegate, index, rect);

    const QString shown = text + QLatin1String(where.suffix);
    const QImage expected = drawn(shown, rect.adjusted(3, 0, 0, 0), kLeftVCenter, rect.size());
    QCOMPARE(inkMask(image), inkMask(expected));
    if (changed) {
        QCOMPARE(otherInk(image, red), 0);
        QVERIFY(pixels::count(image, QColor(255, 0, 0)) > 0);
    } else {
        QCOMPARE(otherInk(image, grey), 0);
    }
    // Measured by what it shows.
    QStyleOptionViewItem option = cellOption(rect);
    const int width = delegate.sizeHint(option, index).width();
    QVERIFY2(width >= option.fontMetrics.horizontalAdvance(shown),
             qPrintable(QString::number(width)));
}

void OutsideTextTest::dialogCells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("changed");

    for (const QString& text : outsideTexts(m_image.path())) {
        for (int kind = 0; kind < 4; ++kind) {
            const QByteArray name = text.toUtf8();
            QTest::addRow("%s in row %d", name.constData(), kind) << text << kind << false;
            QTest::addRow("%s new in row %d", name.constData(), kind) << text << kind << true;
        }
    }
}

// Unchanged: both columns show the text plainly. Changed to the text + "2":
// the previous value shows the text plainly, the current one shows the new
// text whole in red. Each tool tip shows its cell's text as it is.
void OutsideTextTest::dialogCells() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, changed);

    HardwareInfo info;
    const std::pair<std::wstring HardwareInfo::*, std::wstring HardwareInfo::*> kinds[] = {
        {&HardwareInfo::mainboard, &HardwareInfo::newMainboard},
        {&HardwareInfo::cpu, &HardwareInfo::newCpu},
        {&HardwareInfo::memory, &HardwareInfo::newMemory},
        {&HardwareInfo::display, &HardwareInfo::newDisplay},
    };
    const QString current = changed ? text + QLatin1Char('2') : text;
    info.*kinds[kind].first = text.toStdWString();
    if (changed) {
        info.*kinds[kind].second = current.toStdWString();
    }
    HardwareInfoDlg dialog(info, nullptr);
    auto* table = dialog.findChild<BrTableView*>(QStringLiteral("tbView_Hardware"));
    QVERIFY(table);

    const QRect rect(0, 0, 900, 53);
    for (int c = 1; c <= 2; ++c) {
        const QString shown = c == 1 ? text : current;
        const bool inRed = changed && c == 2;
        const QModelIndex index = table->model()->index(kind, c);
        const QImage image = painted(*table->itemDelegateForColumn(c), index, rect);
        QCOMPARE(inkMask(image), inkMask(drawn(shown, rect, kWrapped, rect.size())));
        if (inRed) {
            QCOMPARE(otherInk(image, red), 0);
        } else {
            QCOMPARE(otherInk(image, detailText), 0);
        }
        QCOMPARE(shownToolTip(table->item(kind, c)->toolTip()), shown);
    }
}

// A text that names a FIFO as an image: painting the table and the dialog
// opens nothing for reading (an image reader would wait there for a writer).
void OutsideTextTest::noTextIsOpenedAsAPath() {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const QString text =
        QStringLiteral("%i|") + QString::fromStdString(fifo) + QStringLiteral("|x");

    auto unchanged = std::make_shared<HardwareInfo>();
    unchanged->name = L"PC-01";
    for (const TextColumn& column : kTextColumns) {
        unchanged.get()->*column.field = text.toStdWString();
    }
    auto changed = std::make_shared<HardwareInfo>(*unchanged);
    changed->name = L"PC-02";
    changed->newMainboard = text.toStdWString();
    changed->newCpu =
        (QStringLiteral("<img src=\"") + QString::fromStdString(fifo) + QStringLiteral("\">"))
            .toStdWString();
    HardwareModel model;
    model.setItems({unchanged, changed});
    model.refilter();

    FifoReaders readers(fifo);
    BrAbstractTableView view;
    view.setTableModel(&model);
    view.resize(1200, 200);
    view.resizeColumnsToContents();
    view.grab();
    HardwareInfoDlg dialog(*changed, nullptr);
    dialog.grab();
    HardwareInfoDlg unchangedDialog(*unchanged, nullptr);
    unchangedDialog.grab();
    QCOMPARE(readers.stop(), 0);
}

// The table as the main window shows it: a machine for each text, with the
// text in every text column, and one whose new CPU is "%p|50". Only that CPU
// is red; nothing shows a bar or an image. Saved as outside_texts_table.png.
void OutsideTextTest::tablePicture() {
    const QStringList texts = outsideTexts(m_image.path());
    std::vector<HardwareModel::Record> items;
    for (const QString& text : texts) {
        auto info = std::make_shared<HardwareInfo>();
        for (const TextColumn& column : kTextColumns) {
            info.get()->*column.field = text.toStdWString();
        }
        items.push_back(info);
    }
    auto changed = std::make_shared<HardwareInfo>(*items.front());
    changed->name = L"changed";
    changed->newCpu = L"%p|50";
    items.push_back(changed);
    HardwareModel model;
    model.setItems(items);
    model.refilter();

    BrAbstractTableView view;
    view.setTableModel(&model);
    view.setDefaultRowHeight(30);
    view.setStyleSheet(QStringLiteral(
        "QTableView { background: rgb(255, 255, 255); alternate-background-color: #F2F8FF;"
        " font: 12px; }"));
    for (const TextColumn& column : kTextColumns) {
        view.setColumnWidth(column.column, 150);
    }
    view.resize(1300, 30 * int(items.size()) + 60);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage picture = view.grab().toImage();
    QVERIFY(picture.save(QStringLiteral("outside_texts_table.png")));

    // The changed machine comes first.
    QVERIFY(pixels::countWhere(picture, cellRect(view, model.index(0, CpuColumn)), reddish) > 5);
    for (const TextColumn& column : kTextColumns) {
        if (column.column != CpuColumn) {
            QCOMPARE(
                pixels::countWhere(picture, cellRect(view, model.index(0, column.column)), reddish),
                0);
        }
    }
    const QRect unchanged = cellRect(view, model.index(1, NameColumn)) |
                            cellRect(view, model.index(model.rowCount() - 1, TimeChangedColumn));
    QCOMPARE(pixels::countWhere(picture, unchanged, reddish), 0);
    QCOMPARE(pixels::count(picture, kProgressFill, QRect(), 8), 0);
    QCOMPARE(pixels::count(picture, kImage, QRect(), 8), 0);
}

// The detail dialog of a machine whose recorded values are such texts and
// whose new memory is "%p|50": only that value is red. Saved as
// outside_texts_dialog.png.
void OutsideTextTest::dialogPicture() {
    const QStringList texts = outsideTexts(m_image.path());
    HardwareInfo info;
    info.mainboard = texts[0].toStdWString();
    info.cpu = texts[4].toStdWString();
    info.memory = texts[10].toStdWString();
    info.display = texts[11].toStdWString();
    info.newMemory = L"%p|50";
    HardwareInfoDlg dialog(info, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    QVERIFY(picture.save(QStringLiteral("outside_texts_dialog.png")));

    auto* table = dialog.findChild<BrTableView*>(QStringLiteral("tbView_Hardware"));
    QVERIFY(table);
    const QPoint at = table->mapTo(&dialog, QPoint(0, 0));
    auto cell = [&](int row, int column) {
        return cellRect(*table, table->model()->index(row, column)).translated(at);
    };
    QVERIFY(pixels::countWhere(picture, cell(2, 2), reddish) > 5);
    QCOMPARE(pixels::countWhere(picture, cell(0, 1) | cell(3, 1), reddish), 0);
    for (int row : {0, 1, 3}) {
        QCOMPARE(pixels::countWhere(picture, cell(row, 2), reddish), 0);
    }
    QCOMPARE(pixels::count(picture, kImage, QRect(), 8), 0);
}

QTEST_MAIN(OutsideTextTest)
#include "OutsideTextTest.moc"
