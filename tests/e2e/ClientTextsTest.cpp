// Hardware texts that clients report, shaped like the table's cell markup or
// like HTML, as a person sees them in the built console: an unchanged
// machine's texts show no red, no bar and no image in the table or in its
// detail dialog, and a text naming a FIFO as an image holds nothing.
#include "Console.h"
#include "Display.h"
#include "Pixels.h"
#include "Service.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cerrno>
#include <ctime>
#include <string>

using namespace e2e;

namespace {

// From the main window's top-left corner (the form's fixed layout).
const QPoint kTreeAllNode(60, 57);     // "All Workstations"
const QPoint kMainFirstRow(400, 128);  // middle of the table's first row
const QRect kTableArea(170, 100, 820, 540);

const QColor kProgressFill(60, 160, 238);
const QColor kYellow(255, 255, 0);
const QColor kImage(0, 200, 0);  // the image file that a text names

// The detail dialog: 500 x 360, neither the login page nor the main window.
bool isDetailDialog(const Window& w) {
    return w.rect.width() >= 480 && w.rect.width() <= 560 && w.rect.height() >= 340 &&
           w.rect.height() <= 420;
}

// A group "%r|Forged" (id 3, after the fixture's two) whose machines hold
// `texts` as their accepted hardware: name, mainboard, cpu, memory, display,
// resolution and refresh rate. Older than the fixture's machines, with
// nothing reported.
struct Machine {
    std::string name, mainboard, cpu, memory, display, resolution, refresh;
};

std::string forgedGroupSql(const std::vector<Machine>& machines) {
    const std::string when = std::to_string(std::time(nullptr) - 20 * 86400);
    std::string sql = "BEGIN;\nINSERT INTO tGroup VALUES ('3', '%r|Forged');\n";
    for (const Machine& m : machines) {
        const std::string name = sqlQuote(m.name);
        sql += "INSERT INTO tPcBaseInfo VALUES (" + name + ");\n";
        sql += "INSERT INTO tClientGroup VALUES (" + name + ", '3');\n";
        sql += "INSERT INTO tClient VALUES (" + name + ", " + sqlQuote(m.mainboard) + ", " +
               sqlQuote(m.cpu) + ", " + sqlQuote(m.memory) + ", " + sqlQuote(m.display) + ", " +
               sqlQuote(m.resolution) + ", " + sqlQuote(m.refresh) + ", " + when + ", 1000);\n";
        sql += "INSERT INTO tClientTemperature VALUES (" + name + ", 45, 80, 50, 85);\n";
    }
    return sql + "COMMIT;\n";
}

}  // namespace

class ClientTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int net = 0;
        display_ = std::make_unique<Display>(wmHome_.path(), Desktop::WithTray);
        ASSERT_TRUE(display_->ok()) << display_->error().toStdString();
        service_ = std::make_unique<Service>(++net);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(kImage);
        ASSERT_TRUE(image.save(QString::fromStdString(files_.file("green.png"))));
        image_ = files_.file("green.png");
    }

    // Starts the console, logged in by itself with a refresh every 2 s; the
    // main window once its first refresh has run.
    std::optional<Window> start(std::unique_ptr<ConsoleRun>& run) {
        if (!service_->start()) {
            ADD_FAILURE() << "cannot serve on " << service_->address();
            return std::nullopt;
        }
        install_.writeSettings(storedLoginSettings(install_, *service_, {}, "refreshseg = 2\r\n"));
        QProcessEnvironment env = install_.environment();
        display_->applyTo(env);
        run = std::make_unique<ConsoleRun>(install_, env);
        if (!run->started() || !reachesMainWindow(install_, *run)) {
            ADD_FAILURE() << "no first refresh\n" << dump(install_.log()) << run->output();
            return std::nullopt;
        }
        return display_->waitForWindow(run->pid(), isMainWindow, kStartMs);
    }

    // Picks the group "%r|Forged" in the tree: the table shows its machines.
    void pickForgedGroup(const Window& main) const {
        display_->click(main.rect.topLeft() + kTreeAllNode);
        for (int i = 0; i < 3; ++i) {
            display_->key("Down");
        }
    }

    // The picture of `area` of the screen once it held still over a tick.
    QImage settled(const QRect& area) {
        display_->moveMouse(QPoint(5, 5));
        QImage picture;
        const bool still = waitFor(
            [&] {
                const QImage before = display_->screenshot().copy(area);
                const int from = ticks(*service_);
                if (!waitFor([&] { return ticks(*service_) >= from + 2; }, kStartMs)) {
                    return false;
                }
                picture = display_->screenshot().copy(area);
                return picture == before;
            },
            kStartMs);
        EXPECT_TRUE(still) << "the picture never held still";
        return picture;
    }

    testsupport::TempDir wmHome_;
    testsupport::TempDir files_;
    std::string image_;
    Install install_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Service> service_;
};

// Two machines whose accepted texts ask for every look of the table's
// markup, or hold HTML: their rows show the texts in black, and the detail
// dialog of the first shows no red either.
TEST_F(ClientTextsTest, UnchangedMachineWithMarkupTextsShowsNoRedBarOrImage) {
    ASSERT_TRUE(service_->simulator().exec(forgedGroupSql({
        {"%p|50", "%i|" + image_ + "|x", "%r|Intel Core i5-12400F", "%p|50", "%p|75|GPU", "%c|1",
         "%y|x"},
        {"<b>x</b>", "<img src=\"" + image_ + "\">", "%r|", "%y|16 GB", "%i|" + image_, "%r|x",
         "<b>60</b>"},
    })));
    std::unique_ptr<ConsoleRun> run;
    const auto main = start(run);
    ASSERT_TRUE(main);
    pickForgedGroup(*main);

    const QImage table = settled(kTableArea.translated(main->rect.topLeft()));
    table.save("client_texts_table.png");
    const QRect all = table.rect();
    EXPECT_EQ(redPixels(table, all), 0) << "a text is drawn as a change";
    EXPECT_EQ(pixels::count(table, kProgressFill, all, 8), 0) << "a text is drawn as a bar";
    EXPECT_EQ(pixels::count(table, kImage, all, 8), 0) << "a text is drawn as an image";
    EXPECT_EQ(pixels::count(table, kYellow, all, 8), 0) << "a text is drawn in yellow";
    // The rows are there: dark text where the two machines' rows lie.
    const int dark = pixels::countWhere(table, all, [](QRgb p) { return qGray(p) < 100; });
    EXPECT_GT(dark, 200) << "the group's machines are not shown";

    const QPoint firstRow = main->rect.topLeft() + kMainFirstRow;
    display_->click(firstRow);
    display_->click(firstRow, 3);
    const auto menu = display_->waitForWindow(run->pid(), isMenu, 10000);
    ASSERT_TRUE(menu) << "no menu";
    display_->click(QPoint(menu->rect.center().x(), menu->rect.top() + menu->rect.height() / 4));
    const auto dialog = display_->waitForWindow(run->pid(), isDetailDialog, 10000);
    ASSERT_TRUE(dialog) << "no detail dialog";
    const QImage detail = settled(dialog->rect);
    detail.save("client_texts_detail.png");
    EXPECT_EQ(redPixels(detail, detail.rect()), 0) << "the detail dialog shows red";
    EXPECT_EQ(pixels::count(detail, kImage, detail.rect(), 8), 0);
    display_->key("Escape");
    EXPECT_TRUE(display_->waitForNoWindow(run->pid(), isDetailDialog, 10000));
    EXPECT_TRUE(run->running()) << run->output();
}

// A mainboard text that names a FIFO as an image: the console never opens it
// for reading (it would wait there for a writer for good), and its refreshes
// go on while the row is on the screen.
TEST_F(ClientTextsTest, TextNamingAFifoHoldsNothing) {
    const std::string fifo = files_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(service_->simulator().exec(forgedGroupSql({
        {"PC-FIFO", "%i|" + fifo + "|x", "%i|" + fifo, "16 GB", "RTX 3060", "1920x1080", "60"},
    })));
    std::unique_ptr<ConsoleRun> run;
    const auto main = start(run);
    ASSERT_TRUE(main);
    pickForgedGroup(*main);
    ASSERT_TRUE(waitForTwoTicks(*service_, ticks(*service_))) << "the refreshes stopped";

    // With no reader, a write end opened without waiting fails with ENXIO.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);  // lets a reader that waits there go on
    }
    EXPECT_LT(fd, 0) << "the console opened the FIFO for reading";
    EXPECT_EQ(error, ENXIO);
    EXPECT_TRUE(run->running()) << run->output();
}
