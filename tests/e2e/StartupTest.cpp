// Start-up as processes, offscreen: the language chosen from the setting and
// the locale, a second start while the first shows its login page, a start
// after the first instance was killed, and the automatic login with a
// password stored in the older form.
#include "Console.h"
#include "Service.h"
#include "app/StoredPassword.h"
#include "platform/DataProtection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

using namespace e2e;

TEST(StartupTest, LanguageFollowsTheSettingElseTheLocale) {
    struct Case {
        const char* locale;
        const char* languageid;  // nullptr: no such key
        unsigned flag;
        const char* file;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", nullptr, 2052, "zh"}, {"zh_CN.UTF-8", "0", 2052, "zh"},
        {"zh_CN.UTF-8", "1042", 1042, "ko"},  {"zh_CN.UTF-8", "1033", 1033, "en"},
        {"ko_KR.UTF-8", nullptr, 1042, "ko"}, {"ko_KR.UTF-8", "0", 1042, "ko"},
        {"ko_KR.UTF-8", "2052", 2052, "zh"},  {"ko_KR.UTF-8", "1033", 1033, "en"},
        {"de_DE.UTF-8", nullptr, 1033, "en"}, {"de_DE.UTF-8", "0", 1033, "en"},
        {"de_DE.UTF-8", "2052", 2052, "zh"},  {"de_DE.UTF-8", "1042", 1042, "ko"},
        {"de_DE.UTF-8", "9999", 9999, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " languageid " +
                     (c.languageid ? c.languageid : "missing"));
        Install install;
        install.writeSettings(
            std::string("[config]\r\n") +
            (c.languageid ? std::string("languageid = ") + c.languageid + "\r\n" : std::string()));
        ConsoleRun run(install, install.environment(c.locale));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesLoginPage(install, run));

        const auto log = install.log();
        const QString file = QString(":/lang/brrigwatch_%1.qm").arg(c.file);
        const int flag = findLine(log, QString("load language flag[%1].").arg(c.flag));
        EXPECT_GE(flag, 0) << dump(log);
        EXPECT_GT(findLine(log, QString("load language file[%1] okay.").arg(file), flag), flag)
            << dump(log);
    }
}

TEST(StartupTest, SecondStartWhileTheFirstShowsItsLoginPageExitsWith255) {
    Install install;
    ConsoleRun first(install, install.environment());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(reachesLoginPage(install, first));

    ConsoleRun second(install, install.environment());
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForExit(kStartMs));
    EXPECT_EQ(second.exitStatus(), 255) << second.output();

    const auto log = install.log();
    const int start = findLine(log, pidLine(second.pid()));
    ASSERT_GE(start, 1) << dump(log);
    EXPECT_EQ(log[start - 1].text, kBeginBanner);
    ASSERT_EQ(start + 2, static_cast<int>(log.size())) << "lines after the restart line\n"
                                                       << dump(log);
    EXPECT_EQ(log[start + 1].text, "Restart rigwatch . ");

    // The first keeps its login page and writes nothing more: SIGTERM, which
    // comes after whatever the second sent it, closes the page, and its end
    // lines follow the restart line.
    EXPECT_TRUE(first.running());
    ASSERT_EQ(::kill(static_cast<pid_t>(first.pid()), SIGTERM), 0);
    ASSERT_TRUE(first.waitForExit(kStartMs)) << "still running after SIGTERM";
    EXPECT_EQ(first.exitStatus(), 252) << first.output();
    const auto after = install.log();
    ASSERT_EQ(after.size(), log.size() + 2) << dump(after);
    EXPECT_EQ(after[log.size()].text, "Login failed ... ");
    EXPECT_EQ(after.back().text, kEndBanner);
}

TEST(StartupTest, KilledFirstInstanceDoesNotBlockTheNextStart) {
    Install install;
    {
        ConsoleRun first(install, install.environment());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(reachesLoginPage(install, first));
        first.kill();
    }
    ConsoleRun next(install, install.environment());
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(reachesLoginPage(install, next));
    const auto log = install.log();
    EXPECT_LT(findLine(log, "Restart rigwatch . ", findLine(log, pidLine(next.pid()))), 0)
        << dump(log);
}

// The automatic login reads a password of the older form and stores it
// protected, leaving every other line as it was. When it cannot be protected
// or the file cannot be written, the older form stays and the log says why;
// the login goes on either way.
TEST(StartupTest, AutomaticLoginProtectsAPasswordOfTheOlderForm) {
    struct Case {
        const char* name;
        const char* problem;  // nullptr: stored protected; else the Error line's start
    };
    const Case cases[] = {
        {"usable key", nullptr},
        {"no key folder", "password not stored: key file["},
        {"read-only settings file", "save file["},
    };
    int net = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service service(++net);
        ASSERT_TRUE(service.bootServerRunning()) << "boot server or database";
        ASSERT_TRUE(service.start()) << "cannot serve on " << service.address();
        Install install;
        QProcessEnvironment env = install.environment();
        const std::string keyFolder = env.value("XDG_CONFIG_HOME").toStdString() + "/rigwatch";
        std::string scrambled = service.password();
        scramblePassword(scrambled.data());
        const std::string head = "[config]\r\nip = " + service.address() + "\r\nauto = true\r\n";
        const std::string tail = "popover = false\r\nrefreshseg = 60\r\n";
        const std::string settings = head + "pwd = " + scrambled + "\r\n" + tail;
        install.writeSettings(settings);
        QStringList launcher;
        if (std::string(c.name) == "no key folder") {
            std::ofstream(keyFolder) << "not a folder";
        } else if (std::string(c.name) == "read-only settings file") {
            ASSERT_EQ(::chmod((install.dir() + "config/rigwatch.ini").c_str(), 0444), 0);
            ASSERT_EQ(::chmod((install.dir() + "config").c_str(), 0555), 0);
            launcher = asOrdinaryUser();
        }

        ConsoleRun run(install, env, launcher);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(reachesMainWindow(install, run));
        const auto log = runLog(install, run);
        const int rewritten =
            findLine(log, "stored password of the older form rewritten in the protected form.");
        const std::string now = install.settings();
        ::chmod((install.dir() + "config").c_str(), 0755);
        if (!c.problem) {
            ASSERT_GE(rewritten, 0) << dump(log);
            EXPECT_EQ(log[rewritten].level, "Info");
            ASSERT_EQ(now.substr(0, head.size()), head) << now;
            const std::size_t end = now.find("\r\n", head.size());
            ASSERT_NE(end, std::string::npos) << now;
            EXPECT_EQ(now.substr(end + 2), tail) << now;
            const QString pwd = QString::fromStdString(now.substr(head.size(), end - head.size()));
            ASSERT_TRUE(pwd.startsWith(QString("pwd = ") + kProtectedPrefix)) << now;
            EXPECT_EQ(readStoredPassword(pwd.mid(6), platform::DataProtection(keyFolder + "/key")),
                      std::optional<QString>(QString::fromStdString(service.password())));
        } else {
            EXPECT_EQ(rewritten, -1) << dump(log);
            EXPECT_EQ(now, settings);
            const int line = findLine(log, c.problem, 0, true);
            ASSERT_GE(line, 0) << dump(log);
            EXPECT_EQ(log[line].level, "Error");
        }
        EXPECT_EQ(now.find(service.password()), std::string::npos);
        for (const LogLine& line : log) {
            EXPECT_FALSE(line.text.contains(QString::fromStdString(service.password())));
        }
    }
}
