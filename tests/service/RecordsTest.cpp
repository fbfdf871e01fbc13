/*
 * Exercises the record types and helpers from QueryResults.h and ScopeGuard.h through GoogleTest.
 * HardwareInfo is checked for zero defaults, for change detection based only on its new* fields,
 * and for copy and move behaviour. CaseInsensitiveLess and Utf16Less are checked against tables of
 * expected orders. The container aliases are then checked for which keys they merge and how they
 * order them. ScopeGuard is checked on normal exit, on exception exit and on an empty callback.
 */
#include "service/QueryResults.h"
#include "service/ScopeGuard.h"

#include <gtest/gtest.h>

namespace {

// Gives every field a distinct non-default value, with a negative temperature, so the move test
// can tell emptied strings apart from untouched scalars.
HardwareInfo filled() {
    HardwareInfo h;
    h.spare = 7;
    h.name = L"PC-01";
    h.groupName = L"Hall";
    h.groupId = L"3";
    h.cpu = L"i5";
    h.newCpu = L"i7";
    h.newMainboard = L"B2";
    h.mainboard = L"B1";
    h.newMemory = L"16G";
    h.memory = L"8G";
    h.newDisplay = L"GTX 2";
    h.display = L"GTX 1";
    h.modifyTime = 100;
    h.changeTime = 200;
    h.resolution = L"1920*1080";
    h.refreshRate = L"60";
    h.netSpeed = 1000;
    h.cpuTemperature = -1;
    h.cpuTemperatureMax = 90;
    h.gpuTemperature = 50;
    h.gpuTemperatureMax = 80;
    return h;
}

TEST(HardwareInfo, DefaultIsZeroEmptyAndUnchanged) {
    const HardwareInfo h;
    EXPECT_EQ(h.spare, 0);
    EXPECT_EQ(h.netSpeed, 0u);
    EXPECT_EQ(h.modifyTime, 0u);
    EXPECT_EQ(h.changeTime, 0u);
    EXPECT_EQ(h.cpuTemperature, 0);
    EXPECT_EQ(h.gpuTemperatureMax, 0);
    EXPECT_TRUE(h.name.empty());
    EXPECT_TRUE(h.display.empty());
    EXPECT_FALSE(h.isChanged());
}

TEST(HardwareInfo, AnyNewValueMakesItChanged) {
    // Each pass starts from a fresh record, so the flip in isChanged comes from exactly one new*
    // field. Setting only the recorded cpu must leave it false.
    for (std::wstring HardwareInfo::*field :
         {&HardwareInfo::newCpu, &HardwareInfo::newMainboard, &HardwareInfo::newMemory,
          &HardwareInfo::newDisplay}) {
        HardwareInfo h;
        h.cpu = L"recorded only";
        EXPECT_FALSE(h.isChanged());
        h.*field = L"x";
        EXPECT_TRUE(h.isChanged());
    }
}

TEST(HardwareInfo, CopyIsDeepAndMoveEmptiesTheSourceStrings) {
    HardwareInfo source = filled();
    HardwareInfo copy(source);
    copy.name[0] = L'X';
    EXPECT_EQ(source.name, L"PC-01");

    HardwareMap map;
    // The key is taken from source.name before the record is moved. The lowercase lookup on the
    // next line succeeds only because HardwareMap folds case.
    map.emplace(source.name, std::move(source));
    const HardwareInfo& moved = map.at(L"pc-01");
    EXPECT_EQ(moved.newDisplay, L"GTX 2");
    EXPECT_EQ(moved.refreshRate, L"60");
    // Every string member is expected empty after the move, while the scalars checked below keep
    // their filled() values.
    for (const std::wstring* s :
         {&source.name, &source.groupName, &source.groupId, &source.cpu, &source.newCpu,
          &source.newMainboard, &source.mainboard, &source.newMemory, &source.memory,
          &source.newDisplay, &source.display, &source.resolution, &source.refreshRate}) {
        EXPECT_TRUE(s->empty());
    }
    EXPECT_EQ(source.spare, 7);
    EXPECT_EQ(source.netSpeed, 1000u);
    EXPECT_EQ(source.changeTime, 200u);
    EXPECT_EQ(source.cpuTemperature, -1);
    EXPECT_EQ(source.gpuTemperatureMax, 80);
}

TEST(CaseInsensitiveLess, FoldsOnlyAsciiLetters) {
    const CaseInsensitiveLess less;
    struct Case {
        std::wstring a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {L"abc", L"ABCD", true, false},     {L"abd", L"ABC", false, true},
        {L"PC-01", L"pc-01", false, false}, {L"\u00c4", L"\u00e4", true, false},  // not folded
        {L"[", L"a", true, false},  // '[' is below 'a' once 'A'..'Z' fold
        {L"", L"a", true, false},           {L"", L"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.aFirst) << std::string(c.a.begin(), c.a.end());
        EXPECT_EQ(less(c.b, c.a), c.bFirst);
        // Narrows each unit to one byte, so U+00C4 becomes byte 0xC4, and expects the byte
        // overload to give the same answer.
        const std::string na(c.a.begin(), c.a.end()), nb(c.b.begin(), c.b.end());
        EXPECT_EQ(less(na, nb), c.aFirst);
    }
    // Byte strings compare as unsigned: 0xE4 after 'z'.
    EXPECT_TRUE(less(std::string("z"), std::string("\xE4")));
    // Exactly one direction holds, so bytes 0xC4 and 0xE4 stay distinct instead of folding
    // together.
    EXPECT_FALSE(less(std::string("\xC4"), std::string("\xE4")) ==
                 less(std::string("\xE4"), std::string("\xC4")));
}

TEST(CaseInsensitiveLess, OrdersWideTextsByUtf16Units) {
    // U+FF21 is one unit 0xFF21; U+10000 starts with the unit 0xD800.
    const std::wstring supplementary(1, static_cast<wchar_t>(0x10000));
    // Ordering by code point would put 0x10000 after 0xFF21, so a true result here shows ordering
    // by UTF-16 units.
    EXPECT_TRUE(CaseInsensitiveLess()(supplementary, L"\uff21"));
    EXPECT_TRUE(Utf16Less()(supplementary, L"\uff21"));
    EXPECT_FALSE(Utf16Less()(L"\uff21", supplementary));
}

TEST(Containers, KeyRulesPerContainer) {
    HardwareMap hw;
    HardwareInfo first;
    first.cpu = L"first";
    HardwareInfo second;
    second.cpu = L"second";
    hw.emplace(L"PC-01", first);
    // The second emplace matches an existing key and is dropped, so the first spelling and value
    // stay.
    hw.emplace(L"pc-01", second);
    ASSERT_EQ(hw.size(), 1u);
    EXPECT_EQ(hw.begin()->first, L"PC-01");
    EXPECT_EQ(hw.begin()->second.cpu, L"first");
    // Non-ASCII letters are not folded, so these two keys raise the size from 1 to 3.
    hw.emplace(L"\u00c4", first);
    hw.emplace(L"\u00e4", first);
    EXPECT_EQ(hw.size(), 3u);

    // MachineSet compares exactly, so both spellings are kept.
    MachineSet machines{L"PC-01", L"pc-01"};
    EXPECT_EQ(machines.size(), 2u);

    ClientGroupMap groups;
    groups.emplace(L"PC-01", GroupInfo{QStringLiteral("1"), QStringLiteral("A"), 0});
    groups.emplace(L"pc-01", GroupInfo{QStringLiteral("2"), QStringLiteral("B"), 0});
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, L"PC-01");  // capitals first

    // The byte-string set merges the two ASCII spellings but keeps 0xC4 and 0xE4 apart, giving 3
    // entries.
    GroupedClientNameSet grouped{"PC-01", "pc-01", "\xC4", "\xE4"};
    EXPECT_EQ(grouped.size(), 3u);

    GroupMap byId;
    byId.emplace(QStringLiteral("10"), GroupInfo{QStringLiteral("10"), QStringLiteral("x"), 1});
    byId.emplace(QStringLiteral("9"), GroupInfo{QStringLiteral("9"), QStringLiteral("y"), 1});
    // Text order compares the first characters, and '1' sorts before '9', so "10" comes first.
    EXPECT_EQ(byId.begin()->first, QStringLiteral("10"));  // text order, not numeric
}

TEST(ScopeGuard, RunsOnceOnEveryWayOut) {
    int runs = 0;
    {
        ScopeGuard g([&runs] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    try {
        ScopeGuard g([&runs] { ++runs; });
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
    // Building a guard from an empty function throws immediately rather than failing later at
    // scope exit.
    EXPECT_THROW(ScopeGuard(std::function<void()>()), std::invalid_argument);
}

}  // namespace
