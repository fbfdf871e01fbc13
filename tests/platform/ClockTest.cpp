#include "FakeClock.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(UtcZone, FakeClockReplacesAndRestoresTheSystemClock) {
    const platform::Clock* system = &platform::clock();
    {
        testsupport::FakeClock fake(86400 + 3661);  // 1970-01-02 01:01:01
        EXPECT_EQ(&platform::clock(), &fake);
        const platform::LocalTime t = platform::clock().localTime();
        EXPECT_EQ(t.year, 1970);
        EXPECT_EQ(t.month, 1);
        EXPECT_EQ(t.day, 2);
        EXPECT_EQ(t.hour, 1);
        EXPECT_EQ(t.minute, 1);
        EXPECT_EQ(t.second, 1);
        EXPECT_EQ(t.dayOfWeek, 5);  // a Friday
        EXPECT_EQ(platform::clock().utcTime100ns(), (86400ULL + 3661ULL) * 10000000ULL);

        const std::uint64_t tick = fake.tickCount();
        fake.advanceMs(1500);
        EXPECT_EQ(fake.tickCount(), tick + 1500);
        EXPECT_EQ(fake.localTime().second, 2);
        EXPECT_EQ(fake.localTime().millisecond, 500);
    }
    EXPECT_EQ(&platform::clock(), system);
}

TEST(SystemClock, AgreesWithTimeAndRunsForward) {
    const platform::SystemClock c;
    const std::uint64_t utc = c.utcTime100ns();
    const std::uint64_t now = static_cast<std::uint64_t>(time(nullptr)) * 10000000ULL;
    EXPECT_LE(utc > now ? utc - now : now - utc, 20000000ULL);
    const std::uint64_t t1 = c.tickCount();
    EXPECT_GE(c.tickCount(), t1);
    EXPECT_GE(c.localTime().year, 2024);
}

}  // namespace
