#include "TempDir.h"
#include "platform/AutoStartEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct ExecCase {
    const char* name;
    std::string path;
    std::string exec;  // the Exec value as written in the file
};

class DesktopExecArgument : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecArgument, QuotesAndEscapesAsDesktopEntriesRequire) {
    EXPECT_EQ(platform::desktopExecArgument(GetParam().path), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopExecArgument,
    ::testing::Values(
        ExecCase{"plain", "/opt/rigwatch/rigwatch", "\"/opt/rigwatch/rigwatch\""},
        ExecCase{"blanksAndParentheses", "/opt/Program Files (x86)/Tool/app",
                 "\"/opt/Program Files (x86)/Tool/app\""},
        // A quoted backslash is "\\" by the quoting rule, each of those
        // doubled again by the string escapes.
        ExecCase{"backslash", "/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        ExecCase{"dollarBacktickQuote", "/opt/$x`y\"z", "\"/opt/\\\\$x\\\\`y\\\\\"z\""},
        ExecCase{"percentIsNoFieldCode", "/opt/100%/app %f", "\"/opt/100%%/app %%f\""},
        ExecCase{"otherReservedCharacters", "/opt/~a'b<c>|&;*?#", "\"/opt/~a'b<c>|&;*?#\""},
        ExecCase{"lineBreaksAndTab", "/opt/a\nb\tc\rd", "\"/opt/a\\nb\\tc\\rd\""},
        ExecCase{"utf8", "/opt/\xe5\xb7\xa5\xe5\x85\xb7/app",
                 "\"/opt/\xe5\xb7\xa5\xe5\x85\xb7/app\""},
        ExecCase{"otherControlCharacter", std::string("/opt/a\x01z"), ""},
        ExecCase{"notUtf8", "/opt/\xff\xfe/app", ""},
        ExecCase{"truncatedUtf8", "/opt/\xe5\xb7", ""}),
    [](const ::testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

TEST(AutoStartEntry, WritesTheEntryTwiceRemovesItOnceAndThenFails) {
    testsupport::TempDir dir;
    const platform::AutoStartEntry entry(dir.path() + "autostart", "dariridazuzi.desktop");
    ASSERT_EQ(mkdir((dir.path() + "autostart").c_str(), 0755), 0);
    const std::string expected =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=dariridazuzi\n"
        "Exec=\"/opt/Rig Watch/rigwatch\"\n";

    EXPECT_TRUE(entry.write("/opt/Rig Watch/rigwatch"));
    EXPECT_TRUE(entry.write("/opt/Rig Watch/rigwatch"));
    EXPECT_EQ(dir.read("autostart/dariridazuzi.desktop"), expected);
    struct stat st;
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_TRUE(entry.remove());
    EXPECT_FALSE(exists(entry.path()));
    EXPECT_FALSE(entry.remove());
}

TEST(AutoStartEntry, RefusesWhatItCannotWriteAndKeepsTheOldEntry) {
    testsupport::TempDir dir;
    const platform::AutoStartEntry entry(dir.path().substr(0, dir.path().size() - 1), "x.desktop");
    ASSERT_TRUE(entry.write("/opt/old"));

    EXPECT_FALSE(entry.write("/opt/bad\x02name"));
    EXPECT_FALSE(entry.write(""));
    EXPECT_NE(dir.read("x.desktop").find("Exec=\"/opt/old\"\n"), std::string::npos);

    const platform::AutoStartEntry missingFolder(dir.path() + "none", "x.desktop");
    EXPECT_FALSE(missingFolder.write("/opt/app"));
    EXPECT_FALSE(missingFolder.remove());
}

// Writing and then removing the entry as a user without write permission to
// its folder: this user, or when it is root (which may write anyway), a child
// process switched to "nobody". Bit 0: write succeeded, bit 1: remove
// succeeded; -1 when no such user could be taken on.
int writeAndRemoveWithoutRoot(const platform::AutoStartEntry& entry) {
    const auto attempt = [&] {
        return (entry.write("/opt/other") ? 1 : 0) | (entry.remove() ? 2 : 0);
    };
    if (geteuid() != 0) {
        return attempt();
    }
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(100);
        }
        _exit(attempt());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 100) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(AutoStartEntry, FailsInAFolderWithoutWritePermission) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "locked";
    const platform::AutoStartEntry entry(folder, "dariridazuzi.desktop");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(entry.write("/opt/app"));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    const int results = writeAndRemoveWithoutRoot(entry);
    chmod(folder.c_str(), 0755);
    if (results < 0) {
        GTEST_SKIP() << "no user without write permission could be taken on";
    }
    EXPECT_EQ(results, 0) << "bit 0: write succeeded, bit 1: remove succeeded";
    EXPECT_EQ(dir.read("locked/dariridazuzi.desktop"),
              "[Desktop Entry]\nType=Application\nName=dariridazuzi\nExec=\"/opt/app\"\n");
}

}  // namespace
