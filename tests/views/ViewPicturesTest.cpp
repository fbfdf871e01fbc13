// Builds the hardware table and the group tree as the main window shows them,
// saves a picture of each into the working folder (hardware_table.png,
// group_tree.png) and checks what the pictures show.
#include "GroupTree.h"
#include "Pixels.h"

#include "views/BrAbstractTableView.h"
#include "views/ClientTreeDelegate.h"
#include "views/HardwareColumns.h"
#include "views/HardwareModel.h"
#include "views/HeaderColumn.h"

#include <QHeaderView>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

const QColor kRed(255, 0, 0);
const QColor kSelectedFill(35, 110, 188);
const QColor kSelectedTreeText(60, 160, 238);
const QColor kTreeText(73, 73, 73);

HardwareModel::Record machine(int n, bool changed) {
    auto info = std::make_shared<HardwareInfo>();
    info->name = QStringLiteral("PC-%1").arg(n, 3, 10, QLatin1Char('0')).toStdWString();
    info->groupName = n % 2 ? L"Hall" : L"VIP";
    info->groupId = n % 2 ? L"1" : L"2";
    info->cpu = L"Intel(R) Core(TM) i5-12400F";
    info->mainboard = L"ASUS PRIME B660M-K D4";
    info->display = L"NVIDIA GeForce RTX 3060";
    info->memory = L"16 GB";
    info->resolution = L"1920x1080";
    info->refreshRate = L"144";
    info->netSpeed = 1000;
    info->cpuTemperature = 40 + n;
    info->cpuTemperatureMax = 85;
    info->gpuTemperature = 50 + n;
    info->gpuTemperatureMax = 90;
    info->modifyTime = 1700000000u + 3600u * n;
    if (changed) {
        info->newCpu = L"Intel(R) Core(TM) i7-12700F";
        info->newMemory = L"32 GB";
        info->changeTime = 1700100000u + 60u * n;
    }
    return info;
}

QRect cellRect(const QTableView& view, const QModelIndex& index) {
    return view.visualRect(index).translated(view.viewport()->pos());
}

}  // namespace

class ViewPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void hardwareTable();
    void groupTree();
};

void ViewPicturesTest::hardwareTable() {
    HardwareModel model;
    std::vector<HardwareModel::Record> items;
    for (int n = 1; n <= 9; ++n) {
        items.push_back(machine(n, n == 3 || n == 7));
    }
    model.setItems(items);
    model.refilter();

    BrAbstractTableView view;
    view.setTableModel(&model);
    view.setDefaultRowHeight(30);
    view.setStyleSheet(QStringLiteral(
        "QTableView { border: 1px solid rgb(173, 173, 173); background: rgb(255, 255, 255);"
        " alternate-background-color: #F2F8FF; font: 12px; }"
        "QHeaderView::section { padding: 1px; background: rgb(245, 245, 245); border: none;"
        " border-right: 1px solid rgb(75, 120, 154); border-bottom: 1px solid gray; }"
        "QHeaderView { font: 12px; }"));
    for (const auto& column : g_hardwareHeaderMap) {
        view.setColumnWidth(column.first, headerWidth(column.second));
    }
    view.resize(1240, 340);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectRow(0);
    view.setCurrentIndex(model.index(0, NameColumn));

    const QImage picture = view.grab().toImage();
    QVERIFY(picture.save(QStringLiteral("hardware_table.png")));

    QCOMPARE(view.horizontalHeader()->height(), 28);
    QCOMPARE(view.rowHeight(0), 30);
    // The two changed machines come first; their new CPU and memory are red,
    // the first one on the selected fill.
    for (int row : {0, 1}) {
        for (int column : {CpuColumn, MemoryColumn}) {
            QVERIFY(pixels::count(picture, kRed, cellRect(view, model.index(row, column))) > 5);
        }
        QCOMPARE(pixels::count(picture, kRed, cellRect(view, model.index(row, MainboardColumn))),
                 0);
    }
    const QRect selectedName = cellRect(view, model.index(0, NameColumn));
    QCOMPARE(picture.pixelColor(selectedName.topLeft() + QPoint(1, 1)), kSelectedFill);
    QVERIFY(pixels::count(picture, Qt::white, selectedName) > 5);
    const QRect unchanged = cellRect(view, model.index(2, NameColumn)) |
                            cellRect(view, model.index(2, TimeChangedColumn));
    QCOMPARE(pixels::count(picture, kRed, unchanged), 0);
    QCOMPARE(pixels::count(picture, kSelectedFill, unchanged), 0);
}

void ViewPicturesTest::groupTree() {
    brRigWatchTypes::registerMetaTypes();
    ClientTreeViewModel model;
    ClientTreeItem* all = grouptree::addAllWorkstations(model);

    QTreeView view;
    view.setFixedWidth(160);
    view.setStyleSheet(QStringLiteral(
        "QTreeView { font: 12px; border: none; border-right: 1px solid rgb(173, 173, 173);"
        " background: rgb(245, 245, 245); }"
        "QTreeView::item { color: rgb(231, 147, 84); border: none; height: 20px; }"
        "QTreeView::item:selected { color: #6fbff7; background: white;"
        " border: 1px solid rgb(223, 223, 223); }"));
    view.setAutoScroll(false);
    view.setIndentation(0);
    view.setHeaderHidden(true);
    view.setExpandsOnDoubleClick(true);
    view.header()->setStretchLastSection(true);
    view.setRootIsDecorated(false);
    view.setModel(&model);
    auto* delegate = new ClientTreeDelegate(&view);
    view.setItemDelegate(delegate);
    view.setCurrentIndex(model.indexOf(all));
    view.expand(model.indexOf(all));

    const QStringList groups = {QStringLiteral("Hall[3/12]"), QStringLiteral("VIP[1/4]"),
                                QStringLiteral("网吧二楼[0/8]"), QStringLiteral("Default[5/20]")};
    for (int i = 0; i < groups.size(); ++i) {
        ClientTreeItem* item =
            grouptree::makeItem(QString(), grouptree::groupData(QString::number(i)), all);
        item->setText(groups[i]);
        model.appendChild(all, item);
    }
    view.resizeColumnToContents(0);
    view.resize(160, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCursor::setPos(QPoint(3000, 3000));
    const QModelIndex current = model.index(1, 0, model.indexOf(all));
    view.setCurrentIndex(current);

    const QImage picture = view.grab().toImage();
    QVERIFY(picture.save(QStringLiteral("group_tree.png")));

    const QRect allRect = view.visualRect(model.indexOf(all)).translated(view.viewport()->pos());
    QCOMPARE(allRect.height(), 30);
    QCOMPARE(view.visualRect(model.index(0, 0, model.indexOf(all))).height(), 20);
    // "All Workstations" is neither current nor under the mouse: the plain
    // expanded arrow and the plain icon on the tree's background.
    const QColor background = picture.pixelColor(allRect.left() + 1, allRect.top() + 1);
    QCOMPARE(pixels::part(picture, QRect(allRect.left() + 3, allRect.top() + 8, 15, 15)),
             pixels::over(QPixmap(QStringLiteral(":/images/arrow_exp.png")), background));
    QCOMPARE(pixels::part(picture, QRect(allRect.left() + 21, allRect.top() + 7, 16, 16)),
             pixels::over(QPixmap(QStringLiteral(":/images/hardware.png")), background));
    QVERIFY(pixels::count(picture, kTreeText, allRect) > 10);
    // The current group's text is blue, the others grey.
    const QRect currentRect = view.visualRect(current).translated(view.viewport()->pos());
    QVERIFY(pixels::count(picture, kSelectedTreeText, currentRect) > 5);
    QCOMPARE(pixels::count(picture, kTreeText, currentRect), 0);
    const QRect otherRect =
        view.visualRect(model.index(2, 0, model.indexOf(all))).translated(view.viewport()->pos());
    QVERIFY(pixels::count(picture, kTreeText, otherRect) > 5);
}

QTEST_MAIN(ViewPicturesTest)
#include "ViewPicturesTest.moc"
