/*
 * Gives each logging test a fresh world: a temporary folder standing in as the executable's
 * folder, a fake clock, a fake free-disk query, and a callback that records every line a logger
 * hands it. The fixture's members are built in declaration order, so the time zone is set before
 * the clock works out its local time, and the folder exists before it is named as the
 * executable's. The helpers put, read, files and clearLogDir all work inside the log folder under
 * that temporary folder, so tests can compare what a logger leaves on disk with exact file names
 * and bytes.
 */
#pragma once

#include "FakeClock.h"
#include "TempDir.h"
#include "common/Utf.h"
#include "logging/Logger.h"
#include "platform/DiskSpace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace logtest {

// Local time is UTC in these tests, so dates and midnights are fixed.
struct UtcZone {
    // This runs as the fixture's first member, before the fake clock turns its wall-clock fields
    // into a time, so that conversion and the logger's own local-time reads agree.
    UtcZone() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// DestroyLogger takes the address of a pointer, so the deleter passes the address of its own
// by-value copy.
struct LoggerDeleter {
    void operator()(liblog::CLogger* logger) const { liblog::DestroyLogger(&logger); }
};
using Logger = std::unique_ptr<liblog::CLogger, LoggerDeleter>;

// Lines the recording callback saw.
inline std::vector<std::pair<int, std::wstring>>& recorded() {
    // One list is shared by every test in the process; the fixture's constructor clears it, so
    // each test sees only its own lines.
    static std::vector<std::pair<int, std::wstring>> lines;
    return lines;
}
// Loggers may call this from several threads at once, so appends go under one function-static
// mutex.
inline void record(int level, const wchar_t* line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    recorded().emplace_back(level, line);
}

inline std::string utf16le(const std::wstring& text) {
    std::string out;
    utf::appendUtf16Le(out, text);
    return out;
}

const std::string kBom = "\xFF\xFE";

// A logger's world: the executable in a temporary folder, the clock at
// 2026-03-14 12:34:56 and plenty of free disk space unless a test says less.
class LogTest : public ::testing::Test {
protected:
    LogTest()
        : exe_(dir_.path()), clock_(testsupport::FakeClock::localTime(2026, 3, 14, 12, 34, 56)) {
        recorded().clear();
        // Each test starts with 100 GiB free, far above the low-disk limit, so pruning for space
        // happens only where a test lowers freeBytes.
        freeBytes() = 100ULL << 30;
        platform::setFreeDiskBytesQueryForTesting(&fakeFreeBytes);
    }
    ~LogTest() override { platform::setFreeDiskBytesQueryForTesting(nullptr); }

    static std::uint64_t& freeBytes() {
        static std::uint64_t bytes = 0;
        return bytes;
    }
    // It ignores the path it is asked about and always reports success with the current freeBytes
    // value.
    static bool fakeFreeBytes(const std::string&, std::uint64_t& bytes) {
        bytes = freeBytes();
        return true;
    }

    Logger create(const wchar_t* name = L"rigwatch", bool debug = false, int keepDays = 30) {
        return Logger(liblog::CreateLogger(name, &record, debug, keepDays));
    }

    std::string logDir() const { return dir_.path() + "log/"; }
    std::string logFile(const std::string& name) const { return logDir() + name; }
    void put(const std::string& name, const std::string& content = std::string()) const {
        dir_.write("log/" + name, content);
    }
    std::string read(const std::string& name) const { return dir_.read("log/" + name); }
    // The error_code overload makes a missing log folder give an empty set instead of throwing,
    // which is how tests check that nothing was opened.
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(logDir(), ec)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    void clearLogDir() const { std::filesystem::remove_all(logDir()); }

    // Declaration order matters: zone_ comes before clock_ and dir_ before exe_, because the
    // constructor's initialisers for the later members rely on the earlier ones.
    UtcZone zone_;
    testsupport::TempDir dir_;
    testsupport::ScopedExecutableDir exe_;
    testsupport::FakeClock clock_;
};

}  // namespace logtest
