/*
 * Exercises ClientTreeViewModel through a small fixture, Tree, that builds the main window's
 * layout: an invisible root item, one "All Workstations" item at row 0 beneath it, and group items
 * appended below that. Each test slot builds its own tree, then checks the model's shape, data
 * roles, index lookups, breadth-first find, insertion and removal signals, change notification,
 * and item deletion. A shared_ptr Tracker stored as an item's user data lets the last test see
 * each item's destruction through weak_ptr expiry.
 */
#include "GroupTree.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

using TreeViewData = brRigWatchTypes::TreeViewData;
using Tracker = std::shared_ptr<int>;
// Needed so QVariant::fromValue can wrap a Tracker in itemsAreDeletedWithTheModel; without it that
// call does not compile.
Q_DECLARE_METATYPE(Tracker)

namespace {

using grouptree::groupData;
using grouptree::makeItem;

// The main window's tree: "All Workstations" under the root, then groups.
struct Tree {
    // Holds the whole item tree; items appended through it are deleted with it, as
    // itemsAreDeletedWithTheModel checks.
    ClientTreeViewModel model;
    // Points into model's tree, so it is valid only while model lives and until its parent's
    // children are removed.
    ClientTreeItem* all = nullptr;

    // Groups are named g0, g1 and so on in row order, so group i sits at row i under "All
    // Workstations" with the label "gi[0/0]".
    explicit Tree(int groups) {
        all = grouptree::addAllWorkstations(model);
        for (int i = 0; i < groups; ++i) {
            addGroup(QStringLiteral("g%1").arg(i));
        }
    }
    // The item is built with its parent already set, then appended through the model so that
    // rowsAboutToBeInserted and rowsInserted are sent for the new row; a null parent means "All
    // Workstations". The label gets "[0/0]" appended while the group data keeps the bare id, which
    // the data tests read separately.
    ClientTreeItem* addGroup(const QString& id, ClientTreeItem* parent = nullptr) {
        ClientTreeItem* item = makeItem(id + "[0/0]", groupData(id), parent ? parent : all);
        model.appendChild(parent ? parent : all, item);
        return item;
    }
    // "All Workstations" is the only row below the invisible root, so it is row 0 with an invalid
    // parent.
    QModelIndex allIndex() const { return model.index(0, 0); }
};

}  // namespace

class ClientTreeViewModelTest : public QObject {
    Q_OBJECT

private slots:
    void passesModelTester();
    void shape();
    void data_data();
    void data();
    void treeViewDataIsAMetaType();
    void outOfRange();
    void appendAnnouncesTheRow();
    void appendBelowAGroup();
    void removeAllChildren();
    void indexOf();
    void findIsBreadthFirst();
    void setTextLeavesSharedColumnsAlone();
    void notifyItemChanged();
    void itemsAreDeletedWithTheModel();
};

// The tester checks the model's consistency on every signal; three rounds of clearing, two
// appends, one nested append and a change notification make sure rows can be removed and added
// again, including a grandchild, without breaking the index bookkeeping.
void ClientTreeViewModelTest::passesModelTester() {
    Tree tree(0);
    QAbstractItemModelTester tester(&tree.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int round = 0; round < 3; ++round) {
        tree.model.removeAllChildren(tree.all);
        ClientTreeItem* first = tree.addGroup(QStringLiteral("a"));
        tree.addGroup(QStringLiteral("b"));
        tree.addGroup(QStringLiteral("c"), first);
        tree.model.notifyItemChanged(tree.allIndex());
    }
    tree.model.removeAllChildren(tree.all);
    QCOMPARE(tree.model.rowCount(tree.allIndex()), 0);
}

// An index's internalPointer must be the item itself, which indexOf and find rely on; the group at
// row 2 has no children and reports row 2 and "All Workstations" as its parent.
void ClientTreeViewModelTest::shape() {
    Tree tree(3);
    QCOMPARE(tree.model.rowCount(), 1);
    QCOMPARE(tree.model.columnCount(), 1);
    const QModelIndex all = tree.allIndex();
    QCOMPARE(all.internalPointer(), static_cast<void*>(tree.all));
    QCOMPARE(tree.model.rowCount(all), 3);
    QCOMPARE(tree.model.columnCount(all), 1);
    QVERIFY(!tree.model.parent(all).isValid());

    const QModelIndex group = tree.model.index(2, 0, all);
    QCOMPARE(group.internalPointer(), static_cast<void*>(tree.all->child(2)));
    QCOMPARE(tree.model.parent(group), all);
    QCOMPARE(tree.model.rowCount(group), 0);
    QCOMPARE(tree.all->child(2)->row(), 2);
    QCOMPARE(tree.all->child(2)->parentItem(), tree.all);
}

void ClientTreeViewModelTest::data_data() {
    QTest::addColumn<int>("row");  // -1: "All Workstations", else a group's row
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    // "All Workstations" gives icon paths only through the custom roles; DecorationRole and
    // ToolTipRole read back as invalid variants.
    QTest::newRow("label") << -1 << int(Qt::DisplayRole) << QVariant("All Workstations");
    QTest::newRow("icon") << -1 << int(ClientTreeViewModel::IconPathRole)
                          << QVariant(":/images/hardware.png");
    QTest::newRow("hot icon") << -1 << int(ClientTreeViewModel::HotIconPathRole)
                              << QVariant(":/images/hardware_hot.png");
    QTest::newRow("no decoration") << -1 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("no tool tip") << -1 << int(Qt::ToolTipRole) << QVariant();
    QTest::newRow("group label") << 1 << int(Qt::DisplayRole) << QVariant("g1[0/0]");
    // A group has no icon path: the role yields an empty QString, not an invalid variant, and the
    // comparison checks that type.
    QTest::newRow("group icon empty")
        << 1 << int(ClientTreeViewModel::IconPathRole) << QVariant(QString());
}

void ClientTreeViewModelTest::data() {
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, value);

    Tree tree(2);
    // Row -1 selects "All Workstations"; any other row is a group under it, e.g. row 1 is g1.
    const QModelIndex index = row < 0 ? tree.allIndex() : tree.model.index(row, 0, tree.allIndex());
    QCOMPARE(tree.model.data(index, role), value);
}

void ClientTreeViewModelTest::treeViewDataIsAMetaType() {
    // Registration must repeat cleanly: a second call returns the first id, and that id matches
    // both the template id and the lookup by type name.
    const int id = brRigWatchTypes::registerMetaTypes();
    QCOMPARE(id, qMetaTypeId<TreeViewData>());
    QCOMPARE(QMetaType::type("brRigWatch::TreeViewData"), id);
    QCOMPARE(brRigWatchTypes::registerMetaTypes(), id);

    Tree tree(2);
    // Qt::UserRole carries a TreeViewData: "All Workstations" has type "tv_hardware" and no value,
    // a group an empty type and its bare id, without the "[0/0]" suffix.
    const QVariant all = tree.model.data(tree.allIndex(), Qt::UserRole);
    QCOMPARE(all.userType(), id);
    QCOMPARE(all.value<TreeViewData>().type, QStringLiteral("tv_hardware"));
    QVERIFY(!all.value<TreeViewData>().value.isValid());

    const QVariant group = tree.model.data(tree.model.index(1, 0, tree.allIndex()), Qt::UserRole);
    QCOMPARE(group.userType(), id);
    QVERIFY(group.value<TreeViewData>().type.isEmpty());
    QCOMPARE(group.value<TreeViewData>().value, QVariant(QStringLiteral("g1")));

    // A variant of another type reads back as a default value.
    const TreeViewData other = QVariant(QStringLiteral("x")).value<TreeViewData>();
    QVERIFY(other.type.isEmpty());
    QVERIFY(!other.value.isValid());
    // The root carries no user data.
    QVERIFY(!tree.model.rootItem()->columnData(0).userData.isValid());
}

// Rows past the end, negative rows, any column but 0, and a row equal to the child count all give
// invalid indexes; in a two-group tree child() is null for -1 and 2. columnData past the end gives
// a default TreeColumnData that cannot expand, while column 0 of "All Workstations" can.
void ClientTreeViewModelTest::outOfRange() {
    Tree tree(2);
    QVERIFY(!tree.model.index(5, 0).isValid());
    QVERIFY(!tree.model.index(0, 1).isValid());
    QVERIFY(!tree.model.index(-1, 0).isValid());
    QVERIFY(!tree.model.index(2, 0, tree.allIndex()).isValid());
    QVERIFY(!tree.model.data(QModelIndex()).isValid());
    QVERIFY(!tree.model.parent(QModelIndex()).isValid());
    QCOMPARE(tree.all->child(-1), nullptr);
    QCOMPARE(tree.all->child(2), nullptr);

    const TreeColumnData outside = tree.all->columnData(3);
    QVERIFY(outside.text.isEmpty());
    QVERIFY(!outside.userData.isValid());
    QVERIFY(!outside.canExpand);
    QVERIFY(tree.all->columnData(0).canExpand);

    // An item that its parent does not list.
    ClientTreeItem stray({TreeColumnData()}, tree.all);
    // row() gives -1 for an item whose parent pointer is set but whose parent does not list it.
    QCOMPARE(stray.row(), -1);
}

// Appending the third group announces one insertion of rows 2 to 2 under "All Workstations",
// before and after the change.
void ClientTreeViewModelTest::appendAnnouncesTheRow() {
    Tree tree(2);
    QSignalSpy about(&tree.model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(&tree.model, &QAbstractItemModel::rowsInserted);
    tree.addGroup(QStringLiteral("g2"));
    QCOMPARE(about.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), tree.allIndex());
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(tree.model.data(tree.model.index(2, 0, tree.allIndex())).toString(),
             QStringLiteral("g2[0/0]"));
}

// A row added below a group reports that group (row 1 under "All Workstations") as the parent, not
// the top item.
void ClientTreeViewModelTest::appendBelowAGroup() {
    Tree tree(2);
    QSignalSpy inserted(&tree.model, &QAbstractItemModel::rowsInserted);
    ClientTreeItem* group = tree.all->child(1);
    tree.addGroup(QStringLiteral("sub"), group);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), tree.model.index(1, 0, tree.allIndex()));
    QCOMPARE(tree.model.rowCount(tree.model.index(1, 0, tree.allIndex())), 1);
}

// Clearing three groups sends one removal covering rows 0 to 2, not one per row, and the child
// list keeps a capacity of at least 3.
void ClientTreeViewModelTest::removeAllChildren() {
    Tree tree(3);
    QSignalSpy about(&tree.model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&tree.model, &QAbstractItemModel::rowsRemoved);
    tree.model.removeAllChildren(tree.all);
    QCOMPARE(about.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<QModelIndex>(), tree.allIndex());
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(removed.at(0).at(2).toInt(), 2);
    QCOMPARE(tree.all->childCount(), 0);
    QVERIFY(tree.all->children().capacity() >= 3);

    // Nothing to remove: no signal.
    tree.model.removeAllChildren(tree.all);
    QCOMPARE(about.count(), 1);
    QCOMPARE(removed.count(), 1);
}

// The root maps to an invalid index, as the invisible parent of the top row; an item outside the
// tree also maps to invalid.
void ClientTreeViewModelTest::indexOf() {
    Tree tree(3);
    QVERIFY(!tree.model.indexOf(tree.model.rootItem()).isValid());
    QCOMPARE(tree.model.indexOf(tree.all), tree.allIndex());
    const QModelIndex group = tree.model.indexOf(tree.all->child(1));
    QCOMPARE(group.row(), 1);
    QCOMPARE(group.column(), 0);
    QCOMPARE(group.parent(), tree.allIndex());
    ClientTreeItem stranger({TreeColumnData()}, nullptr);
    QVERIFY(!tree.model.indexOf(&stranger).isValid());
}

void ClientTreeViewModelTest::findIsBreadthFirst() {
    Tree tree(3);
    // A second item whose id is g1, placed at row 0 under g0, one level deeper than the real g1.
    ClientTreeItem* deep = tree.addGroup(QStringLiteral("g1"), tree.all->child(0));
    // Builds a predicate that compares the group id in column 0's user data with id.
    const auto groupIs = [](const QString& id) {
        return [id](const ClientTreeItem* item) {
            return item->columnData(0).userData.value<TreeViewData>().value.toString() == id;
        };
    };

    // A predicate true for all returns "All Workstations", not the root; one false for all returns
    // an invalid index.
    QCOMPARE(tree.model.find([](const ClientTreeItem*) { return true; }), tree.allIndex());
    QVERIFY(!tree.model.find([](const ClientTreeItem*) { return false; }).isValid());
    // g1 stands at row 1 below "All Workstations" and below g0, one level
    // deeper: the shallower one wins although depth-first meets the other first.
    const QModelIndex found = tree.model.find(groupIs(QStringLiteral("g1")));
    QCOMPARE(found.internalPointer(), static_cast<void*>(tree.all->child(1)));
    QCOMPARE(found, tree.model.index(1, 0, tree.allIndex()));
    // The identity predicate finds deep at row 0 under g0.
    QCOMPARE(tree.model.find([deep](const ClientTreeItem* item) { return item == deep; }),
             tree.model.index(0, 0, tree.model.index(0, 0, tree.allIndex())));

    // Two matching siblings: the smaller row.
    const QModelIndex first = tree.model.find([&](const ClientTreeItem* item) {
        return item == tree.all->child(2) || item == tree.all->child(1);
    });
    // The predicate names row 2 first, yet row 1 comes back, so siblings are visited in row order.
    QCOMPARE(first.row(), 1);
}

// a and b are built from one implicitly shared QVector; setText on a must change only a, leaving b
// and columns with "old".
void ClientTreeViewModelTest::setTextLeavesSharedColumnsAlone() {
    TreeColumnData column;
    column.text = QStringLiteral("old");
    const QVector<TreeColumnData> columns{column};
    ClientTreeItem a(columns, nullptr);
    ClientTreeItem b(columns, nullptr);
    a.setText(QStringLiteral("g[1/2]"));
    QCOMPARE(a.columnData(0).text, QStringLiteral("g[1/2]"));
    QCOMPARE(b.columnData(0).text, QStringLiteral("old"));
    QCOMPARE(columns.at(0).text, QStringLiteral("old"));
}

// Notifying "All Workstations" sends two dataChanged signals: one whose corners are both the item
// itself, and one spanning its child rows 0 to 2. A group without children gets only the first.
void ClientTreeViewModelTest::notifyItemChanged() {
    Tree tree(3);
    QSignalSpy changed(&tree.model, &QAbstractItemModel::dataChanged);
    tree.model.notifyItemChanged(tree.allIndex());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), tree.allIndex());
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), tree.allIndex());
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>(), tree.model.index(0, 0, tree.allIndex()));
    QCOMPARE(changed.at(1).at(1).value<QModelIndex>(), tree.model.index(2, 0, tree.allIndex()));

    changed.clear();
    tree.model.notifyItemChanged(tree.model.index(0, 0, tree.allIndex()));
    QCOMPARE(changed.count(), 1);
}

// Each item holds a tracker; an item's destruction releases it.
void ClientTreeViewModelTest::itemsAreDeletedWithTheModel() {
    // One weak_ptr per item in creation order: top is 0, then each group followed by its child, as
    // 1 and 2, 3 and 4, 5 and 6.
    std::vector<std::weak_ptr<int>> alive;
    auto tracked = [&](ClientTreeItem* parent) {
        Tracker tracker = std::make_shared<int>(0);
        alive.push_back(tracker);
        return makeItem(QStringLiteral("x"), QVariant::fromValue(tracker), parent);
    };
    // True when every tracker in the range from to to has expired.
    auto expired = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (!alive[i].expired()) {
                return false;
            }
        }
        return true;
    };

    auto* model = new ClientTreeViewModel;
    ClientTreeItem* top = tracked(model->rootItem());
    // top goes straight into the root's child list rather than through appendChild; the model
    // still deletes it.
    model->rootItem()->children().append(top);
    for (int i = 0; i < 3; ++i) {
        ClientTreeItem* group = tracked(top);
        model->appendChild(top, group);
        model->appendChild(group, tracked(group));
    }
    QCOMPARE(alive.size(), std::size_t(7));
    QVERIFY(!expired(0, 7));

    // Removal deletes the removed items at once.
    ClientTreeItem* group = top->child(0);
    // Group 0 holds only item 2 as a child, so clearing it must free that item at once and leave
    // the other six alive.
    model->removeAllChildren(group);
    for (std::size_t i = 0; i < alive.size(); ++i) {
        QCOMPARE(alive[i].expired(), i == 2);
    }

    // Deleting the model deletes the whole tree, including top, which was added without
    // appendChild.
    delete model;
    QVERIFY(expired(0, 7));
}

QTEST_GUILESS_MAIN(ClientTreeViewModelTest)
#include "ClientTreeViewModelTest.moc"
