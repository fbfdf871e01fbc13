// The main window in the three languages against the simulator's demo data:
// texts, the fixed tree width, the title bar's look and its images. Saves a
// picture of each into the build folder (main_<lang>.png).
#include "ConsoleFixture.h"
#include "Pixels.h"
#include "WindowAccess.h"
#include "app/brRigWatch.h"
#include "views/BrAbstractTableView.h"

#include "simulator/Demo.h"
#include "views/ClientTreeItem.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

using namespace apptest;

namespace {

// The loopback net of this folder's tests.
constexpr int kNet = 11;

}  // namespace

// Each data row installs one language's translator, builds a window over the demo data, checks its
// texts, sizes and title-bar pixels, and saves a screenshot; rows share nothing but the host
// counter.
class WindowPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void window_data();
    void window();

private:
    // Raised before each row's fixture, so every row's console gets its own host number on kNet.
    int host_ = 0;
};

void WindowPicturesTest::initTestCase() {
    // Made once before all rows, because each row's image.save into this folder fails without it;
    // mkpath also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(QStringLiteral(RIGWATCH_PICTURE_DIR)));
}

void WindowPicturesTest::window_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QString>("allNode");
    QTest::newRow("en") << "en"
                        << "Skyforge Hardware Monitoring Tool"
                        << "Confrim Change"
                        << "set visible columns"
                        << "All Workstations";
    QTest::newRow("zh") << "zh" << QString::fromUtf8("天锻硬件变更监控工具")
                        << QString::fromUtf8("确认变更") << QString::fromUtf8("设置显示列")
                        << QString::fromUtf8("所有客户机");
    // No Korean text for the chooser link: it stays English.
    QTest::newRow("ko") << "ko" << QString::fromUtf8("Nulvane 하드웨어 변경 모니터링 도구")
                        << QString::fromUtf8("변경 확인") << "set visible columns"
                        << QString::fromUtf8("모든 클라이언트");
}

void WindowPicturesTest::window() {
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, confirm);
    QFETCH(QString, chooser);
    QFETCH(QString, allNode);

    QTranslator translator;
    // Loaded from the Qt resource and installed before the window is built, so every text the
    // window sets up at construction comes out in this row's language.
    QVERIFY(translator.load(QStringLiteral(":/lang/brrigwatch_%1.qm").arg(lang)));
    QCoreApplication::installTranslator(&translator);

    ConsoleFixture console(kNet, ++host_);
    console.env().writeServiceSettings("popover = false\r\nonlychange = false\r\n");
    // The demo rows are stamped from the current time and stored before the service starts.
    QVERIFY(console.env().service().exec(sim::demoSql(QDateTime::currentSecsSinceEpoch())));
    QVERIFY(console.env().startService());
    brRigWatch& w = console.build();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1000, 700));

    // The window title stays the same in every language. The translated title is checked on the
    // title bar's label instead, which may carry more text, hence contains rather than equality.
    QCOMPARE(w.windowTitle(), QStringLiteral("brRigWatch"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.minimumSize(), QSize(960, 640));
    QCOMPARE(w.maximumSize(), QSize(5000, 1000));
    auto* label = child<QWidget>(w, "TitleBar")->findChild<QLabel*>("label");
    QVERIFY2(label->text().contains(title), qPrintable(label->text()));
    QCOMPARE(child<QPushButton>(w, "Btn_ConfirmHardware")->text(), confirm);
    QCOMPARE(child<QPushButton>(w, "contentSelectorBtn")->text(), chooser);
    QCOMPARE(Access::allNode(w)->columnData(0).text, allNode);
    // Both hardware buttons start disabled, yet each still carries its icon.
    QVERIFY(!child<QPushButton>(w, "Btn_ConfirmHardware")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "Btn_HardwareInfo")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "Btn_ConfirmHardware")->icon().isNull());
    QVERIFY(!child<QPushButton>(w, "Btn_HardwareInfo")->icon().isNull());

    // Gives the event loop 50 ms to finish pending paints before the grab.
    QTest::qWait(50);
    const QImage image = w.grab().toImage();
    QVERIFY(image.save(QStringLiteral(RIGWATCH_PICTURE_DIR "/main_%1.png").arg(lang)));

    // The title bar is blue, its buttons show their white images.
    const QRect bar = pixels::areaOf(w, child<QWidget>(w, "TitleBar"));
    QCOMPARE(bar.height(), 40);
    // More than half the bar must be exactly this colour. If the bar spans the window's 1000
    // pixels at its checked 40 high, that is more than 20000 of its 40000 pixels.
    QVERIFY(pixels::count(image, QColor(0x6f, 0xbf, 0xf7), bar) > bar.width() * bar.height() / 2);
    for (const char* name : {"btnMin", "btnMax", "BtnExit"}) {
        const QRect button = pixels::areaOf(w, child<QWidget>(w, name));
        QVERIFY2(!button.isEmpty(), name);
        QVERIFY2(pixels::count(image, Qt::white, button) >= 10, name);
    }

    // The tree keeps its 160 pixels; the table takes the rest.
    auto* tree = child<QTreeView>(w, "treeView");
    QCOMPARE(tree->width(), 160);
    const int tableWidth = table(w)->width();
    // Widening by 400, to 1400, must give all 400 pixels to the table while the tree stays 160.
    // QTRY waits for the layout to follow the resize.
    w.resize(1400, 800);
    QTRY_COMPARE(w.width(), 1400);
    QTRY_COMPARE(table(w)->width(), tableWidth + 400);
    QCOMPARE(tree->width(), 160);

    console.closeWindow();
    // Removed after the window is closed, so the next row's window is translated by its own file
    // alone.
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(WindowPicturesTest)
#include "WindowPicturesTest.moc"
