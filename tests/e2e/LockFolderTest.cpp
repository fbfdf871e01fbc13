// The folder of the single-instance lock, as a user meets it: a start over
// ssh or su without XDG_RUNTIME_DIR, a runtime folder that names the home's
// own, one that the console makes itself, and the folders it refuses. Each
// run has file modes hold for it as for an ordinary user.
#include "Console.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace e2e;

namespace {

const std::string kLockFile = "VZQ{7F22132D-4A57-4B46-8506-0F38C588DC87}.lock";
const std::string kViewFile = "VZQ{7F22132D-4A57-4B46-8506-0F38C588DC87}.view";

// The folder that holds an install's executable folder and user folders,
// with a trailing "/".
std::string rootOf(const Install& install) {
    return std::filesystem::path(install.dir()).parent_path().parent_path().string() + "/";
}

// The mode of `path` itself (a link's own); -1 when it is missing.
int modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

struct Place {
    const char* name;
    // Prepares the user's folders and the environment of both starts; gives
    // the folder that must hold the lock.
    std::function<std::string(const std::string& root, QProcessEnvironment& env)> prepare;
};

std::string makeFolder(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
}

}  // namespace

// One console at a time, whatever the mode of the folder that holds the lock:
// the first start reaches its login page with the lock in the folder (now of
// mode 0700), a second ends with 255 and its line.
TEST(LockFolderTest, UsersOwnFolderOfAnyModeHoldsTheLock) {
    const Place places[] = {
        {"no XDG_RUNTIME_DIR, ~/.cache/rigwatch of mode 0755",
         [](const std::string& root, QProcessEnvironment& env) {
             env.remove("XDG_RUNTIME_DIR");
             return makeFolder(root + "home/.cache/rigwatch", 0755);
         }},
        {"no XDG_RUNTIME_DIR, no ~/.cache",
         [](const std::string& root, QProcessEnvironment& env) {
             env.remove("XDG_RUNTIME_DIR");
             return root + "home/.cache/rigwatch";
         }},
        {"XDG_RUNTIME_DIR naming ~/.cache/rigwatch of mode 0755",
         [](const std::string& root, QProcessEnvironment& env) {
             const std::string folder = makeFolder(root + "home/.cache/rigwatch", 0755);
             env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
             return folder;
         }},
        {"XDG_RUNTIME_DIR naming ~/.cache/rigwatch, not made yet",
         [](const std::string& root, QProcessEnvironment& env) {
             const std::string folder = root + "home/.cache/rigwatch";
             env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
             return folder;
         }},
        {"XDG_RUNTIME_DIR naming a missing folder",
         [](const std::string& root, QProcessEnvironment& env) {
             env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "missing"));
             return root + "missing";
         }},
        {"XDG_RUNTIME_DIR of mode 0777",
         [](const std::string& root, QProcessEnvironment& env) {
             const std::string folder = makeFolder(root + "open", 0777);
             env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
             return folder;
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        Install install;
        QProcessEnvironment env = install.environment();
        const std::string folder = place.prepare(rootOf(install), env);

        ConsoleRun first(install, env, asOrdinaryUser());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(reachesLoginPage(install, first));
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + kLockFile));

        ConsoleRun second(install, env, asOrdinaryUser());
        ASSERT_TRUE(second.waitForExit(kStartMs));
        EXPECT_EQ(second.exitStatus(), 255) << second.output();
        const auto log = runLog(install, second);
        ASSERT_EQ(log.size(), 2u) << dump(install.log());
        EXPECT_EQ(log[1].text.toStdString(), "Restart rigwatch . ");
        EXPECT_TRUE(first.running());
    }
}

namespace {

// Starts the console twice without XDG_RUNTIME_DIR, with ~/.cache/rigwatch
// as `make` leaves it: each start logs that the folder `problem` and exits
// with 3, and the folder stays as it was.
void expectRefusedFolder(const std::function<void(const std::string& folder)>& make,
                         const std::string& problem) {
    Install install;
    QProcessEnvironment env = install.environment();
    env.remove("XDG_RUNTIME_DIR");
    const std::string folder = env.value("HOME").toStdString() + "/.cache/rigwatch";
    make(folder);
    const int mode = modeOf(folder);

    for (int start = 0; start < 2; ++start) {
        ConsoleRun run(install, env, asOrdinaryUser());
        ASSERT_TRUE(run.waitForExit(kStartMs));
        EXPECT_EQ(run.exitStatus(), 3) << run.output();
        const auto log = runLog(install, run);
        ASSERT_EQ(log.size(), 2u) << dump(install.log());
        EXPECT_EQ(log[1].level.toStdString(), "Error");
        EXPECT_EQ(log[1].text.toStdString(),
                  "Cannot make the single-instance lock: no folder for it: XDG_RUNTIME_DIR "
                  "is not set, and " +
                      folder + " " + problem + ".");
    }
    EXPECT_EQ(modeOf(folder), mode);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kLockFile));
    ::lchown(folder.c_str(), ::getuid(), ::getgid());  // so the install can go
}

}  // namespace

// Without a usable XDG_RUNTIME_DIR, a ~/.cache/rigwatch that is a link or not
// a folder is refused and left as it is.
TEST(LockFolderTest, LinkOrFileIsRefused) {
    {
        SCOPED_TRACE("a link to a folder of mode 0700");
        expectRefusedFolder(
            [](const std::string& folder) {
                std::filesystem::create_directory_symlink(makeFolder(folder + "-target", 0700),
                                                          folder);
            },
            "is a link");
    }
    {
        SCOPED_TRACE("a file");
        expectRefusedFolder(
            [](const std::string& folder) {
                std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
                std::FILE* file = std::fopen(folder.c_str(), "w");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
            },
            "is not a folder");
    }
}

// So is another user's folder, of mode 0755.
TEST(LockFolderTest, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t other = nobody->pw_uid;
    expectRefusedFolder(
        [other](const std::string& folder) {
            makeFolder(folder, 0755);
            ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
        },
        "belongs to user " + std::to_string(other));
}

// A folder that others could write into before it was made private keeps
// what they put there: a link named as the handle file is replaced by the
// console's own file, and what it pointed at stays as it was.
TEST(LockFolderTest, ALinkAtTheHandleFilesPathIsNotWrittenThrough) {
    Install install;
    QProcessEnvironment env = install.environment();
    env.remove("XDG_RUNTIME_DIR");
    const std::string home = env.value("HOME").toStdString();
    const std::string folder = makeFolder(home + "/.cache/rigwatch", 0777);
    const std::string precious = home + "/precious.txt";
    const std::string content = "an operator's notes\n";
    std::ofstream(precious, std::ios::binary) << content;
    ASSERT_EQ(::chmod(precious.c_str(), 0644), 0);
    std::filesystem::create_symlink(precious, folder + "/" + kViewFile);

    ConsoleRun run(install, env, asOrdinaryUser());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(reachesLoginPage(install, run));
    EXPECT_EQ(modeOf(folder), 0700);
    std::ifstream in(precious, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    EXPECT_EQ(modeOf(precious), 0644);
    const auto view = std::filesystem::symlink_status(folder + "/" + kViewFile);
    EXPECT_EQ(view.type(), std::filesystem::file_type::regular);
    EXPECT_EQ(modeOf(folder + "/" + kViewFile), 0600);
}
