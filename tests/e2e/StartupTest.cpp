// Start-up as processes, offscreen: the language chosen from the setting and
// the locale, a second start while the first shows its login page, and a
// start after the first instance was killed.
#include "Console.h"

#include <gtest/gtest.h>

#include <QThread>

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

    // The first keeps its login page and writes nothing more.
    QThread::msleep(500);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(install.log().size(), log.size()) << dump(install.log());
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
