/*
 * Tests the frameless dialog's flags, its border zones for resizing, dragging by mouse, centring
 * and its search for a top-level ancestor. Resize zones are checked twice: through the static
 * resizeZone on local points, and through hitTest on the same points given as global positions.
 * Dragging is driven by mouse events sent straight to the dialog with QApplication::sendEvent,
 * built by DragFixture from the dialog's own points. Each drag test first shows the dialog and
 * waits until it is exposed, so that pos() and mapToGlobal reflect the real window.
 */
#include "views/FrameLessDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {

// A 200 x 100 dialog at (100, 100) with a push button and a label.
struct DragFixture {
    // Declared first so it exists before the constructor parents the button and label to it; the
    // dialog owns and deletes both.
    FrameLessDialog dialog{nullptr};
    QPushButton* button;
    QLabel* label;

    DragFixture() {
        button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->setGeometry(10, 10, 60, 25);
        label = new QLabel(QStringLiteral("text"), &dialog);
        label->setGeometry(10, 50, 80, 20);
        // All drag tests start from a 200 x 100 dialog, so press and move points such as (150, 70)
        // fall on the background, away from both children.
        dialog.setGeometry(100, 100, 200, 100);
    }

    // A move over the dialog's own point `local` with `buttons` held.
    void moveTo(const QPoint& local, Qt::MouseButtons buttons) {
        // The global point is taken from the dialog's current position, so after each move the
        // next event is relative to where the dialog now is.
        const QPoint global = dialog.mapToGlobal(local);
        // A move event carries no triggering button; the held buttons go in the buttons state.
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
    }
    void press(const QPoint& local, Qt::MouseButton button) {
        const QPoint global = dialog.mapToGlobal(local);
        // A press names its button both as the trigger and as the only held button.
        QMouseEvent event(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &event);
    }
};

}  // namespace

class FrameLessDialogTest : public QObject {
    Q_OBJECT

private slots:
    void windowFlags();
    void resizeZones_data();
    void resizeZones();
    void noZonesWithoutResizing();
    void drag_data();
    void drag();
    void dragFromALabelFollowsEveryStep();
    void noDragAfterRelease();
    void centring_data();
    void centring();
    void centringOverTheParentWidget();
    void topLevelAncestor();
};

void FrameLessDialogTest::windowFlags() {
    QWidget window;
    FrameLessDialog plain(&window);
    QVERIFY(plain.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(plain.windowType(), Qt::Dialog);

    FrameLessDialog resizable(&window, true, 4);
    // Comparing as int proves the resizable dialog carries no other window hints besides these
    // two.
    QCOMPARE(int(resizable.windowFlags()), int(Qt::Dialog | Qt::FramelessWindowHint));
}

// For a 200 x 100 dialog with border 4, the bands are 4 pixels wide: x 0 to 3 is left and x 196 to
// 199 is right. So (4, 50) is inside, with code 0, while (196, 50) is in the right band. With
// border 0 even the corners give 0.
void FrameLessDialogTest::resizeZones_data() {
    QTest::addColumn<int>("border");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("zone");

    QTest::newRow("top left") << 4 << QPoint(0, 0) << 13;
    QTest::newRow("top right") << 4 << QPoint(196, 0) << 14;
    QTest::newRow("left") << 4 << QPoint(3, 50) << 10;
    QTest::newRow("right") << 4 << QPoint(196, 50) << 11;
    QTest::newRow("top") << 4 << QPoint(100, 3) << 12;
    QTest::newRow("bottom") << 4 << QPoint(100, 96) << 15;
    QTest::newRow("inside") << 4 << QPoint(100, 50) << 0;
    QTest::newRow("bottom left") << 4 << QPoint(3, 99) << 16;
    QTest::newRow("bottom right") << 4 << QPoint(199, 96) << 17;
    QTest::newRow("just inside the left band") << 4 << QPoint(4, 50) << 0;
    QTest::newRow("border 0, corner") << 0 << QPoint(0, 0) << 0;
    QTest::newRow("border 0, far corner") << 0 << QPoint(199, 99) << 0;
}

// The zone function and the dialog's hit test at global positions agree.
void FrameLessDialogTest::resizeZones() {
    QFETCH(int, border);
    QFETCH(QPoint, point);
    QFETCH(int, zone);

    QCOMPARE(int(FrameLessDialog::resizeZone(point.x(), point.y(), 200, 100, border)), zone);

    FrameLessDialog dialog(nullptr, true, border);
    // Placing the dialog at (300, 200) makes hitTest work on global points; getting the same code
    // as resizeZone shows it subtracts the dialog's position first.
    dialog.setGeometry(300, 200, 200, 100);
    QCOMPARE(int(dialog.hitTest(QPoint(300, 200) + point)), zone);
}

// Zones need the resize flag: a default dialog and one with border 4 but no resize flag both
// report 0, even at corners and on the bands.
void FrameLessDialogTest::noZonesWithoutResizing() {
    FrameLessDialog plain(nullptr);
    plain.setGeometry(300, 200, 200, 100);
    FrameLessDialog fixed(nullptr, false, 4);
    fixed.setGeometry(300, 200, 200, 100);
    for (const QPoint& p : {QPoint(0, 0), QPoint(199, 99), QPoint(100, 2), QPoint(2, 50)}) {
        QCOMPARE(int(plain.hitTest(QPoint(300, 200) + p)), 0);
        QCOMPARE(int(fixed.hitTest(QPoint(300, 200) + p)), 0);
    }
}

// Only the left button alone, pressed on the background of a normal window, moves the dialog.
// Being maximized, using the right button, holding both buttons, or pressing on the push button
// keeps it in place.
void FrameLessDialogTest::drag_data() {
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left button on the background") << false << false << int(Qt::LeftButton) << true;
    QTest::newRow("maximized") << true << false << int(Qt::LeftButton) << false;
    QTest::newRow("right button") << false << false << int(Qt::RightButton) << false;
    QTest::newRow("left and right buttons")
        << false << false << int(Qt::LeftButton | Qt::RightButton) << false;
    QTest::newRow("pressed on a push button") << false << true << int(Qt::LeftButton) << false;
}

void FrameLessDialogTest::drag() {
    QFETCH(bool, maximized);
    QFETCH(bool, onButton);
    QFETCH(int, held);
    QFETCH(bool, moves);

    DragFixture f;
    if (maximized) {
        f.dialog.showMaximized();
    } else {
        f.dialog.show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    const QPoint start = f.dialog.pos();

    // For the two-button row the press is a left press, while the move reports both buttons held,
    // so the move itself must not be taken as a drag.
    const Qt::MouseButton first = (held & Qt::LeftButton) ? Qt::LeftButton : Qt::MouseButton(held);
    if (onButton) {
        QTest::mousePress(f.button, first, {}, QPoint(5, 5));
    } else {
        f.press(QPoint(150, 70), first);
    }
    // One move over the background, one over the button.
    f.moveTo(QPoint(160, 75), Qt::MouseButtons(held));
    // The press at (150, 70) and the move to (160, 75) give an expected shift of (10, 5).
    QCOMPARE(f.dialog.pos(), moves ? start + QPoint(10, 5) : start);
    const QPoint afterFirst = f.dialog.pos();
    // A move sent at a point over the push button must leave the dialog where the first move put
    // it.
    f.moveTo(f.button->geometry().center(), Qt::MouseButtons(held));
    QCOMPARE(f.dialog.pos(), afterFirst);
    if (onButton) {
        // Releasing the button that was pressed leaves it in a normal state before the fixture is
        // destroyed.
        QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

void FrameLessDialogTest::dragFromALabelFollowsEveryStep() {
    DragFixture f;
    f.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    const QPoint start = f.dialog.pos();

    // The label ignores the press, which reaches the dialog.
    QTest::mousePress(f.label, Qt::LeftButton, {}, QPoint(5, 5));
    const QPoint grip(15, 55);
    // Steps of one pixel too: no start-drag distance holds the dialog back.
    for (const QPoint& step : {QPoint(1, 0), QPoint(1, 1), QPoint(-40, 30), QPoint(300, -90)}) {
        const QPoint before = f.dialog.pos();
        // mapToGlobal reflects each previous step, so every event moves the dialog by exactly its
        // step from the current position.
        const QPoint global = f.dialog.mapToGlobal(grip) + step;
        QMouseEvent move(QEvent::MouseMove, grip + step, global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&f.dialog, &move);
        QCOMPARE(f.dialog.pos(), before + step);
    }
    // The steps sum to (1 + 1 - 40 + 300, 0 + 1 + 30 - 90) = (262, -59).
    QCOMPARE(f.dialog.pos(), start + QPoint(262, -59));
}

// After a release, a later move that still reports the left button held must not drag the dialog.
void FrameLessDialogTest::noDragAfterRelease() {
    DragFixture f;
    f.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    f.press(QPoint(150, 70), Qt::LeftButton);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(150, 70),
                        f.dialog.mapToGlobal(QPoint(150, 70)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&f.dialog, &release);
    const QPoint start = f.dialog.pos();
    f.moveTo(QPoint(170, 80), Qt::LeftButton);
    QCOMPARE(f.dialog.pos(), start);
}

// With window size target and a 200 x 100 dialog, the offset is (target - dialog) / 2 in integer
// division. 800 x 600 gives (300, 250); 801 x 601 also gives (300, 250); 101 x 81 gives (-99 / 2,
// -19 / 2) = (-49, -9).
void FrameLessDialogTest::centring_data() {
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QPoint>("offset");

    QTest::newRow("smaller dialog") << QSize(800, 600) << QPoint(300, 250);
    QTest::newRow("odd difference, cut toward zero") << QSize(801, 601) << QPoint(300, 250);
    QTest::newRow("larger dialog reaches above and left") << QSize(101, 81) << QPoint(-49, -9);
}

void FrameLessDialogTest::centring() {
    QFETCH(QSize, target);
    QFETCH(QPoint, offset);

    QWidget window;
    window.setGeometry(QRect(QPoint(50, 40), target));
    auto* inner = new QWidget(&window);
    inner->setGeometry(10, 10, 20, 20);
    // The dialog's parent is the small inner widget, yet with true the expected position comes
    // from the top-level window.
    FrameLessDialog dialog(inner);
    dialog.resize(200, 100);
    dialog.centerOnParent(true);
    QCOMPARE(dialog.pos(), window.mapToGlobal(offset));
}

void FrameLessDialogTest::centringOverTheParentWidget() {
    QWidget window;
    window.setGeometry(50, 40, 800, 600);
    auto* inner = new QWidget(&window);
    inner->setGeometry(100, 100, 400, 300);
    FrameLessDialog dialog(inner);
    dialog.resize(200, 100);
    dialog.centerOnParent(false);
    // With false it centres over the direct parent: ((400 - 200) / 2, (300 - 100) / 2) = (100,
    // 100) in the inner widget's coordinates.
    QCOMPARE(dialog.pos(), inner->mapToGlobal(QPoint(100, 100)));

    // With no parent, neither form of centring moves the dialog.
    FrameLessDialog orphan(nullptr);
    orphan.setGeometry(70, 80, 200, 100);
    orphan.centerOnParent(true);
    QCOMPARE(orphan.pos(), QPoint(70, 80));
    orphan.centerOnParent(false);
    QCOMPARE(orphan.pos(), QPoint(70, 80));
}

void FrameLessDialogTest::topLevelAncestor() {
    QWidget window;
    auto* inner = new QWidget(&window);
    FrameLessDialog dialog(inner);
    FrameLessDialog orphan(nullptr);

    // Starting from the dialog or from its parent gives the same window. A widget without a parent
    // gets nullptr, so a top-level widget is never its own ancestor.
    QCOMPARE(FrameLessDialog::topLevelAncestor(&dialog, &dialog), &window);
    QCOMPARE(FrameLessDialog::topLevelAncestor(&dialog, inner), &window);
    QCOMPARE(FrameLessDialog::topLevelAncestor(&orphan, &orphan), nullptr);
    QCOMPARE(FrameLessDialog::topLevelAncestor(&window), nullptr);
    QCOMPARE(FrameLessDialog::topLevelAncestor(inner), &window);
}

QTEST_MAIN(FrameLessDialogTest)
#include "FrameLessDialogTest.moc"
