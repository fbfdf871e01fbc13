// The console on a full disk, as an operator meets it: config/ or log/ on a
// small file system that fills while the console runs.

#include "Console.h"
#include "Display.h"
#include "Service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <QDate>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace e2e;

namespace {

// "Enable popover", from the main window's top-left corner.
const QPoint kMainPopover(610, 62);
// The login page's fields, from its top-left corner.
const QPoint kLoginAddress(170, 209);
const QPoint kLoginPassword(170, 245);

// A file system of 64 KiB on one of the install's folders for the object's
// life.
class SmallFolder {
public:
    explicit SmallFolder(std::string folder) : folder_(std::move(folder)) {
        ::mkdir(folder_.c_str(), 0755);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0755") != 0) {
            error_ = std::strerror(errno);
        }
    }
    ~SmallFolder() {
        if (error_.empty()) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;

    bool mounted() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Writes a file until the file system takes no more; true when it is full.
    bool fill() const {
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string block(4096, '\0');
        for (int i = 0; i <= 16 && filler; ++i) {
            filler.write(block.data(), block.size()).flush();
        }
        return !filler;
    }
    // Gives back what fill() took.
    void free() const { std::filesystem::remove(folder_ + "/filler"); }

private:
    std::string folder_;
    std::string error_;
};

}  // namespace

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = std::make_unique<SmallFolder>(install_.dir() + "config");
        if (!config_->mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs on " << install_.dir() << "config ("
                         << config_->error() << "): this test needs root";
        }
        display_ = std::make_unique<Display>(wmHome_.path());
        ASSERT_TRUE(display_->ok()) << display_->error().toStdString();
        service_ = std::make_unique<Service>(1);
        ASSERT_TRUE(service_->bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service_->start()) << "cannot serve on " << service_->address();
    }

    void TearDown() override { config_.reset(); }

    std::string path(const std::string& name) const { return install_.dir() + "config/" + name; }

    // Starts the console with `settings` and `report` in config/, lets it log
    // in by itself, then fills the disk and ticks "Enable popover": that
    // write fails with the Error line `settingsError`.
    std::unique_ptr<ConsoleRun> fillThenTick(const std::string& settings, const std::string& report,
                                             const QStringList& launcher = {}) {
        install_.writeSettings(settings);
        std::ofstream(path("reportdetail.ini"), std::ios::binary) << report;
        QProcessEnvironment env = install_.environment();
        display_->applyTo(env);
        auto run = std::make_unique<ConsoleRun>(install_, env, launcher);
        EXPECT_TRUE(run->started());
        EXPECT_TRUE(reachesMainWindow(install_, *run));
        const std::optional<Window> main =
            display_->waitForWindow(run->pid(), isMainWindow, kStartMs);
        if (!main) {
            ADD_FAILURE() << "no main window\n" << run->output();
            return run;
        }
        EXPECT_EQ(install_.settings(), settings) << "an automatic login saves nothing";
        EXPECT_TRUE(config_->fill()) << "the file system did not fill";
        QThread::msleep(300);
        display_->click(main->rect.topLeft() + kMainPopover);
        EXPECT_TRUE(waitForLine(install_, settingsError(), 10000))
            << "no failed save after the click on \"Enable popover\"\n"
            << dump(install_.log());
        return run;
    }

    void endWithSigterm(ConsoleRun& run) const {
        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
        EXPECT_EQ(run.exitStatus(), 0) << run.output();
    }

    QString saveError(const std::string& name) const {
        return QString::fromStdString("save file[" + path(name) +
                                      "] failed: No space left on device.");
    }
    QString settingsError() const { return saveError("rigwatch.ini"); }

    // Whether the run logged `text` as an Error line.
    static ::testing::AssertionResult loggedError(const std::vector<LogLine>& log,
                                                  const QString& text) {
        const int at = findLine(log, text);
        if (at >= 0 && log[at].level == "Error") {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no Error line \"" << text.toStdString() << "\"\n"
                                             << dump(log);
    }

    testsupport::TempDir wmHome_;
    Install install_;
    std::unique_ptr<SmallFolder> config_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Service> service_;
};

// The disk fills after the login: the check-box write and the report's save
// at the end that SIGTERM brings each fail with an Error line naming the file
// and the cause, and both files keep every byte they held.
TEST_F(FullDiskTest, SavesOnAFullDiskLeaveTheFilesAsTheyWere) {
    const std::string settings =
        storedLoginSettings(install_, *service_, {}, "popover = false\r\n");
    // An older value of a machine whose change is pending: the end rewrites it.
    const std::string report = "PC-02|older cpu,older board,older memory,older display\r\n";
    const auto run = fillThenTick(settings, report);
    ASSERT_NO_FATAL_FAILURE(endWithSigterm(*run));

    EXPECT_EQ(install_.settings(), settings);
    EXPECT_EQ(install_.read("config/reportdetail.ini"), report);
    const auto log = runLog(install_, *run);
    EXPECT_TRUE(loggedError(log, settingsError()));
    EXPECT_TRUE(loggedError(log, saveError("reportdetail.ini")));
    EXPECT_EQ(log.back().text, kEndBanner) << dump(log);
}

// A folder that takes no new file: the files are written where they stand. A
// write with no room for its bytes leaves the old ones whole; one that fits
// in the room the file has goes through.
TEST_F(FullDiskTest, InPlaceSavesOnAFullDiskKeepTheOldBytesOrWriteThemWhole) {
    // 4090 bytes: the key that the tick adds takes the file past its 4 KiB.
    std::string settings = storedLoginSettings(install_, *service_);
    settings += "note = " + std::string(4090 - settings.size() - 9, 'x') + "\r\n";
    ASSERT_EQ(settings.size(), 4090u);
    const std::string report = "PC-02|older cpu,older board,older memory,older display\r\n";
    ASSERT_EQ(::chmod(path("").c_str(), 0555), 0);
    const auto run = fillThenTick(settings, report, asOrdinaryUser());
    ASSERT_NO_FATAL_FAILURE(endWithSigterm(*run));

    EXPECT_EQ(install_.settings(), settings);
    std::string written;
    for (const PendingChange& change : Service::fixtureChanges()) {
        written += change.name + "|" + change.newValues + "\r\n";
    }
    EXPECT_EQ(install_.read("config/reportdetail.ini"), written);
    const auto log = runLog(install_, *run);
    EXPECT_TRUE(loggedError(log, settingsError()));
    EXPECT_EQ(findLine(log, saveError("reportdetail.ini")), -1) << dump(log);
}

// A first start on a full disk: the typed login leaves an empty settings file
// and logs its failed save; the main window polls the service of the login.
TEST_F(FullDiskTest, FirstLoginOnAFullDiskPollsTheServiceItLoggedInTo) {
    ASSERT_TRUE(config_->fill()) << "the file system did not fill";
    QProcessEnvironment env = install_.environment();
    display_->applyTo(env);
    ConsoleRun run(install_, env);
    ASSERT_TRUE(run.started());
    const auto page = display_->waitForWindow(run.pid(), isLoginPage, kStartMs);
    ASSERT_TRUE(page) << run.output();
    display_->click(page->rect.topLeft() + kLoginAddress);
    display_->type(QString::fromStdString(service_->address()));
    display_->click(page->rect.topLeft() + kLoginPassword);
    display_->type(QString::fromStdString(service_->password()));
    display_->key("Return");
    ASSERT_TRUE(reachesMainWindow(install_, run)) << dump(install_.log());
    ASSERT_TRUE(display_->waitForWindow(run.pid(), isMainWindow, kStartMs));

    EXPECT_EQ(install_.settings(), "");
    const auto log = runLog(install_, run);
    EXPECT_TRUE(loggedError(log, settingsError()));
    EXPECT_EQ(findLine(log, "Refresh stopped: no answer from the service."), -1) << dump(log);
    ASSERT_NO_FATAL_FAILURE(endWithSigterm(run));
}

// log/ fills while lines come, one a second, then is freed: a line that did
// not fit whole left nothing of itself, so every line of the file holds one
// time and ends with its CR LF.
TEST(FullLogFolderTest, ALineThatDoesNotFitLeavesNothingBehind) {
    Install install;
    const SmallFolder logFolder(install.dir() + "log");
    if (!logFolder.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs on " << install.dir() << "log (" << logFolder.error()
                     << "): this test needs root";
    }
    Service service(47);
    ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
    ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();
    install.writeSettings(storedLoginSettings(install, service, {}, "refreshseg = 1\r\n"));
    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesMainWindow(install, run));

    // Each tick stops at the machine list and logs that it did.
    const QString stopped = "Refresh stopped: no answer from the service.";
    sim::Faults faults;
    faults.onlySql = "select machine from tPcBaseInfo";
    faults.closeWithoutReply = true;
    service.simulator().setFaults(faults);
    ASSERT_TRUE(waitForLine(install, stopped, kStartMs)) << dump(install.log());
    const auto stops = [&] {
        const auto log = install.log();
        return std::count_if(log.begin(), log.end(),
                             [&](const LogLine& line) { return line.text == stopped; });
    };

    // The lines go on into the file's last block until one no longer fits.
    const std::string name =
        "log/rigwatch-" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-00.log";
    ASSERT_TRUE(logFolder.fill()) << "the file system did not fill";
    std::size_t size = install.read(name).size();
    ASSERT_TRUE(waitFor(
        [&] {
            QThread::msleep(3000);
            const std::size_t now = install.read(name).size();
            return std::exchange(size, now) == now;
        },
        90000))
        << "the log went on growing on a full file system";
    logFolder.free();
    const auto before = stops();
    ASSERT_TRUE(waitFor([&] { return stops() >= before + 2; }, kStartMs)) << dump(install.log());
    ASSERT_TRUE(run.running()) << run.output();

    const std::string bytes = install.read(name);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.size() % 2, 0u);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                            static_cast<int>(bytes.size() / 2 - 1));
    EXPECT_TRUE(text.endsWith("\r\n"));
    const QRegularExpression time(R"(\d\d:\d\d:\d\d \[)");
    const QRegularExpression start(R"(^\d\d:\d\d:\d\d \[(Info|Warning|Error)\] )");
    const QStringList lines = text.split("\r\n");
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(start.match(lines[i]).hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(lines[i].count(time), 1) << lines[i].toStdString();
    }
}

// The disk fills after the login, with a column hidden in the column chooser:
// the column settings that the window saves as it goes at SIGTERM fail with an
// Error line before main's end lines, and the file keeps every byte it held.
TEST_F(FullDiskTest, FailedColumnSaveAtTheEndIsLoggedBeforeTheEndLines) {
    const std::string settings =
        storedLoginSettings(install_, *service_, {}, "colvisable_3 = 0\r\n");
    install_.writeSettings(settings);
    const auto run = std::make_unique<ConsoleRun>(install_, install_.environment());
    ASSERT_TRUE(run->started());
    ASSERT_TRUE(reachesMainWindow(install_, *run));
    ASSERT_TRUE(config_->fill()) << "the file system did not fill";
    ASSERT_NO_FATAL_FAILURE(endWithSigterm(*run));

    EXPECT_EQ(install_.settings(), settings);
    const auto log = runLog(install_, *run);
    ASSERT_GE(log.size(), 2u) << dump(install_.log());
    const int end = static_cast<int>(log.size()) - 2;
    EXPECT_EQ(log[end].text, "rigwatch:stoped.") << dump(log);
    EXPECT_EQ(log.back().text, kEndBanner) << dump(log);
    const int saved = findLine(log, settingsError());
    ASSERT_GE(saved, 0) << dump(log);
    EXPECT_EQ(log[saved].level, "Error");
    EXPECT_LT(saved, end);
    EXPECT_EQ(findLine(log, settingsError(), saved + 1), -1) << "one save, one line\n" << dump(log);
}
