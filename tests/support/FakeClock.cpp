#include "FakeClock.h"

namespace testsupport {

FakeClock::FakeClock(std::time_t unixSeconds)
    : nowMs_(static_cast<std::int64_t>(unixSeconds) * 1000), tickMs_(1000000) {
    platform::setClock(this);
}

FakeClock::~FakeClock() {
    platform::setClock(nullptr);
}

std::time_t FakeClock::localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

void FakeClock::set(std::time_t unixSeconds) {
    nowMs_.store(static_cast<std::int64_t>(unixSeconds) * 1000);
}

void FakeClock::advanceMs(std::uint64_t ms) {
    nowMs_.fetch_add(static_cast<std::int64_t>(ms));
    tickMs_.fetch_add(ms);
}

platform::LocalTime FakeClock::localTime() const {
    const std::int64_t ms = nowMs_.load();
    return platform::toLocalTime(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

std::uint64_t FakeClock::utcTime100ns() const {
    return static_cast<std::uint64_t>(nowMs_.load()) * 10000ULL;
}

std::uint64_t FakeClock::tickCount() const {
    return tickMs_.load();
}

}  // namespace testsupport
