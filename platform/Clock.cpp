/*
 * Supplies the current time through a replaceable global Clock. g_clock starts at a static
 * SystemClock; setClock swaps the pointer atomically and clock() reads it. SystemClock reads
 * CLOCK_REALTIME for local and UTC time and CLOCK_MONOTONIC for ticks.
 */
#include "platform/Clock.h"

#include <time.h>
#include <atomic>

namespace platform {

namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> g_clock{&kSystemClock};
}  // namespace

LocalTime toLocalTime(std::time_t seconds, int millisecond) {
    struct tm tm {};
    localtime_r(&seconds, &tm);
    LocalTime t;
    // tm counts years from 1900 and months from 0.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = millisecond;
    t.dayOfWeek = tm.tm_wday;
    return t;
}

LocalTime SystemClock::localTime() const {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return toLocalTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

std::uint64_t SystemClock::utcTime100ns() const {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Example: 1 s and 500 ns give 10,000,000 + 5 = 10,000,005 units.
    return static_cast<std::uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100ULL;
}

std::uint64_t SystemClock::tickCount() const {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Sub-millisecond parts are truncated.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ULL;
}

const Clock& clock() {
    return *g_clock.load();
}

void setClock(const Clock* clock) {
    // nullptr falls back to the system clock, so clock() always has an object to return; the
    // caller keeps an installed clock alive while it is in use.
    g_clock.store(clock ? clock : &kSystemClock);
}

}  // namespace platform
