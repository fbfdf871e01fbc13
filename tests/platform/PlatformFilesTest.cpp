#include "OddFiles.h"
#include "ProcessLimits.h"
#include "TempDir.h"
#include "platform/AppendFile.h"
#include "platform/Directory.h"
#include "platform/DiskSpace.h"
#include "platform/FileSearch.h"
#include "platform/RegularFile.h"
#include "platform/RemoveFile.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Runs `f` on a thread of its own on which the fallocate system call fails
// with EOPNOTSUPP, as on file systems that lack it (NFSv3, ext3, many FUSE
// mounts); the C library's posix_fallocate then reserves room by hand. False
// when no such filter can be installed here.
bool withoutFallocate(const std::function<void()>& f) {
#if defined(__x86_64__)
    bool installed = false;
    std::thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        installed = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        if (installed) {
            f();
        }
    }).join();
    return installed;
#else
    (void)f;
    return false;
#endif
}

TEST(FileSearch, WindowsWildcards) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"rigwatch*.log", "rigwatch-20260314-00.log", true},
        {"rigwatch*.log", "rigwatch.log", true},
        {"rigwatch*.log", "rigwatch.log.bak", false},
        {"rigwatch*.log", "Rigwatch.log", false},
        {"rigwatch*.log", "rig.log", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b", "aXbYc", false},
        {"r?g", "r\xC3\xA9g", true},  // one character, two bytes
        {"r?g", "rg", false},
        {"[ab]*", "[ab]x", true},  // brackets are literal
        {"[ab]*", "a", false},
        {"*", "", true},
        {"", "", true},
        {"?", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::wildcardMatch(c.pattern, c.name), c.match)
            << c.pattern << " / " << c.name;
    }
}

TEST(FileSearch, FindsMatchingEntriesAndTellsFoldersApart) {
    testsupport::TempDir dir;
    dir.write("a-1.log", "");
    dir.write("a-2.txt", "");
    dir.write("b-1.log", "");
    std::filesystem::create_directories(dir.file("a-dir.log"));

    std::vector<platform::FoundFile> found = platform::findFiles(dir.path(), "a*.log");
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "a-1.log");
    EXPECT_FALSE(found[0].isDirectory);
    EXPECT_EQ(found[1].name, "a-dir.log");
    EXPECT_TRUE(found[1].isDirectory);

    EXPECT_TRUE(platform::findFiles(dir.file("missing/"), "*").empty());
}

TEST(Directory, CreatesMissingParents) {
    testsupport::TempDir dir;
    EXPECT_TRUE(platform::createDirectories(dir.file("a/b/c/")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    EXPECT_TRUE(platform::createDirectories(dir.file("a/b")));  // already there

    dir.write("file", "x");
    EXPECT_FALSE(platform::createDirectories(dir.file("file")));
    EXPECT_FALSE(platform::createDirectories(dir.file("file/sub/")));
    EXPECT_FALSE(platform::createDirectories(""));
}

TEST(RemoveFile, DeletesAlsoReadOnlyFiles) {
    testsupport::TempDir dir;
    dir.write("ro", "x");
    std::filesystem::permissions(dir.file("ro"), std::filesystem::perms::owner_read);
    EXPECT_TRUE(platform::removeFile(dir.file("ro")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("ro")));
    EXPECT_FALSE(platform::removeFile(dir.file("ro")));
}

// A write cut short is followed by one for the rest; the first that fails
// ends it, with the bytes that went out before.
TEST(WriteAll, GoesOnAfterAShortWriteAndTellsWhatWentOut) {
    testsupport::TempDir dir;
    const int fd = ::open(dir.file("f").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::size_t written = 99;
    ASSERT_TRUE(platform::writeAll(fd, "abc", 3, &written));
    EXPECT_EQ(written, 3u);
    {
        testsupport::FileSizeLimit full(8);
        errno = 0;
        EXPECT_FALSE(platform::writeAll(fd, "defghijk", 8, &written));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(written, 5u);
    ::close(fd);
    EXPECT_EQ(dir.read("f"), "abcdefgh");
}

TEST(AppendFile, HeaderAtTheStartThenEveryWriteAtTheEnd) {
    testsupport::TempDir dir;
    platform::AppendFile file;
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.open(dir.file("missing/f"), "AB", 2));
    EXPECT_FALSE(file.isOpen());

    ASSERT_TRUE(file.open(dir.file("new"), "AB", 2));
    EXPECT_TRUE(file.write("cd", 2));
    EXPECT_EQ(dir.read("new"), "ABcd");

    // A file that holds anything keeps every byte: no header over its start.
    dir.write("old", "XYZ123");
    ASSERT_TRUE(file.open(dir.file("old"), "AB", 2));  // closes "new"
    platform::AppendFile other;
    ASSERT_TRUE(other.open(dir.file("old"), "AB", 2));
    EXPECT_TRUE(file.write("1", 1));
    EXPECT_TRUE(other.write("2", 1));  // both writers append, neither overwrites
    EXPECT_TRUE(file.write("3", 1));
    EXPECT_EQ(dir.read("old"), "XYZ123123");
    std::uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 9u);

    // An empty file gets the header, once.
    dir.write("empty", "");
    ASSERT_TRUE(file.open(dir.file("empty"), "AB", 2));
    EXPECT_TRUE(file.write("c", 1));
    ASSERT_TRUE(other.open(dir.file("empty"), "AB", 2));
    EXPECT_TRUE(other.write("d", 1));
    EXPECT_EQ(dir.read("empty"), "ABcd");

    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.size(size));
}

// A file made while nothing can be written to it (a full disk) gets its
// header with the first write that can be made, not in the middle, and never
// a part of it.
TEST(AppendFile, HeaderThatCannotBeWrittenAtTheOpenComesWithTheFirstWrite) {
    testsupport::TempDir dir;
    platform::AppendFile file;
    for (const unsigned long room : {0, 1}) {
        SCOPED_TRACE(room);
        dir.write("new", "");
        {
            testsupport::FileSizeLimit full(room);
            ASSERT_TRUE(file.open(dir.file("new"), "AB", 2));
            EXPECT_FALSE(file.write("lost", 4));
        }
        EXPECT_EQ(dir.read("new"), "");
        EXPECT_TRUE(file.write("cd", 2));
        EXPECT_TRUE(file.write("e", 1));
        EXPECT_EQ(dir.read("new"), "ABcde");
    }

    // Another writer's bytes came first: no header behind them.
    {
        testsupport::FileSizeLimit full(0);
        ASSERT_TRUE(file.open(dir.file("shared"), "AB", 2));
    }
    platform::AppendFile other;
    ASSERT_TRUE(other.open(dir.file("shared"), "XY", 2));
    EXPECT_TRUE(file.write("1", 1));
    EXPECT_EQ(dir.read("shared"), "XY1");
}

// A write that the system takes only part of leaves nothing of itself, and
// the next one follows the bytes before it.
TEST(AppendFile, WriteGoesWholeOrNotAtAll) {
    testsupport::TempDir dir;
    platform::AppendFile file;
    ASSERT_TRUE(file.open(dir.file("f"), "AB", 2));
    ASSERT_TRUE(file.write("cd", 2));
    {
        testsupport::FileSizeLimit full(7);
        EXPECT_FALSE(file.write("efgh", 4));
        EXPECT_EQ(dir.read("f"), "ABcd");
        EXPECT_TRUE(file.write("ij", 2));
    }
    EXPECT_TRUE(file.write("kl", 2));
    EXPECT_EQ(dir.read("f"), "ABcdijkl");
}

// Writes of two-byte units: a file of odd length gets one zero byte in front
// of its next write, which takes it along or not at all; every byte before it
// stays.
TEST(AppendFile, AFileOfOddLengthIsCompletedToWholeUnits) {
    testsupport::TempDir dir;
    platform::AppendFile file;
    dir.write("odd", "ABc");
    ASSERT_TRUE(file.open(dir.file("odd"), "AB", 2, 2));
    {
        testsupport::FileSizeLimit full(4);
        EXPECT_FALSE(file.write("de", 2));
    }
    EXPECT_EQ(dir.read("odd"), "ABc");
    EXPECT_TRUE(file.write("de", 2));
    EXPECT_TRUE(file.write("fg", 2));
    EXPECT_EQ(dir.read("odd"), std::string("ABc\0defg", 8));
}

TEST(RegularFile, OverwriteWritesTheFileWhereItStands) {
    testsupport::TempDir dir;
    dir.write("file", "old bytes");
    std::filesystem::create_hard_link(dir.file("file"), dir.file("second-name"));
    std::string cause = "unchanged";
    for (const std::string bytes : {"longer than the old bytes", "short", ""}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(
            platform::overwriteRegularFile(dir.file("file"), bytes.data(), bytes.size(), cause));
        EXPECT_EQ(dir.read("second-name"), bytes);
    }
    EXPECT_EQ(cause, "unchanged");

    testsupport::makeOddFile(dir.file("folder"), testsupport::OddFile::Directory);
    EXPECT_FALSE(platform::overwriteRegularFile(dir.file("folder"), "x", 1, cause));
    EXPECT_EQ(cause, "Is a directory");
    EXPECT_FALSE(platform::overwriteRegularFile(dir.file("missing"), "x", 1, cause));
    EXPECT_EQ(cause, "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    // A file that its user may write but not read is still written.
    std::filesystem::permissions(dir.file("file"), std::filesystem::perms::owner_write);
    {
        testsupport::AsOrdinaryUser user;
        EXPECT_TRUE(platform::overwriteRegularFile(dir.file("file"), "write-only", 10, cause))
            << cause;
    }
    std::filesystem::permissions(dir.file("file"), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(dir.read("second-name"), "write-only");
}

// No room for the new bytes: the old ones stay, the size too.
TEST(RegularFile, OverwriteWithoutRoomLeavesTheOldBytes) {
    testsupport::TempDir dir;
    const std::string old(4066, 'o');
    dir.write("file", old);
    std::string cause;
    bool written = true;
    {
        testsupport::FileSizeLimit full(4096);
        const std::string bytes(8192, 'n');
        written =
            platform::overwriteRegularFile(dir.file("file"), bytes.data(), bytes.size(), cause);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(cause, "File too large");
    EXPECT_EQ(dir.read("file"), old);
}

// Without fallocate the C library reads every block to find those it must
// fill: the save goes through, and without room the old bytes still stay.
TEST(RegularFile, OverwriteWhereTheFileSystemHasNoFallocate) {
    testsupport::TempDir dir;
    const std::string old(8192, 'o');
    for (const std::size_t size : {12288u, 100u}) {
        SCOPED_TRACE(size);
        dir.write("file", old);
        const std::string bytes(size, 'n');
        std::string cause;
        bool written = false;
        if (!withoutFallocate([&] {
                written = platform::overwriteRegularFile(dir.file("file"), bytes.data(),
                                                         bytes.size(), cause);
            })) {
            GTEST_SKIP() << "no seccomp filter can be installed here to take fallocate away";
        }
        EXPECT_TRUE(written) << cause;
        EXPECT_TRUE(dir.read("file") == bytes);
    }

    const std::string small(4066, 'o');
    dir.write("file", small);
    std::string cause;
    bool written = true;
    {
        testsupport::FileSizeLimit full(4096);
        const std::string bytes(8192, 'n');
        ASSERT_TRUE(withoutFallocate([&] {
            written =
                platform::overwriteRegularFile(dir.file("file"), bytes.data(), bytes.size(), cause);
        }));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(cause, "File too large");
    EXPECT_TRUE(dir.read("file") == small);
}

TEST(RegularFile, ReadsRegularFilesOnlyAndNoneLargerThanTheLimit) {
    using platform::FileState;
    using testsupport::OddFile;
    testsupport::TempDir dir;
    dir.write("small", std::string("a\0b\xE9", 4));
    dir.write("limit", std::string(platform::kMaxReadBytes, 'x'));
    dir.write("over", std::string(platform::kMaxReadBytes + 1, 'x'));
    std::filesystem::create_symlink(dir.file("small"), dir.file("link"));
    testsupport::makeOddFile(dir.file("folder"), OddFile::Directory);
    testsupport::makeOddFile(dir.file("fifo"), OddFile::Fifo);
    testsupport::makeOddFile(dir.file("zero"), OddFile::DevZeroLink);
    const struct {
        const char* name;
        FileState state;
        const char* cause;
        std::size_t size;
    } cases[] = {
        {"small", FileState::Regular, "", 4},
        {"link", FileState::Regular, "", 4},
        {"limit", FileState::Regular, "", platform::kMaxReadBytes},
        {"over", FileState::TooLarge, "it is larger than 16 MiB", 0},
        {"missing", FileState::Missing, "there is no such file", 0},
        {"folder", FileState::NotRegular, "it is a directory", 0},
        {"fifo", FileState::NotRegular, "it is a FIFO", 0},
        {"zero", FileState::NotRegular, "it is a device", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FileCheck check = platform::checkRegularFile(dir.file(c.name));
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.cause, c.cause);
        platform::FileBytes read;
        ASSERT_TRUE(testsupport::returnsWithoutBlocking(
            [&] { read = platform::readRegularFile(dir.file(c.name)); }, dir.file("fifo")));
        EXPECT_EQ(read.check.state, c.state);
        EXPECT_EQ(read.check.cause, c.cause);
        EXPECT_EQ(read.bytes.size(), c.size);
    }
    EXPECT_EQ(platform::readRegularFile(dir.file("small")).bytes, std::string("a\0b\xE9", 4));

    std::filesystem::permissions(dir.file("small"), std::filesystem::perms::owner_write);
    testsupport::AsOrdinaryUser user;
    const platform::FileBytes denied = platform::readRegularFile(dir.file("small"));
    EXPECT_EQ(denied.check.state, FileState::Failed);
    EXPECT_EQ(denied.check.cause, "Permission denied");
}

TEST(RegularFile, AReaderMayNameItsOwnLimit) {
    using platform::FileState;
    testsupport::TempDir dir;
    dir.write("ten", "0123456789");
    const std::string over(platform::kMaxReadBytes + 1, 'x');
    dir.write("over", over);
    const struct {
        const char* name;
        std::uint64_t limit;
        FileState state;
        const char* cause;
        std::size_t size;
    } cases[] = {
        {"ten", 10, FileState::Regular, "", 10},
        {"ten", 9, FileState::TooLarge, "it is larger than 9 bytes", 0},
        {"over", std::uint64_t{1} << 31, FileState::Regular, "", over.size()},
        {"over", std::uint64_t{1} << 20, FileState::TooLarge, "it is larger than 1 MiB", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        const platform::FileBytes read = platform::readRegularFile(dir.file(c.name), c.limit);
        EXPECT_EQ(read.check.state, c.state);
        EXPECT_EQ(read.check.cause, c.cause);
        EXPECT_EQ(read.bytes.size(), c.size);
    }
    EXPECT_TRUE(platform::readRegularFile(dir.file("over"), std::uint64_t{1} << 31).bytes == over);
}

TEST(DiskSpace, RealQueryAndTestHook) {
    testsupport::TempDir dir;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(platform::freeDiskBytes(dir.path(), bytes));
    // Other processes write meanwhile: the same figure within a margin.
    const std::uint64_t expected = std::filesystem::space(dir.path()).free;
    EXPECT_LT(bytes > expected ? bytes - expected : expected - bytes, 256ULL << 20);
    EXPECT_FALSE(platform::freeDiskBytes(dir.file("missing/"), bytes));

    platform::setFreeDiskBytesQueryForTesting([](const std::string& path, std::uint64_t& b) {
        b = path.size();
        return true;
    });
    ASSERT_TRUE(platform::freeDiskBytes("abc", bytes));
    EXPECT_EQ(bytes, 3u);
    platform::setFreeDiskBytesQueryForTesting(nullptr);
    EXPECT_FALSE(platform::freeDiskBytes(dir.file("missing/"), bytes));
}

}  // namespace
