#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace testsupport {

// A clock that stands still until the test moves it. Installed as the
// process clock for its lifetime.
class FakeClock final : public platform::Clock {
public:
    // Starts at the given Unix time (local time follows the TZ of the process).
    explicit FakeClock(std::time_t unixSeconds);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // A Unix time from a local date and time.
    static std::time_t localTime(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0);

    void set(std::time_t unixSeconds);
    // Moves wall time and tick count forward.
    void advanceMs(std::uint64_t ms);

    platform::LocalTime localTime() const override;
    std::uint64_t utcTime100ns() const override;
    std::uint64_t tickCount() const override;

private:
    std::atomic<std::int64_t> nowMs_;
    std::atomic<std::uint64_t> tickMs_;
};

}  // namespace testsupport
