// The frameless main window: the first tree node, the edge zones and what a
// drag in each does, the title-bar buttons and the raise request of a second
// instance.
#include "ConsoleFixture.h"
#include "WindowAccess.h"
#include "app/Globals.h"
#include "app/brRigWatch.h"

#include "TempDir.h"
#include "platform/SingleInstance.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"

#include <unistd.h>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

using namespace apptest;

namespace {

// The loopback net of this folder's tests.
constexpr int kNet = 11;

const QRect kStart(100, 100, 1000, 700);

// Mouse events into a window as the window system delivers them: each to
// the widget that lies under the pointer, at that widget's own position (Qt
// passes an event it ignores on to its parents), except that from a press
// until the last button is released they all go to the widget that got the
// press.
class Pointer {
public:
    explicit Pointer(QWidget* window) : window_(window) {}

    // An event at `local` of the window.
    void send(QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* receiver = grab_ ? grab_.data() : under(local);
        if (type == QEvent::MouseButtonPress && !grab_) {
            grab_ = receiver;
        }
        if (type == QEvent::MouseButtonRelease && buttons == Qt::NoButton) {
            grab_ = nullptr;
        }
        const QPointF at = local - QPointF(receiver->mapTo(window_, QPoint(0, 0)));
        const QPointF global = window_->mapToGlobal(QPoint(0, 0)) + local;
        QMouseEvent event(type, at, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(receiver, &event);
    }

    // The widget at `local` of the window.
    QWidget* under(QPointF local) const {
        QWidget* child = window_->childAt(local.toPoint());
        return child ? child : window_;
    }

    // Left-button press at `from`, moves to `from` + `delta` in two steps,
    // release.
    void drag(QPoint from, QPoint delta) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Each move is seen from the window's place at the press.
        const QPoint origin = window_->pos();
        auto moveTo = [&](QPoint offset) {
            const QPoint local = from + offset - (window_->pos() - origin);
            send(QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
        };
        moveTo(delta / 2);
        moveTo(delta);
        send(QEvent::MouseButtonRelease, from + delta - (window_->pos() - origin), Qt::LeftButton,
             Qt::NoButton);
    }

private:
    QWidget* window_;
    QPointer<QWidget> grab_;
};

}  // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstTreeNode();
    void zones_data();
    void zones();
    void drags_data();
    void drags();
    void pressesOnTheTree_data();
    void pressesOnTheTree();
    void titleBarMovesAndDoubleClickKeepsSize();
    void otherButtonsRecordNothing();
    void maximizedNeitherMovesNorResizes();
    void titleBarButtons();
    void raiseRequest_data();
    void raiseRequest();

private:
    brRigWatch& window() { return console_->window(); }

    int host_ = 0;
    std::unique_ptr<ConsoleFixture> console_;
};

void WindowFrameTest::init() {
    console_ = std::make_unique<ConsoleFixture>(kNet, ++host_);
    console_->env().writeServiceSettings();
    QVERIFY(console_->env().startService());
    brRigWatch& w = console_->build();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setGeometry(kStart);
    QCOMPARE(w.geometry(), kStart);
}

void WindowFrameTest::cleanup() {
    console_.reset();
}

void WindowFrameTest::firstTreeNode() {
    brRigWatch& w = window();
    auto* tree = child<QTreeView>(w, "treeView");
    const QModelIndex current = tree->currentIndex();
    QCOMPARE(current, Access::treeModel(w)->indexOf(Access::allNode(w)));
    QCOMPARE(Access::allNode(w)->columnData(0).text, QStringLiteral("All Workstations"));
    QCOMPARE(Access::allNode(w)->columnData(0).userData.value<brRigWatch::TreeViewData>().type,
             QStringLiteral("tv_hardware"));
    QVERIFY(tree->isExpanded(current));
    QVERIFY(!tree->rootIsDecorated());
    QCOMPARE(QMetaType::type("brRigWatch::TreeViewData"), brRigWatchTypes::registerMetaTypes());
    QVERIFY(QMetaType::type("uint64_t") != QMetaType::UnknownType);
    // The tree's slot is connected, after the current node was set (the
    // check removes it, at the end of the test).
    QVERIFY(QObject::disconnect(tree->selectionModel(),
                                SIGNAL(currentChanged(QModelIndex, QModelIndex)), &w, nullptr));
}

void WindowFrameTest::zones_data() {
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("cursor");

    const struct {
        const char* name;
        QPointF at;
        int zone;
        Qt::CursorShape cursor;
    } cases[] = {
        {"left x 3", {3, 100}, 21, Qt::SizeHorCursor},
        {"x 995 inside", {995, 100}, 22, Qt::ArrowCursor},
        {"right x 996", {996, 100}, 23, Qt::SizeHorCursor},
        {"x 995.5 rounds up", {995.5, 100}, 23, Qt::SizeHorCursor},
        {"x 4.5 rounds to 5", {4.5, 20}, 22, Qt::ArrowCursor},
        {"top-left", {4, 4}, 11, Qt::SizeFDiagCursor},
        {"top", {500, 0}, 12, Qt::SizeVerCursor},
        {"top-right", {999, 4}, 13, Qt::SizeBDiagCursor},
        {"bottom-left", {0, 699}, 31, Qt::SizeBDiagCursor},
        {"y 695 inside", {500, 695}, 22, Qt::ArrowCursor},
        {"bottom y 696", {500, 696}, 32, Qt::SizeVerCursor},
        {"bottom-right", {999, 699}, 33, Qt::SizeFDiagCursor},
    };
    for (const auto& c : cases) {
        QTest::newRow(c.name) << c.at << c.zone << static_cast<int>(c.cursor);
    }
}

void WindowFrameTest::zones() {
    QFETCH(QPointF, at);
    QFETCH(int, zone);
    QFETCH(int, cursor);
    brRigWatch& w = window();
    Pointer mouse(&w);

    mouse.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QCOMPARE(static_cast<int>(w.cursor().shape()), cursor);
    mouse.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Access::dragZone(w), zone);
    QVERIFY(Access::pressed(w));
    mouse.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!Access::pressed(w));
    QCOMPARE(w.geometry(), kStart);
}

// From the window at kStart (minimum 960 x 640, maximum 5000 x 1000). The
// tree's viewport lies over the left band from y 41 to 646.
void WindowFrameTest::drags_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("left edge 50 left")
        << QPoint(3, 100) << QPoint(-50, 0) << QRect(50, 100, 1050, 700);
    QTest::newRow("left edge at the tree's foot")
        << QPoint(1, 640) << QPoint(20, 0) << QRect(120, 100, 980, 700);
    QTest::newRow("left edge above the tree")
        << QPoint(3, 20) << QPoint(-10, 0) << QRect(90, 100, 1010, 700);
    QTest::newRow("right edge") << QPoint(996, 100) << QPoint(30, 8) << QRect(100, 100, 1030, 700);
    QTest::newRow("top edge") << QPoint(500, 2) << QPoint(7, -20) << QRect(100, 80, 1000, 720);
    QTest::newRow("bottom edge") << QPoint(500, 698) << QPoint(9, 40) << QRect(100, 100, 1000, 740);
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(-10, -20) << QRect(90, 80, 1010, 720);
    QTest::newRow("top-right") << QPoint(998, 2) << QPoint(10, 20) << QRect(100, 120, 1010, 680);
    QTest::newRow("bottom-left") << QPoint(2, 698) << QPoint(10, 20) << QRect(110, 100, 990, 720);
    QTest::newRow("bottom-right") << QPoint(998, 698) << QPoint(20, 10)
                                  << QRect(100, 100, 1020, 710);
    QTest::newRow("title bar moves")
        << QPoint(500, 20) << QPoint(30, -40) << QRect(130, 60, 1000, 700);
    QTest::newRow("minimum from bottom-right")
        << QPoint(998, 698) << QPoint(-500, -500) << QRect(100, 100, 960, 640);
    QTest::newRow("minimum from top-left, far edges stay")
        << QPoint(2, 2) << QPoint(500, 500) << QRect(140, 160, 960, 640);
    QTest::newRow("maximum") << QPoint(998, 698) << QPoint(6000, 6000)
                             << QRect(100, 100, 5000, 1000);
    QTest::newRow("maximum from the left, right edge stays")
        << QPoint(3, 100) << QPoint(-6000, 0) << QRect(-3900, 100, 5000, 700);
}

void WindowFrameTest::drags() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    brRigWatch& w = window();

    Pointer(&w).drag(from, delta);
    QCOMPARE(w.geometry(), expected);
}

// A press in the left band over the tree is the window's; anywhere else in
// the tree it is the tree's, as it always was.
void WindowFrameTest::pressesOnTheTree_data() {
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("edge");
    QTest::addRow("band, x 3") << QPointF(3, 50) << true;
    QTest::addRow("band, x 1") << QPointF(1, 50) << true;
    QTest::addRow("x 4.5 rounds to 5, the tree's") << QPointF(4.5, 50) << false;
    QTest::addRow("on the item") << QPointF(80, 50) << false;
    QTest::addRow("below the items") << QPointF(80, 400) << false;
}

void WindowFrameTest::pressesOnTheTree() {
    QFETCH(QPointF, at);
    QFETCH(bool, edge);
    brRigWatch& w = window();
    auto* tree = child<QTreeView>(w, "treeView");
    Pointer mouse(&w);
    QCOMPARE(mouse.under(at), tree->viewport());
    QSignalSpy treePressed(tree, &QTreeView::pressed);
    const bool onItem = tree->indexAt(tree->viewport()->mapFrom(&w, at.toPoint())).isValid();

    mouse.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Access::pressed(w), edge);
    QCOMPARE(treePressed.count(), !edge && onItem ? 1 : 0);
    if (edge) {
        QCOMPARE(Access::dragZone(w), 21);
    }
    mouse.send(QEvent::MouseMove, at + QPointF(-30, 5), Qt::NoButton, Qt::LeftButton);
    mouse.send(QEvent::MouseButtonRelease, at + QPointF(-30, 5), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!Access::pressed(w));
    QCOMPARE(w.geometry(), edge ? QRect(70, 100, 1030, 700) : kStart);
    QCOMPARE(tree->currentIndex(), Access::treeModel(w)->indexOf(Access::allNode(w)));

    // The next press inside the tree is the tree's again.
    const QPointF item(80, 50);
    mouse.send(QEvent::MouseButtonPress, item, Qt::LeftButton, Qt::LeftButton);
    mouse.send(QEvent::MouseButtonRelease, item, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!Access::pressed(w));
    QCOMPARE(treePressed.count(), !edge && onItem ? 2 : 1);
}

// The title bar lets presses pass to the window, its title text too: a drag
// there moves it, a double-click does not maximize it. Events come through
// the window system, which finds the widget under the cursor.
void WindowFrameTest::titleBarMovesAndDoubleClickKeepsSize() {
    brRigWatch& w = window();
    QWindow* handle = w.windowHandle();
    auto* title = child<QWidget>(w, "TitleBar")->findChild<QLabel*>("label");
    const QPoint at = title->mapTo(&w, title->rect().center());
    QCOMPARE(w.childAt(at), child<QWidget>(w, "TitleBar"));
    const QPoint origin = w.pos();
    Pointer mouse(&w);
    mouse.send(QEvent::MouseButtonPress, QPoint(3, 100), Qt::LeftButton, Qt::LeftButton);
    mouse.send(QEvent::MouseButtonRelease, QPoint(3, 100), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Access::dragZone(w), 21);

    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QCOMPARE(Access::dragZone(w), 22);
    QTest::mouseMove(handle, at + QPoint(30, 40));
    // The cursor has stayed on the same spot of the moved window.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    QCOMPARE(w.pos(), origin + QPoint(30, 40));

    QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
    QVERIFY(!w.isMaximized());
    QCOMPARE(w.size(), kStart.size());
}

void WindowFrameTest::otherButtonsRecordNothing() {
    brRigWatch& w = window();
    Pointer mouse(&w);
    mouse.send(QEvent::MouseButtonPress, QPoint(500, 20), Qt::LeftButton, Qt::LeftButton);
    const QPoint pressedAt = Access::pressMousePos(w);
    // Right button while the left is held: nothing new, and no drag with both.
    mouse.send(QEvent::MouseButtonPress, QPoint(3, 20), Qt::RightButton,
               Qt::LeftButton | Qt::RightButton);
    QCOMPARE(Access::dragZone(w), 22);
    QCOMPARE(Access::pressMousePos(w), pressedAt);
    mouse.send(QEvent::MouseMove, QPoint(530, 60), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(w.geometry(), kStart);
    mouse.send(QEvent::MouseButtonRelease, QPoint(530, 60), Qt::RightButton, Qt::LeftButton);
    mouse.send(QEvent::MouseButtonRelease, QPoint(530, 60), Qt::LeftButton, Qt::NoButton);

    // A right-button press alone is no drag either, in the band over the
    // tree too.
    for (const QPoint at : {QPoint(3, 20), QPoint(3, 100)}) {
        mouse.send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        QVERIFY(!Access::pressed(w));
        mouse.send(QEvent::MouseMove, at - QPoint(50, 0), Qt::NoButton, Qt::RightButton);
        QCOMPARE(w.geometry(), kStart);
        mouse.send(QEvent::MouseButtonRelease, at - QPoint(50, 0), Qt::RightButton, Qt::NoButton);
    }
}

void WindowFrameTest::maximizedNeitherMovesNorResizes() {
    brRigWatch& w = window();
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    const QRect maximized = w.geometry();

    Pointer mouse(&w);
    mouse.send(QEvent::MouseMove, QPoint(3, 20), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    for (const QPoint edge : {QPoint(3, 20), QPoint(3, 100)}) {
        mouse.drag(edge, QPoint(-50, 0));
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    }
    mouse.drag(QPoint(500, 20), QPoint(30, 40));
    QCOMPARE(w.geometry(), maximized);
}

void WindowFrameTest::titleBarButtons() {
    brRigWatch& w = window();
    auto* max = child<QPushButton>(w, "btnMax");
    QTest::mouseClick(max, Qt::LeftButton);
    QTRY_VERIFY(w.isMaximized());
    QTest::mouseClick(max, Qt::LeftButton);
    QTRY_VERIFY(!w.isMaximized());
    QTRY_COMPARE(w.size(), kStart.size());

    QTest::mouseClick(child<QPushButton>(w, "btnMin"), Qt::LeftButton);
    QTRY_VERIFY(w.isMinimized());
}

// A second instance's 0x401 through the endpoint brings the window back
// shown, normal and active, from the tray or a minimized or maximized state.
void WindowFrameTest::raiseRequest_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("hidden to the tray") << "hidden";
    QTest::newRow("minimized") << "minimized";
    QTest::newRow("maximized and hidden") << "maximized";
}

void WindowFrameTest::raiseRequest() {
    QFETCH(QString, state);
    console_.reset();  // this test builds its window with the instance object

    testsupport::TempDir runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    struct Closer {
        ~Closer() {
            closeInstanceMapping();
            qunsetenv("XDG_RUNTIME_DIR");
        }
    } closer;
    ConsoleFixture console(kNet, ++host_);
    console.env().writeServiceSettings();
    const QString name = QStringLiteral("Local\\VZQ{window-test-%1}").arg(getpid());
    g_instanceMapping = std::make_unique<platform::InstanceMapping>(name);
    QCOMPARE(g_instanceMapping->create(), platform::InstanceMapping::Status::Created);
    QVERIFY(g_instanceMapping->mapView());
    g_instanceView = g_instanceMapping.get();

    brRigWatch& w = console.build();
    QVERIFY(!g_instanceView);
    QVERIFY(g_instanceEndpoint);
    const std::uint64_t handle = static_cast<std::uint64_t>(w.winId());
    QVERIFY(!Access::instanceMessage(w, 0x402));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (state == "minimized") {
        w.showMinimized();
    } else {
        if (state == "maximized") {
            w.showMaximized();
        }
        w.hide();
    }
    // Another window is in front meanwhile.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    QSignalSpy received(g_instanceEndpoint.get(), &platform::InstanceEndpoint::messageReceived);
    QVERIFY(platform::postMessage(*g_instanceMapping, handle, platform::kActivateInstanceMessage));
    QTRY_COMPARE(received.count(), 1);

    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QVERIFY(!w.isMaximized());
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QVERIFY(!(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(WindowFrameTest)
#include "WindowFrameTest.moc"
