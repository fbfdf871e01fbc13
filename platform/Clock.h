#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Broken-down local time, the fields of a Windows SYSTEMTIME.
struct LocalTime {
    int year = 0;    // e.g. 2026
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    int millisecond = 0;
    int dayOfWeek = 0;  // 0 = Sunday
};

// Source of the current time. The process uses the system clock unless a
// test installs its own with setClock().
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual LocalTime localTime() const = 0;
    // UTC time in 100-ns units since 1970-01-01.
    virtual std::uint64_t utcTime100ns() const = 0;
    // Milliseconds since an arbitrary start, monotonic.
    virtual std::uint64_t tickCount() const = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime localTime() const override;
    std::uint64_t utcTime100ns() const override;
    std::uint64_t tickCount() const override;
};

// The clock in use.
const Clock& clock();
// Installs a clock (not owned); nullptr restores the system clock.
void setClock(const Clock* clock);

// Local broken-down time of a Unix time.
LocalTime toLocalTime(std::time_t seconds, int millisecond = 0);

}  // namespace platform
