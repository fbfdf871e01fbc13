/*
 * Tests setAutoStart against a temporary autostart folder. Each test gets a fresh TempDir, a faked
 * executable folder "Rig Watch/" inside it whose name holds a space, and the autostart override
 * pointing at the "autostart" folder the fixture creates. The destructor clears the override
 * again.
 */
#include "app/AutoStart.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    // stat succeeds for a path of any kind, so this only tells whether something is there.
    return stat(path.c_str(), &st) == 0;
}

class AutoStartTest : public ::testing::Test {
protected:
    // dir_ is declared before executableDir_, so it is built first and its path is ready when this
    // initializer runs.
    AutoStartTest() : executableDir_(dir_.path() + "Rig Watch/") {
        mkdir(folder().c_str(), 0755);
        setAutoStartFolderForTesting(folder());
    }
    ~AutoStartTest() override { setAutoStartFolderForTesting({}); }

    std::string folder() const { return dir_.path() + "autostart"; }
    std::string entryPath() const { return folder() + "/dariridazuzi.desktop"; }

    testsupport::TempDir dir_;
    testsupport::ScopedExecutableDir executableDir_;
};

TEST_F(AutoStartTest, OnTwiceOffThenOffAgainFails) {
    EXPECT_TRUE(setAutoStart(true));
    EXPECT_TRUE(setAutoStart(true));
    // The Exec path is quoted because of the space in "Rig Watch". Turning autostart on twice
    // still leaves exactly this text.
    EXPECT_EQ(dir_.read("autostart/dariridazuzi.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=dariridazuzi\n"
              "Exec=\"" +
                  dir_.path() + "Rig Watch/rigwatch\"\n");

    EXPECT_TRUE(setAutoStart(false));
    EXPECT_FALSE(exists(entryPath()));
    // A second removal fails because no entry is left to delete.
    EXPECT_FALSE(setAutoStart(false));
    EXPECT_FALSE(exists(entryPath()));
}

TEST_F(AutoStartTest, MissingFolderFailsAndIsNotCreated) {
    setAutoStartFolderForTesting(dir_.path() + "none");
    // The folder is never created, so the write has nowhere to go and reports false.
    EXPECT_FALSE(setAutoStart(true));
    EXPECT_FALSE(exists(dir_.path() + "none"));
}

}  // namespace
