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
#include <QPushButton>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

using namespace apptest;

namespace {

// The loopback net of this folder's tests.
constexpr int kNet = 11;

const QRect kStart(100, 100, 1000, 700);

// Sends a mouse event at `local` of `target` as the window system would.
void mouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    const QPointF global = target->mapToGlobal(QPoint(0, 0)) + local;
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Left-button press at `from` in `window`, moves to `from` + `delta` in two
// steps, release.
void drag(QWidget* window, QPoint from, QPoint delta) {
    mouse(window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Each move is seen from the window's place at the press.
    const QPoint origin = window->pos();
    auto moveTo = [&](QPoint offset) {
        const QPoint local = from + offset - (window->pos() - origin);
        mouse(window, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
    };
    moveTo(delta / 2);
    moveTo(delta);
    mouse(window, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
}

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
        {"x 4.5 rounds to 5", {4.5, 100}, 22, Qt::ArrowCursor},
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

    mouse(&w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QCOMPARE(static_cast<int>(w.cursor().shape()), cursor);
    mouse(&w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Access::dragZone(w), zone);
    QVERIFY(Access::pressed(w));
    mouse(&w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!Access::pressed(w));
    QCOMPARE(w.geometry(), kStart);
}

// From the window at kStart (minimum 960 x 640, maximum 5000 x 1000).
void WindowFrameTest::drags_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("left edge 50 left")
        << QPoint(3, 100) << QPoint(-50, 0) << QRect(50, 100, 1050, 700);
    QTest::newRow("right edge") << QPoint(996, 100) << QPoint(30, 8) << QRect(100, 100, 1030, 700);
    QTest::newRow("top edge") << QPoint(500, 2) << QPoint(7, -20) << QRect(100, 80, 1000, 720);
    QTest::newRow("bottom edge") << QPoint(500, 698) << QPoint(9, 40) << QRect(100, 100, 1000, 740);
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(-10, -20) << QRect(90, 80, 1010, 720);
    QTest::newRow("top-right") << QPoint(998, 2) << QPoint(10, 20) << QRect(100, 120, 1010, 680);
    QTest::newRow("bottom-left") << QPoint(2, 698) << QPoint(10, 20) << QRect(110, 100, 990, 720);
    QTest::newRow("bottom-right") << QPoint(998, 698) << QPoint(20, 10)
                                  << QRect(100, 100, 1020, 710);
    QTest::newRow("inside moves") << QPoint(500, 300) << QPoint(30, -40)
                                  << QRect(130, 60, 1000, 700);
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

    drag(&w, from, delta);
    QCOMPARE(w.geometry(), expected);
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
    mouse(&w, QEvent::MouseButtonPress, QPoint(3, 100), Qt::LeftButton, Qt::LeftButton);
    mouse(&w, QEvent::MouseButtonRelease, QPoint(3, 100), Qt::LeftButton, Qt::NoButton);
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
    mouse(&w, QEvent::MouseButtonPress, QPoint(500, 300), Qt::LeftButton, Qt::LeftButton);
    const QPoint pressedAt = Access::pressMousePos(w);
    // Right button while the left is held: nothing new, and no drag with both.
    mouse(&w, QEvent::MouseButtonPress, QPoint(3, 100), Qt::RightButton,
          Qt::LeftButton | Qt::RightButton);
    QCOMPARE(Access::dragZone(w), 22);
    QCOMPARE(Access::pressMousePos(w), pressedAt);
    mouse(&w, QEvent::MouseMove, QPoint(530, 340), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(w.geometry(), kStart);
    mouse(&w, QEvent::MouseButtonRelease, QPoint(530, 340), Qt::RightButton, Qt::LeftButton);
    mouse(&w, QEvent::MouseButtonRelease, QPoint(530, 340), Qt::LeftButton, Qt::NoButton);

    // A right-button press alone is no drag either.
    mouse(&w, QEvent::MouseButtonPress, QPoint(3, 100), Qt::RightButton, Qt::RightButton);
    QVERIFY(!Access::pressed(w));
    mouse(&w, QEvent::MouseMove, QPoint(-47, 100), Qt::NoButton, Qt::RightButton);
    QCOMPARE(w.geometry(), kStart);
}

void WindowFrameTest::maximizedNeitherMovesNorResizes() {
    brRigWatch& w = window();
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    const QRect maximized = w.geometry();

    mouse(&w, QEvent::MouseMove, QPoint(3, 100), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    drag(&w, QPoint(3, 100), QPoint(-50, 0));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    drag(&w, QPoint(500, 300), QPoint(30, 40));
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
