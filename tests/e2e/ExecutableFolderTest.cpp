// The console in a folder whose name is not UTF-8 (GBK, Latin-1): its
// settings, its report detail and its log all lie in that folder, the
// language is read from the same settings, and no folder is made elsewhere.
#include "Console.h"
#include "Service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <filesystem>
#include <set>
#include <string>

using namespace e2e;

namespace {

// The entries of `folder` that are folders or links, by name.
std::set<std::string> foldersIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink()) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

}  // namespace

TEST(ExecutableFolderTest, ConfigAndLogLieInAFolderWhoseNameIsNotUtf8) {
    const struct {
        const char* what;
        std::string folder;
    } cases[] = {
        {"GBK", "\xcd\xf8\xb0\xc9\xbc\xe0\xbf\xd8"},
        {"Latin-1", "Caf\xe9"},
    };
    int net = 62;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Service service(net++);
        ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();
        Install install(c.folder);
        const std::string own = install.root() + c.folder + "/";

        // A first start makes config/ for its login page.
        {
            ConsoleRun first(install, install.environment());
            ASSERT_TRUE(first.started());
            ASSERT_TRUE(reachesLoginPage(install, first));
            ASSERT_EQ(::kill(static_cast<pid_t>(first.pid()), SIGTERM), 0);
            ASSERT_TRUE(first.waitForExit(kStartMs)) << "still running after SIGTERM";
            EXPECT_EQ(first.exitStatus(), 252) << first.output();
        }
        EXPECT_TRUE(std::filesystem::is_directory(own + "config"));

        // The next start logs in with the settings written there, in the
        // language they name, and saves its files there at the end.
        install.writeSettings(storedLoginSettings(install, service, "languageid = 2052\r\n"));
        ConsoleRun run(install, install.environment());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install, run));
        ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGTERM), 0);
        ASSERT_TRUE(run.waitForExit(kStartMs)) << "still running after SIGTERM";
        EXPECT_EQ(run.exitStatus(), 0) << run.output();

        const auto log = runLog(install, run);
        EXPECT_GE(findLine(log, "load language flag[2052]."), 0) << dump(log);
        EXPECT_EQ(countLines(log, "failed to locate to config directory."), 0) << dump(log);
        const std::string report = install.read("config/reportdetail.ini");
        for (const PendingChange& change : Service::fixtureChanges()) {
            EXPECT_NE(report.find(change.name + "|" + change.newValues + "\r\n"), std::string::npos)
                << report;
        }
        EXPECT_NE(install.settings().find("colwidth_0 = "), std::string::npos)
            << install.settings();
        EXPECT_EQ(foldersIn(own), (std::set<std::string>{"config", "log"}));
        EXPECT_EQ(foldersIn(install.root()),
                  (std::set<std::string>{"app", c.folder, "home", "runtime"}));
    }
}
