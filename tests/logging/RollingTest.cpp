/*
 * Tests how a logger picks, rolls and prunes its log files, named base-date-index, driving time
 * through the fixture's fake clock and free space through its fake query. The tests check the
 * index a first open starts at, when a file grown past kSizeStep rolls to the next index, what a
 * change of date does, and which older files an open deletes. StallingClock wraps the fake clock
 * to hold one thread between reading the time and taking the logger's lock, so a race at midnight
 * can be played out in a fixed order.
 */
#include "LogFixture.h"

#include <condition_variable>
#include <thread>

namespace {

using namespace logtest;
using liblog::WriteLog;

using RollingTest = LogTest;

// The test's clock, except that one thread's next read keeps the time it read
// and returns it only once the test lets it go: that thread stalls between
// reading the time and whatever it does next.
class StallingClock final : public platform::Clock {
public:
    // The constructor installs this object as the process clock for its lifetime, and the
    // destructor installs base again, so base must be the clock that was in place before.
    explicit StallingClock(const platform::Clock& base) : base_(base) { platform::setClock(this); }
    ~StallingClock() override { platform::setClock(&base_); }

    // Called on the thread whose next read is to stall.
    void stallNextReadHere() {
        std::lock_guard<std::mutex> lock(mutex_);
        stalled_ = std::this_thread::get_id();
    }
    void waitUntilStalled() {
        std::unique_lock<std::mutex> lock(mutex_);
        // This returns once the chosen thread has read its time and is waiting, so the test can
        // move the clock knowing that thread's value is already fixed.
        changed_.wait(lock, [this] { return reading_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    platform::LocalTime localTime() const override {
        // Local time is derived from utcTime100ns, so a local-time read on the chosen thread
        // stalls too; 10,000,000 units of 100 ns make one second.
        return platform::toLocalTime(static_cast<std::time_t>(utcTime100ns() / 10000000));
    }
    std::uint64_t utcTime100ns() const override {
        // The base clock is read before the lock and before any wait, so the value handed back is
        // the time when the stall began, not when it ends.
        const std::uint64_t value = base_.utcTime100ns();
        std::unique_lock<std::mutex> lock(mutex_);
        // reading_ stays true once set, so only the first read on the chosen thread stalls; later
        // reads on that thread, and all reads on other threads, pass straight through.
        if (std::this_thread::get_id() == stalled_ && !reading_) {
            reading_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return value;
    }
    std::uint64_t tickCount() const override { return base_.tickCount(); }

private:
    const platform::Clock& base_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::thread::id stalled_;
    // This is mutable because the const clock reads set it; released_ is only read there.
    mutable bool reading_ = false;
    bool released_ = false;
};

// Files that are there before the first line, and the one it opens.
TEST_F(RollingTest, StartIndexIsTheHighestOfAnyDate) {
    // In every case nothing is pruned, so each file present before is still there afterwards, and
    // the first line goes into the opened file. The start index is the highest valid index of any
    // date, compared as a number: 123 beats 99, although "99" sorts first as text. Names with no
    // index, a malformed index or another base name, and folders, contribute nothing, which leaves
    // 00.
    const struct {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> folders;
        std::string opened;
    } cases[] = {
        {"no files", {}, {}, "rigwatch-20260314-00.log"},
        {"earlier date", {"rigwatch-20260310-05.log"}, {}, "rigwatch-20260314-05.log"},
        {"highest of several",
         {"rigwatch-20260220-03.log", "rigwatch-20260301-11.log", "rigwatch-20260313-02.log"},
         {},
         "rigwatch-20260314-11.log"},
        {"three digits",
         {"rigwatch-20260310-123.log", "rigwatch-20260310-99.log"},
         {},
         "rigwatch-20260314-123.log"},
        {"no index", {"rigwatch-20260310.log"}, {}, "rigwatch-20260314-00.log"},
        {"not a whole index",
         {"rigwatch-20260310-4x.log", "rigwatch-20260310-.log"},
         {},
         "rigwatch-20260314-00.log"},
        {"other base names",
         {"other-20260310-07.log", "rigwatchx-20260310-08.log"},
         {},
         "rigwatch-20260314-00.log"},
        {"a folder", {}, {"rigwatch-20260310-09.log"}, "rigwatch-20260314-00.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogDir();
        std::set<std::string> expected;
        for (const std::string& name : c.before) {
            put(name);
            expected.insert(name);
        }
        for (const std::string& name : c.folders) {
            std::filesystem::create_directories(logFile(name));
            expected.insert(name);
        }
        Logger log = create();
        WriteLog(log.get(), liblog::Info, L"x");
        expected.insert(c.opened);
        EXPECT_EQ(files(), expected);
        EXPECT_EQ(read(c.opened), kBom + utf16le(L"12:34:56 [Info] x\r\n"));
    }
}

// The size is checked at a line only after enough time since the last check: at +11 s a check
// happens, 5 s after it none does, and 11 s after it one does. So the gap lies above 5 s and is at
// most 11 s.
TEST_F(RollingTest, AFileGrownPastTheStepRollsAtTheNextSizeCheck) {
    const std::string first = "rigwatch-20260314-00.log";
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"a");
    clock_.advanceMs(11000);
    WriteLog(log.get(), liblog::Info, L"b");  // a size check with a small file
    EXPECT_EQ(files(), std::set<std::string>{first});

    // The file is grown from outside the logger, so a roll can only come from the size on disk.
    std::filesystem::resize_file(logFile(first), liblog::kSizeStep + 1);  // sparse
    clock_.advanceMs(5000);
    WriteLog(log.get(), liblog::Info, L"c");  // no check yet: still the large file
    // This line went to the grown file: its size is the grown size plus this line's bytes, with no
    // second mark.
    EXPECT_EQ(std::filesystem::file_size(logFile(first)),
              liblog::kSizeStep + 1 + utf16le(L"12:35:12 [Info] c\r\n").size());

    clock_.advanceMs(6000);
    WriteLog(log.get(), liblog::Info, L"d");
    // The file at index 01 starts with its own mark; 12:35:18 is 22 s after the first line.
    EXPECT_EQ(read("rigwatch-20260314-01.log"), kBom + utf16le(L"12:35:18 [Info] d\r\n"));
    EXPECT_EQ(files().size(), 2u);
}

// The limit is strict: a file of exactly kSizeStep stays, and one byte more makes it too large.
TEST_F(RollingTest, AFileOfExactlyTheStepDoesNotRoll) {
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"a");
    std::filesystem::resize_file(logFile("rigwatch-20260314-00.log"), liblog::kSizeStep);
    EXPECT_FALSE(log->IsFileTooLarge());
    std::filesystem::resize_file(logFile("rigwatch-20260314-00.log"), liblog::kSizeStep + 1);
    EXPECT_TRUE(log->IsFileTooLarge());
    // Once the check has found the file too large, the path built is the next index on the same
    // date.
    EXPECT_EQ(std::wstring(log->BuildLogPath()),
              utf::fromUtf8(logFile("rigwatch-20260314-01.log")));
}

TEST_F(RollingTest, AClockSetBackDoesNotStallTheSizeCheck) {
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"a");
    clock_.advanceMs(11000);
    WriteLog(log.get(), liblog::Info, L"b");  // the last check is now
    std::filesystem::resize_file(logFile("rigwatch-20260314-00.log"), liblog::kSizeStep + 1);

    // This time is earlier than the last check, yet the very next line still checks the size and
    // rolls to 01.
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 12, 0, 0));
    WriteLog(log.get(), liblog::Info, L"c");
    EXPECT_EQ(read("rigwatch-20260314-01.log"), kBom + utf16le(L"12:00:00 [Info] c\r\n"));
}

// Two loggers writing one after the other: each checks its own size, so the
// one that always writes second rolls too.
TEST_F(RollingTest, EachLoggerChecksItsOwnSize) {
    // Only the second file is grown. Each round adds 11 s, enough for a check. The second logger
    // rolls in the first round and writes both b lines to its 01, while the first logger's checks
    // at the same moments find its own small file, so it stays at 00.
    Logger first = create(L"first");
    Logger second = create(L"second");
    WriteLog(first.get(), liblog::Info, L"a");
    WriteLog(second.get(), liblog::Info, L"a");
    std::filesystem::resize_file(logFile("second-20260314-00.log"), liblog::kSizeStep + 1);
    for (int i = 0; i < 2; ++i) {
        clock_.advanceMs(11000);
        WriteLog(first.get(), liblog::Info, L"b");
        WriteLog(second.get(), liblog::Info, L"b");
    }
    EXPECT_EQ(read("second-20260314-01.log"),
              kBom + utf16le(L"12:35:07 [Info] b\r\n12:35:18 [Info] b\r\n"));
    EXPECT_EQ(read("first-20260314-00.log"),
              kBom + utf16le(L"12:34:56 [Info] a\r\n12:35:07 [Info] b\r\n12:35:18 [Info] b\r\n"));
}

// The clock set back a day and forward again: the day returned to goes on at
// its highest file, and none of its files is pruned for an index below it.
TEST_F(RollingTest, AClockSetBackADayAndForwardAgainKeepsTodaysFiles) {
    // The folder holds today's 00 to 03 and the previous day's 01. The first open starts at 03,
    // the highest index. Going back a day resumes that day's highest, 01, not 00, and coming
    // forward resumes today's 03. Pruning keeps 00 and the current index down to three below it,
    // so with 03 current none of today's files goes.
    put("rigwatch-20260314-00.log");
    put("rigwatch-20260314-01.log");
    put("rigwatch-20260314-02.log");
    put("rigwatch-20260314-03.log");
    put("rigwatch-20260313-01.log");
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"today");
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 13, 12, 0, 0));
    WriteLog(log.get(), liblog::Info, L"yesterday");
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 12, 40, 0));
    WriteLog(log.get(), liblog::Info, L"back");

    EXPECT_EQ(files(),
              (std::set<std::string>{"rigwatch-20260313-01.log", "rigwatch-20260314-00.log",
                                     "rigwatch-20260314-01.log", "rigwatch-20260314-02.log",
                                     "rigwatch-20260314-03.log"}));
    EXPECT_EQ(read("rigwatch-20260313-01.log"), kBom + utf16le(L"12:00:00 [Info] yesterday\r\n"));
    EXPECT_EQ(read("rigwatch-20260314-03.log"),
              kBom + utf16le(L"12:34:56 [Info] today\r\n12:40:00 [Info] back\r\n"));
}

TEST_F(RollingTest, TheFirstLineAfterMidnightStartsTheNewDateAtZero) {
    // This earlier file at 03 sets the first open's index, even though its date is older.
    put("rigwatch-20260310-03.log");
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 23, 59, 58));
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"late");
    EXPECT_FALSE(log->IsDayChanged());
    // Three seconds later the local date has changed: the next line opens the new date's file at
    // 00, and the line after it stays in that file.
    clock_.advanceMs(3000);
    WriteLog(log.get(), liblog::Info, L"early");
    WriteLog(log.get(), liblog::Info, L"again");

    EXPECT_EQ(read("rigwatch-20260314-03.log"), kBom + utf16le(L"23:59:58 [Info] late\r\n"));
    EXPECT_EQ(read("rigwatch-20260315-00.log"),
              kBom + utf16le(L"00:00:01 [Info] early\r\n00:00:01 [Info] again\r\n"));

    // A day on, IsDayChanged reports true and BuildLogPath names that date's 00, although no line
    // has been written since.
    clock_.advanceMs(86400000);
    EXPECT_TRUE(log->IsDayChanged());
    EXPECT_EQ(std::wstring(log->BuildLogPath()),
              utf::fromUtf8(logFile("rigwatch-20260316-00.log")));
}

// A line whose time was read before midnight but which takes the lock after
// another thread has opened the new day's file goes into that file: the
// file's date comes from the clock read under the lock, never from an older
// reading, so nothing is closed, reset or pruned for the old date.
TEST_F(RollingTest, ALineTimedBeforeMidnightThatArrivesAfterItKeepsTheNewFile) {
    put("rigwatch-20260314-02.log");
    put("rigwatch-20260314-03.log");
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 23, 59, 58));
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"before");  // opens today's 03

    // From here every clock read goes through StallingClock; the thread writing "late" reads
    // 23:59:59 and is held there.
    StallingClock stalling(clock_);
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 23, 59, 59));
    std::thread late([&log, &stalling] {
        stalling.stallNextReadHere();
        WriteLog(log.get(), liblog::Info, L"late");
    });
    stalling.waitUntilStalled();  // "late" holds 23:59:59

    clock_.set(testsupport::FakeClock::localTime(2026, 3, 15, 0, 0, 1));
    // While the late thread is held, another thread writes at 00:00:01 of the next day and opens
    // that day's 00.
    std::thread([&log] { WriteLog(log.get(), liblog::Info, L"early"); }).join();
    // The late line then takes the lock. Its stamp keeps 23:59:59, but its date check reads the
    // clock again, passing through since the one stall is spent, and finds the new day. So it
    // appends to the new file, and the old date's 03 is neither reopened nor given a new index.
    stalling.release();
    late.join();
    WriteLog(log.get(), liblog::Info, L"after");

    EXPECT_EQ(files(),
              (std::set<std::string>{"rigwatch-20260314-02.log", "rigwatch-20260314-03.log",
                                     "rigwatch-20260315-00.log"}));
    EXPECT_EQ(read("rigwatch-20260314-03.log"), kBom + utf16le(L"23:59:58 [Info] before\r\n"));
    EXPECT_EQ(read("rigwatch-20260315-00.log"),
              kBom + utf16le(L"00:00:01 [Info] early\r\n23:59:59 [Info] late\r\n"
                             L"00:00:01 [Info] after\r\n"));
}

// Pruning at the first open, on 2026-03-14 (noon), 30 days kept.
TEST_F(RollingTest, PruningBeforeAnOpen) {
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 12, 0, 0));
    // Each case fills an emptied log folder, opens once, and expects exactly kept plus the opened
    // file. The opened index is the highest of any date, so the first case's 06 comes from the
    // previous day's 06. Today's files keep 00 and the current index down to three below, so with
    // 06 current, 03 to 05 stay and 01 and 02 go. Files 29 days old stay whatever their index;
    // files 30 days or older go, with or without an index.
    const struct {
        const char* name;
        bool diskLow;
        std::vector<std::string> kept;
        std::vector<std::string> deleted;
        std::string opened;
    } cases[] = {
        {"today's indexes: 0 and the current one down to three below",
         false,
         {"rigwatch-20260314-00.log", "rigwatch-20260314-03.log", "rigwatch-20260314-04.log",
          "rigwatch-20260314-05.log", "rigwatch-20260313-06.log"},
         {"rigwatch-20260314-01.log", "rigwatch-20260314-02.log"},
         "rigwatch-20260314-06.log"},
        {"age: 29 days stay, 30 days go",
         false,
         {"rigwatch-20260213-00.log", "rigwatch-20260213-02.log", "rigwatch-20260213.log"},
         {"rigwatch-20260212-00.log", "rigwatch-20260212-01.log", "rigwatch-20260212.log",
          "rigwatch-20250101-00.log"},
         "rigwatch-20260314-02.log"},
        {"low disk: indexed files of other days go",
         true,
         {"rigwatch-20260310-00.log", "rigwatch-20260310.log", "rigwatch-20260314-00.log",
          "rigwatch-20260314-03.log"},
         {"rigwatch-20260310-01.log", "rigwatch-20260311-04.log"},
         "rigwatch-20260314-04.log"},
        {"names that are not dated files stay",
         true,
         {"rigwatch.log", "rigwatch-abc.log", "rigwatch-2020.log", "rigwatch-18990101-01.log",
          "rigwatch-20260001-01.log", "other-20200101-01.log", "rigwatchx-20200101-01.log"},
         {},
         "rigwatch-20260314-01.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogDir();
        for (const std::string& name : c.kept) {
            put(name);
        }
        for (const std::string& name : c.deleted) {
            put(name);
        }
        // At exactly kLowDiskBytes the disk counts as low: other days' files with an index above
        // 00 are deleted, while their 00 and unindexed files stay. The last case keeps every name
        // that is not a valid dated file of this base, yet its open still starts at 01, so the
        // start index is read from some of them.
        freeBytes() = c.diskLow ? liblog::kLowDiskBytes : liblog::kLowDiskBytes + 1;
        Logger log = create();
        WriteLog(log.get(), liblog::Info, L"x");
        std::set<std::string> expected(c.kept.begin(), c.kept.end());
        expected.insert(c.opened);
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(RollingTest, PruningRunsAtAnOpenNotForEveryLine) {
    put("rigwatch-20260314-01.log");
    put("rigwatch-20260310-02.log");
    put("rigwatch-20260213-00.log");
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"a");  // opens today's 02, prunes nothing

    // With no free space left, a line written into the already open file still deletes nothing,
    // because pruning waits for the next open.
    freeBytes() = 0;
    const std::set<std::string> before = files();
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 14, 23, 0, 0));
    WriteLog(log.get(), liblog::Info, L"b");  // same file: no pruning
    EXPECT_EQ(files(), before);

    // The next open, on a new day: yesterday's indexed files go for the disk,
    // 02-13 for its age.
    clock_.set(testsupport::FakeClock::localTime(2026, 3, 15, 0, 0, 1));
    // The file four days older, at index 02, also goes for the disk; the new day has no files of
    // its own, so it opens at 00.
    WriteLog(log.get(), liblog::Info, L"c");
    EXPECT_EQ(files(), std::set<std::string>{"rigwatch-20260315-00.log"});
}

TEST_F(RollingTest, EnoughDiskSpaceUnlessTheQueryReportsOneGibOrLess) {
    Logger log = create();
    const struct {
        std::uint64_t free;
        bool enough;
    } cases[] = {{0, false}, {liblog::kLowDiskBytes, false}, {liblog::kLowDiskBytes + 1, true}};
    // Exactly kLowDiskBytes free is not enough; one byte more is.
    for (const auto& c : cases) {
        freeBytes() = c.free;
        EXPECT_EQ(log->HasEnoughDiskSpace(), c.enough) << c.free;
    }
    // When the query itself reports failure, the logger treats the space as enough, whatever value
    // the query stored.
    platform::setFreeDiskBytesQueryForTesting([](const std::string&, std::uint64_t& bytes) {
        bytes = 0;
        return false;
    });
    EXPECT_TRUE(log->HasEnoughDiskSpace());
}

}  // namespace
