// The console started on damaged or odd files, offscreen: settings with bytes
// that are not UTF-8 or a NUL, a settings or report-detail path that holds a
// folder, a FIFO or a link to /dev/zero, the temporary files of unfinished
// saves, and a log file of today that exists already.
#include "Console.h"
#include "OddFiles.h"
#include "Service.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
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

bool keptAs(const std::string& path, OddFile kind) {
    namespace fs = std::filesystem;
    const fs::file_type type = fs::symlink_status(path).type();
    switch (kind) {
        case OddFile::Directory:
            return type == fs::file_type::directory;
        case OddFile::Fifo:
            return type == fs::file_type::fifo;
        case OddFile::DevZeroLink:
            return type == fs::file_type::symlink && fs::read_symlink(path) == "/dev/zero";
    }
    return false;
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

// A folder, a FIFO or a link to /dev/zero at the settings file's path: the
// console neither aborts, nor hangs, nor reads without end. It shows its login
// page, says what it found, and keeps the thing as it is.
TEST(DamagedFilesTest, SettingsPathThatHoldsNoRegularFileShowsTheLoginPage) {
    for (const OddFile kind : {OddFile::Directory, OddFile::Fifo, OddFile::DevZeroLink}) {
        SCOPED_TRACE(testsupport::oddFileName(kind));
        Install install;
        install.writeSettings("");
        const std::string path = install.dir() + "config/rigwatch.ini";
        std::filesystem::remove(path);
        testsupport::makeOddFile(path, kind);

        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        // What a hang would block is let go after the wait, and counted.
        testsupport::FifoWatchdog watchdog(path, 10000);
        ASSERT_TRUE(reachesLoginPage(install, run));
        ASSERT_TRUE(waitForLine(install, "load config file error.", kStartMs))
            << dump(install.log());
        EXPECT_FALSE(watchdog.fired()) << "the console blocked on the FIFO";

        const auto log = runLog(install, run);
        EXPECT_GE(findLine(log, "load language flag[1033]."), 0) << dump(log);
        const int cause = findLine(
            log, QString::fromStdString("settings file[" + path + "] does not load: it is a "), 0,
            true);
        ASSERT_GE(cause, 0) << dump(log);
        EXPECT_EQ(log[cause].level, "Error");
        EXPECT_TRUE(run.running()) << run.output();
        EXPECT_TRUE(keptAs(path, kind));
    }
}

// The same at the report-detail file's path: the main window comes up and
// refreshes, every pending change counts as new, and the thing stays.
TEST(DamagedFilesTest, ReportDetailPathThatHoldsNoRegularFileDoesNotStopTheMainWindow) {
    int net = 30;
    for (const OddFile kind : {OddFile::Directory, OddFile::Fifo, OddFile::DevZeroLink}) {
        SCOPED_TRACE(testsupport::oddFileName(kind));
        Service service(++net);
        ASSERT_TRUE(service.start());
        Install install;
        install.writeSettings(storedLoginSettings(install, service));
        const std::string path = install.dir() + "config/reportdetail.ini";
        testsupport::makeOddFile(path, kind);

        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        testsupport::FifoWatchdog watchdog(path, 10000);
        ASSERT_TRUE(reachesMainWindow(install, run));
        EXPECT_FALSE(watchdog.fired()) << "the console blocked on the FIFO";

        const auto log = runLog(install, run);
        const int cause = findLine(
            log, QString::fromStdString("report detail file[" + path + "] does not load: it is a "),
            0, true);
        ASSERT_GE(cause, 0) << dump(log);
        EXPECT_EQ(log[cause].level, "Error");
        EXPECT_TRUE(keptAs(path, kind));
    }
}

// What earlier saves left when the console ended mid-save goes at the next
// start; nothing else in the folder does.
TEST(DamagedFilesTest, UnfinishedSavesAreRemovedAtStart) {
    Install install;
    install.writeSettings("[config]\r\n");
    const std::vector<std::string> leftovers = {"config/rigwatch.ini.cVugNX",
                                                "config/rigwatch.ini.bak.KqTzwA",
                                                "config/reportdetail.ini.mPlRsd"};
    const std::vector<std::string> others = {"config/rigwatch.ini.backup1",
                                             "config/rigwatch.ini.backup", "config/notes.txt",
                                             "config/reportdetail.ini.1"};
    for (const auto& name : leftovers) {
        std::ofstream(install.dir() + name) << "[config]\r\nip = 1";
    }
    for (const auto& name : others) {
        std::ofstream(install.dir() + name) << "mine";
    }

    ConsoleRun run(install, install.environment());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesLoginPage(install, run));

    const auto log = runLog(install, run);
    for (const auto& name : leftovers) {
        EXPECT_FALSE(install.exists(name)) << name;
        EXPECT_GE(findLine(log, QString::fromStdString("removed unfinished save[" + install.dir() +
                                                       name + "].")),
                  0)
            << dump(log);
    }
    for (const auto& name : others) {
        EXPECT_EQ(install.read(name), "mine") << name;
    }
}

// A log file of today that exists already keeps every byte, also its first
// two: the new lines follow what it held.
TEST(DamagedFilesTest, ExistingLogFileIsAppendedToAndNeverOverwritten) {
    Install install;
    // UTF-16LE lines of an earlier run, without a byte-order mark.
    std::string earlier;
    for (const char c : std::string("00:00:01 [Info] earlier run\r\n")) {
        earlier += c;
        earlier += '\0';
    }
    const std::string name =
        "log/rigwatch-" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-00.log";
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
