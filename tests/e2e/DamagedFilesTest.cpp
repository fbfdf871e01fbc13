// The console started on damaged or odd files, offscreen: settings with bytes
// that are not UTF-8 or a NUL, a FIFO at the settings or the report-detail
// path, and a log file of today that exists already, whole or cut off in the
// middle of a UTF-16 unit.
#include "Console.h"
#include "OddFiles.h"
#include "Service.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

using namespace e2e;
using testsupport::OddFile;

namespace {

int count(const std::vector<LogLine>& log, const QString& level, const QString& text) {
    int n = 0;
    for (const LogLine& line : log) {
        n += line.level == level && line.text == text;
    }
    return n;
}

bool isFifo(const std::string& path) {
    return std::filesystem::symlink_status(path).type() == std::filesystem::file_type::fifo;
}

// A line of an earlier run, as UTF-16LE bytes.
std::string earlierRunLine() {
    std::string bytes;
    for (const char c : std::string("00:00:01 [Info] earlier run\r\n")) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Today's first log file, from the install's folder.
std::string todaysLogName() {
    return "log/rigwatch-" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-00.log";
}

}  // namespace

// One byte that is not UTF-8, or a NUL, no longer keeps the operator out: the
// stored login logs in by itself, and the log says once what it found.
TEST(DamagedFilesTest, SettingsWithBytesThatAreNotUtf8StillLogInByThemselves) {
    const struct {
        const char* name;
        std::string before;  // ahead of the stored login
    } cases[] = {
        {"0xE9 in a comment", "; caf\xE9\r\n"},
        {"NUL byte", std::string("group = a\0b\r\n", 13)},
    };
    int net = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service(++net);
        ASSERT_TRUE(service.start());
        Install install;
        const std::string settings = storedLoginSettings(install, service, c.before);
        install.writeSettings(settings);

        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install, run));

        const auto log = runLog(install, run);
        const QString path = QString::fromStdString(install.dir() + "config/rigwatch.ini");
        EXPECT_EQ(
            count(log, "Error", "settings file[" + path + "] holds bytes that could not be read."),
            1)
            << dump(log);
        EXPECT_LT(findLine(log, "load config file error."), 0) << dump(log);
        // Logging in by itself writes nothing.
        EXPECT_EQ(install.settings(), settings);
        EXPECT_FALSE(install.exists("config/rigwatch.ini.bak"));
    }
}

// A FIFO at the settings file's path, which an open would block on for ever:
// the console neither aborts nor hangs. It shows its login page, says what it
// found, and keeps the FIFO as it is.
TEST(DamagedFilesTest, SettingsPathThatHoldsAFifoShowsTheLoginPage) {
    Install install;
    install.writeSettings("");
    const std::string path = install.dir() + "config/rigwatch.ini";
    std::filesystem::remove(path);
    testsupport::makeOddFile(path, OddFile::Fifo);

    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    // What a hang would block is let go after the wait, and counted.
    testsupport::FifoWatchdog watchdog(path, 10000);
    ASSERT_TRUE(reachesLoginPage(install, run));
    ASSERT_TRUE(waitForLine(install, "load config file error.", kStartMs)) << dump(install.log());
    EXPECT_FALSE(watchdog.fired()) << "the console blocked on the FIFO";

    const auto log = runLog(install, run);
    EXPECT_GE(findLine(log, "load language flag[1033]."), 0) << dump(log);
    const int cause = findLine(
        log, QString::fromStdString("settings file[" + path + "] does not load: it is a FIFO."));
    ASSERT_GE(cause, 0) << dump(log);
    EXPECT_EQ(log[cause].level, "Error");
    EXPECT_TRUE(run.running()) << run.output();
    EXPECT_TRUE(isFifo(path));
}

// The same at the report-detail file's path: the main window comes up and
// refreshes, every pending change counts as new, and the FIFO stays.
TEST(DamagedFilesTest, ReportDetailPathThatHoldsAFifoDoesNotStopTheMainWindow) {
    Service service(31);
    ASSERT_TRUE(service.start());
    Install install;
    install.writeSettings(storedLoginSettings(install, service));
    const std::string path = install.dir() + "config/reportdetail.ini";
    testsupport::makeOddFile(path, OddFile::Fifo);

    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    testsupport::FifoWatchdog watchdog(path, 10000);
    ASSERT_TRUE(reachesMainWindow(install, run));
    EXPECT_FALSE(watchdog.fired()) << "the console blocked on the FIFO";

    const auto log = runLog(install, run);
    const int cause = findLine(log, QString::fromStdString("report detail file[" + path +
                                                           "] does not load: it is a FIFO."));
    ASSERT_GE(cause, 0) << dump(log);
    EXPECT_EQ(log[cause].level, "Error");
    EXPECT_TRUE(isFifo(path));
}

// A log file of today that exists already keeps every byte, also its first
// two: the new lines follow what it held.
TEST(DamagedFilesTest, ExistingLogFileIsAppendedToAndNeverOverwritten) {
    Install install;
    // UTF-16LE lines of an earlier run, without a byte-order mark.
    const std::string earlier = earlierRunLine();
    const std::string name = todaysLogName();
    std::filesystem::create_directories(install.dir() + "log");
    std::ofstream(install.dir() + name, std::ios::binary) << earlier;

    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesLoginPage(install, run));

    const std::string bytes = install.read(name);
    ASSERT_GT(bytes.size(), earlier.size());
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    const auto log = install.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].level, "Info") << dump(log);
    EXPECT_EQ(log[0].text, "earlier run") << dump(log);
    EXPECT_GT(findLine(log, pidLine(run.pid())), 0) << dump(log);
}

// A log file of today that ends in the middle of a UTF-16 unit (a run killed
// while it wrote) gets one zero byte that completes the unit: every byte
// stays, and the lines of the next run start at an even offset.
TEST(DamagedFilesTest, LogFileOfOddLengthIsCompletedBeforeTheNextRunsLines) {
    Install install;
    const std::string earlier = "\xFF\xFE" + earlierRunLine() + "x";
    const std::string name = todaysLogName();
    std::filesystem::create_directories(install.dir() + "log");
    std::ofstream(install.dir() + name, std::ios::binary) << earlier;

    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesLoginPage(install, run));

    const std::string bytes = install.read(name);
    ASSERT_GT(bytes.size(), earlier.size() + 1);
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    EXPECT_EQ(bytes[earlier.size()], '\0');
    EXPECT_EQ(bytes.size() % 2, 0u);
    const std::string added = bytes.substr(earlier.size() + 1);
    const QStringList lines = QString::fromUtf16(reinterpret_cast<const char16_t*>(added.data()),
                                                 static_cast<int>(added.size() / 2))
                                  .split("\r\n");
    const QRegularExpression whole(R"(^\d\d:\d\d:\d\d \[(Info|Warning|Error)\] )");
    ASSERT_GE(lines.size(), 2);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(whole.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
    EXPECT_GT(findLine(install.log(), pidLine(run.pid())), 0) << dump(install.log());
}
