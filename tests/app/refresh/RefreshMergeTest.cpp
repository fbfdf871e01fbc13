/*
 * Checks the merge step that turns the accepted hardware map, the reported changes and the
 * previous changes into table rows. mergeHardware copies each accepted record into a row of its
 * own, marks the values that differ exactly from a change that is not older, and fills
 * changedCount, reports and staleNames; dropStaleChanges then takes the stale names out of the
 * changes. appendMachinesWithoutHardware adds empty rows for the machines that no accepted name
 * matches under ASCII case folding, and mergeRefresh yields the accepted rows and then those.
 * recordReport keeps the last reported values per name in the form the report file holds them.
 */
#include "app/RefreshMerge.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>

namespace {

// Builds a record as the accepted map holds it, with group Hall/1 and netSpeed 1000; the default
// time of 100 makes a change at 200 newer and one at 100 equal.
HardwareInfo accepted(const std::wstring& name, std::uint32_t time = 100) {
    HardwareInfo info;
    info.name = name;
    info.groupName = L"Hall";
    info.groupId = L"1";
    info.cpu = L"Intel i5";
    info.mainboard = L"B450";
    info.memory = L"16 GB";
    info.display = L"GTX 1060";
    info.modifyTime = time;
    info.netSpeed = 1000;
    return info;
}

// Builds a change as reported: only the name, the time and the four hardware values are set, so
// group and netSpeed stay default and the tests can see that a merged row keeps the accepted ones.
HardwareInfo reported(const std::wstring& name, std::uint32_t time, const std::wstring& cpu,
                      const std::wstring& mainboard = L"B450",
                      const std::wstring& memory = L"16 GB",
                      const std::wstring& display = L"GTX 1060") {
    HardwareInfo info;
    info.name = name;
    info.cpu = cpu;
    info.mainboard = mainboard;
    info.memory = memory;
    info.display = display;
    info.modifyTime = time;
    return info;
}

// Keys each record by its name; the tests below show that the map matches and orders names
// ignoring ASCII letter case, so "pc01" finds "PC01".
HardwareMap mapOf(std::initializer_list<HardwareInfo> records) {
    HardwareMap map;
    for (const HardwareInfo& r : records) {
        map.emplace(r.name, r);
    }
    return map;
}

// One comparison against the accepted PC01: change is the reported record, the four new fields
// hold the values the row must show as new (empty when nothing is marked), and counted says
// whether the row counts as changed and yields one report.
struct CompareCase {
    const char* what;
    HardwareInfo change;
    std::wstring newCpu, newMainboard, newMemory, newDisplay;
    bool counted;
};

TEST(MergeHardware, MarksEveryValueThatDiffersExactly) {
    // The comparison is exact: a difference in letter case or a trailing space marks the value, an
    // empty reported value marks nothing, and a change at the accepted time of 100 still counts,
    // so only an older time is stale.
    const std::vector<CompareCase> cases = {
        {"same values", reported(L"PC01", 200, L"Intel i5"), L"", L"", L"", L"", false},
        {"CPU differs in letter case", reported(L"PC01", 200, L"intel i5"), L"intel i5", L"", L"",
         L"", true},
        {"trailing space", reported(L"PC01", 200, L"Intel i5 "), L"Intel i5 ", L"", L"", L"", true},
        {"all four", reported(L"PC01", 200, L"i7", L"Z390", L"32 GB", L"RTX"), L"i7", L"Z390",
         L"32 GB", L"RTX", true},
        {"memory only", reported(L"PC01", 200, L"Intel i5", L"B450", L"8 GB"), L"", L"", L"8 GB",
         L"", true},
        {"reported empty value", reported(L"PC01", 200, L""), L"", L"", L"", L"", false},
        {"same time as accepted", reported(L"PC01", 100, L"i7"), L"i7", L"", L"", L"", true},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh map and merge for each case keep one case's counts out of the next; the empty
        // last-changes map makes the old text come from the accepted values.
        const HardwareMap acceptedMap = mapOf({accepted(L"PC01")});
        RefreshMerge merge;
        mergeHardware(acceptedMap, mapOf({c.change}), {}, merge);
        ASSERT_EQ(merge.rows.size(), 1u);
        const HardwareInfo& row = *merge.rows[0];
        EXPECT_EQ(row.name, L"PC01");
        // The row keeps the accepted value in cpu; a differing reported one goes only into newCpu.
        EXPECT_EQ(row.cpu, L"Intel i5");
        EXPECT_EQ(row.newCpu, c.newCpu);
        EXPECT_EQ(row.newMainboard, c.newMainboard);
        EXPECT_EQ(row.newMemory, c.newMemory);
        EXPECT_EQ(row.newDisplay, c.newDisplay);
        EXPECT_EQ(row.netSpeed, 1000u);
        EXPECT_EQ(merge.changedCount, c.counted ? 1u : 0u);
        EXPECT_EQ(merge.reports.size(), c.counted ? 1u : 0u);
        // changeTime takes the change's own time only when the change counted: 200 in most cases,
        // 100 in the last, and otherwise 0.
        EXPECT_EQ(row.changeTime, c.counted ? c.change.modifyTime : 0u);
    }
}

// PC01's report takes its earlier change from last as the old text, PC02's takes the accepted
// values, and PC03, equal to its accepted record, is neither counted nor reported.
TEST(MergeHardware, ReportsTheNewValuesAgainstThePreviousChangeOrTheAcceptedOnes) {
    const HardwareMap acceptedMap =
        mapOf({accepted(L"PC01"), accepted(L"PC02"), accepted(L"PC03")});
    const HardwareMap changes =
        mapOf({reported(L"pc01", 300, L"i9", L"B450", L""), reported(L"PC02", 300, L"i7"),
               reported(L"PC03", 300, L"Intel i5")});
    // last is keyed "PC01" while the change is keyed "pc01": the previous change is still found,
    // and its whole record, display included, forms the old text.
    const HardwareMap last = mapOf({reported(L"PC01", 200, L"i7", L"B450", L"32 GB")});
    RefreshMerge merge;
    mergeHardware(acceptedMap, changes, last, merge);

    ASSERT_EQ(merge.rows.size(), 3u);
    EXPECT_EQ(merge.changedCount, 2u);
    ASSERT_EQ(merge.reports.size(), 2u);
    EXPECT_EQ(merge.reports[0].name, L"PC01");
    EXPECT_EQ(merge.reports[0].oldText, L"i7,B450,32 GB,GTX 1060");
    // The new text joins all four reported values, so PC01's empty memory shows as an empty field
    // between commas even though an empty value is never marked.
    EXPECT_EQ(merge.reports[0].newText, L"i9,B450,,GTX 1060");
    EXPECT_EQ(merge.reports[1].name, L"PC02");
    EXPECT_EQ(merge.reports[1].oldText, L"Intel i5,B450,16 GB,GTX 1060");
    EXPECT_EQ(merge.reports[1].newText, L"i7,B450,16 GB,GTX 1060");
    EXPECT_FALSE(merge.rows[2]->isChanged());
}

// PC01's change at 499 is older than its accepted time of 500 and is stale; PC02's change at 200
// is newer than 100 and counts.
TEST(MergeHardware, StaleChangeKeepsTheAcceptedRowUnmarkedAndStaysOutOfTheKeptChanges) {
    const HardwareMap acceptedMap = mapOf({accepted(L"PC01", 500), accepted(L"PC02", 100)});
    HardwareMap changes =
        mapOf({reported(L"pc01", 499, L"i7", L"Z390"), reported(L"PC02", 200, L"i7")});
    RefreshMerge merge;
    mergeHardware(acceptedMap, changes, {}, merge);

    ASSERT_EQ(merge.rows.size(), 2u);
    const HardwareInfo& stale = *merge.rows[0];
    EXPECT_EQ(stale.name, L"PC01");
    EXPECT_FALSE(stale.isChanged());
    EXPECT_EQ(stale.cpu, L"Intel i5");
    EXPECT_EQ(stale.changeTime, 0u);
    EXPECT_EQ(merge.changedCount, 1u);
    ASSERT_EQ(merge.reports.size(), 1u);
    EXPECT_EQ(merge.reports[0].name, L"PC02");
    // staleNames takes the accepted spelling "PC01", not the change's key "pc01".
    EXPECT_EQ(merge.staleNames, std::vector<std::wstring>{L"PC01"});

    // Takes the stale names out of the changes; the key "pc01" still goes, which leaves only PC02.
    dropStaleChanges(changes, merge);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.begin()->first, L"PC02");
}

// The rows come out as a, b, C because the accepted map orders names ignoring letter case; the
// change "B" reaches row b, while "0" and "bb" name no accepted machine and add no row.
TEST(MergeHardware, RowsFollowTheAcceptedMapAndChangesOfUnknownNamesAreIgnored) {
    const HardwareMap acceptedMap = mapOf({accepted(L"b"), accepted(L"C"), accepted(L"a")});
    const HardwareMap changes =
        mapOf({reported(L"0", 300, L"x"), reported(L"B", 300, L"x"), reported(L"bb", 300, L"x")});
    RefreshMerge merge;
    mergeHardware(acceptedMap, changes, {}, merge);
    ASSERT_EQ(merge.rows.size(), 3u);
    EXPECT_EQ(merge.rows[0]->name, L"a");
    EXPECT_EQ(merge.rows[1]->name, L"b");
    EXPECT_EQ(merge.rows[1]->newCpu, L"x");
    EXPECT_EQ(merge.rows[2]->name, L"C");
    EXPECT_FALSE(merge.rows[2]->isChanged());
    EXPECT_EQ(merge.changedCount, 1u);
}

// mergeHardware gives each row a copy of the accepted record, so marking the row leaves the record
// in the accepted map unmarked.
TEST(MergeHardware, EachRowIsARecordOfItsOwn) {
    RefreshMerge merge;
    {
        // The accepted map is destroyed at the end of this block, before the rows are read, so a
        // row that pointed into it would fail the checks below.
        const HardwareMap acceptedMap = mapOf({accepted(L"PC01"), accepted(L"PC02")});
        mergeHardware(acceptedMap, mapOf({reported(L"PC02", 300, L"i7")}), {}, merge);
        EXPECT_EQ(acceptedMap.at(L"PC02").newCpu, L"") << "the accepted record was marked";
    }
    ASSERT_EQ(merge.rows.size(), 2u);
    std::shared_ptr<HardwareInfo> kept = merge.rows[1];
    merge.rows.clear();
    // The last row left holds its record, marked, with every accepted value.
    EXPECT_EQ(kept->name, L"PC02");
    EXPECT_EQ(kept->newCpu, L"i7");
    EXPECT_EQ(kept->cpu, L"Intel i5");
    EXPECT_EQ(kept->display, L"GTX 1060");
    // A use count of 1 after the rows were cleared shows that nothing else holds this record.
    EXPECT_EQ(kept.use_count(), 1);
}

// PC01 and pc01 both find the accepted row PC01 and get no row. PC02 takes its group from groups,
// while PC03 gets none because the group lookup uses the exact name and only "pc03" is there. The
// added rows carry empty hardware and time 0 and do not count as changed.
TEST(AppendMachinesWithoutHardware, AddsEmptyRowsWithTheirGroup) {
    const HardwareMap acceptedMap = mapOf({accepted(L"PC01")});
    const MachineSet machines = {L"PC01", L"pc01", L"PC02", L"PC03"};
    ClientGroupMap groups;
    groups[L"PC02"] = GroupInfo{"7", "Hall 7", 0};
    groups[L"pc03"] = GroupInfo{"8", "Hall 8", 0};  // not the same name
    RefreshMerge merge;
    appendMachinesWithoutHardware(acceptedMap, machines, groups, merge);

    ASSERT_EQ(merge.rows.size(), 2u);
    // Rows are indexed by name because the order of the added rows follows the machine set.
    std::map<std::wstring, std::shared_ptr<HardwareInfo>> byName;
    for (const auto& row : merge.rows) {
        byName[row->name] = row;
    }
    ASSERT_EQ(byName.count(L"PC02"), 1u);
    ASSERT_EQ(byName.count(L"PC03"), 1u);
    EXPECT_EQ(byName[L"PC02"]->groupId, L"7");
    EXPECT_EQ(byName[L"PC02"]->groupName, L"Hall 7");
    EXPECT_EQ(byName[L"PC03"]->groupId, L"");
    EXPECT_EQ(byName[L"PC03"]->groupName, L"");
    EXPECT_EQ(byName[L"PC03"]->cpu, L"");
    EXPECT_EQ(byName[L"PC03"]->modifyTime, 0u);
    EXPECT_EQ(merge.changedCount, 0u);
}

TEST(AppendMachinesWithoutHardware, AsManyRowsAsMachinesIsNotEnough) {
    struct Case {
        const char* what;
        MachineSet machines;
        std::vector<std::wstring> added;
    };
    // The third case has as many machines as rows and still PC03 has none, so comparing the counts
    // alone cannot tell that PC03 needs a row.
    const std::vector<Case> cases = {
        {"exactly the keys", {L"PC01", L"PC02"}, {}},
        {"a key in other letter case", {L"pc01", L"PC02"}, {}},
        {"a machine without a row", {L"PC01", L"PC03"}, {L"PC03"}},
    };
    const HardwareMap acceptedMap = mapOf({accepted(L"PC01"), accepted(L"PC02")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefreshMerge merge;
        appendMachinesWithoutHardware(acceptedMap, c.machines, {}, merge);
        std::vector<std::wstring> added;
        for (const auto& row : merge.rows) {
            added.push_back(row->name);
        }
        EXPECT_EQ(added, c.added);
    }
}

using Rows = std::vector<std::shared_ptr<HardwareInfo>>;

// The names of the rows [first, last), in order.
std::vector<std::wstring> namesOf(Rows::const_iterator first, Rows::const_iterator last) {
    std::vector<std::wstring> names;
    for (auto row = first; row != last; ++row) {
        names.push_back((*row)->name);
    }
    return names;
}

// The same names whatever their order, each as often as it comes.
std::multiset<std::wstring> nameCounts(Rows::const_iterator first, Rows::const_iterator last) {
    const std::vector<std::wstring> names = namesOf(first, last);
    return {names.begin(), names.end()};
}

TEST(AppendMachinesWithoutHardware, AddsTheMachinesThatNoAcceptedNameMatchesInAnyCase) {
    struct Case {
        const char* what;
        std::vector<std::wstring> keys;
        MachineSet machines;
        std::set<std::wstring> added;
    };
    const std::wstring loneSurrogate = std::wstring(L"x") + wchar_t(0xD800);
    // In the ASCII-only case "äpc" misses "ÄPC" because ä and Ä do not fold, "Äpc" matches it
    // through p and c, "STRAßE" matches "straße", and "STRASSE" matches nothing because ß is not
    // expanded.
    std::vector<Case> cases = {
        {"no hardware rows", {}, {L"PC01", L"PC02"}, {L"PC01", L"PC02"}},
        {"every machine has its row", {L"PC01", L"PC02"}, {L"PC01", L"PC02"}, {}},
        {"rows under other letter case",
         {L"PC01", L"pc02"},
         {L"pc01", L"PC02", L"PC03"},
         {L"PC03"}},
        {"machines differing in case share a row",
         {L"PC01"},
         {L"PC01", L"pc01", L"Pc01", L"PC02"},
         {L"PC02"}},
        {"as many rows as machines, one of another name",
         {L"PC01", L"PC09"},
         {L"PC01", L"PC02"},
         {L"PC02"}},
        {"only ASCII letters fold",
         {L"\u00C4PC", L"stra\u00DFe"},
         {L"\u00E4pc", L"\u00C4pc", L"STRA\u00DFE", L"STRASSE"},
         {L"\u00E4pc", L"STRASSE"}},
        {"no Unicode scalar reads as U+FFFD, as the map orders it",
         {L"X\uFFFD", L"\U0001F600a"},
         {loneSurrogate, L"\U0001F600A", L"\U0001F601a", L"X\uFFFE"},
         {L"\U0001F601a", L"X\uFFFE"}},
    };
    // 1% of the machines without a row, and the rows of every n-th in lower
    // case: with few such machines each is looked up in the map, with many
    // they are found by hash.
    const auto manyMachines = [](const char* what, int count, int lowerEvery) {
        Case c{what, {}, {}, {}};
        for (int i = 0; i < count; ++i) {
            wchar_t name[16];
            std::swprintf(name, 16, L"PC-%04d", i);
            c.machines.insert(name);
            // Every hundredth machine (i = 99, 199, …) gets no row and is expected among the added
            // ones.
            if (i % 100 == 99) {
                c.added.insert(name);
                continue;
            }
            std::wstring key = name;
            // Every lowerEvery-th key starts with "pc": with 2000 machines and 500 that is 4 keys
            // (0, 500, 1000, 1500) and 20 added machines; with 300 and 7 it is 43 keys and 3 added
            // machines.
            if (i % lowerEvery == 0) {
                key[0] = L'p';
                key[1] = L'c';
            }
            c.keys.push_back(key);
        }
        return c;
    };
    cases.push_back(manyMachines("a few rows in other case", 2000, 500));
    cases.push_back(manyMachines("many rows in other case", 300, 7));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HardwareMap acceptedMap;
        for (const std::wstring& key : c.keys) {
            acceptedMap.emplace(key, accepted(key));
        }
        // Checks that no two keys of a case collide under the map's ordering, so that every key
        // has a row of its own.
        ASSERT_EQ(acceptedMap.size(), c.keys.size());
        RefreshMerge merge;
        appendMachinesWithoutHardware(acceptedMap, c.machines, {}, merge);
        // Compared as multisets: the order of the added rows is not fixed, but a machine added
        // twice would still show.
        EXPECT_EQ(nameCounts(merge.rows.begin(), merge.rows.end()),
                  std::multiset<std::wstring>(c.added.begin(), c.added.end()));
    }
}

TEST(MergeRefresh, AcceptedRowsInMapOrderThenTheOtherMachines) {
    const HardwareMap acceptedMap =
        mapOf({accepted(L"PC02"), accepted(L"pc01"), accepted(L"PC04")});
    const HardwareMap changes = mapOf({reported(L"PC01", 300, L"i7")});
    const MachineSet machines = {L"PC01", L"PC02", L"PC03", L"pc04", L"PC05", L"PC06"};
    ClientGroupMap groups;
    groups[L"PC05"] = GroupInfo{"5", "Hall 5", 0};
    // The accepted rows come first in the map's order pc01, PC02, PC04; PC01 and pc04 find their
    // rows there, which leaves PC03, PC05 and PC06 as empty rows, and only PC05 of those has a
    // group.
    const RefreshMerge merge = mergeRefresh(acceptedMap, changes, {}, machines, groups);

    // The order of the others is the set's own: only which they are is fixed.
    ASSERT_EQ(merge.rows.size(), 6u);
    EXPECT_EQ(namesOf(merge.rows.begin(), merge.rows.begin() + 3),
              (std::vector<std::wstring>{L"pc01", L"PC02", L"PC04"}));
    EXPECT_EQ(nameCounts(merge.rows.begin() + 3, merge.rows.end()),
              (std::multiset<std::wstring>{L"PC03", L"PC05", L"PC06"}));
    // The change keyed PC01 marks the row named pc01.
    EXPECT_EQ(merge.rows[0]->newCpu, L"i7");
    EXPECT_EQ(merge.changedCount, 1u);
    for (std::size_t i = 3; i < merge.rows.size(); ++i) {
        const HardwareInfo& row = *merge.rows[i];
        EXPECT_EQ(row.groupId, row.name == L"PC05" ? L"5" : L"");
        EXPECT_EQ(row.groupName, row.name == L"PC05" ? L"Hall 5" : L"");
        EXPECT_EQ(row.cpu, L"");
    }
}

TEST(RecordReport, InsertsReplacesOrFindsTheSameValue) {
    ReportDetailMap map;
    // recordReport returns true when it stores a new name or a new value and false when the same
    // value is already there; "pc01" reaches the entry of "PC01", which keeps its first spelling.
    EXPECT_TRUE(recordReport(map, "PC01", "a,b,c,d"));
    EXPECT_FALSE(recordReport(map, "pc01", "a,b,c,d"));
    EXPECT_TRUE(recordReport(map, "pc01", "e,b,c,d"));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "PC01");
    EXPECT_EQ(map.begin()->second, "e,b,c,d");
}

TEST(RecordReport, NamesTheFileCannotTellApartStayTwoEntries) {
    // Each tick reports the same changes again: only the first one is new.
    ReportDetailMap map;
    // '|', space and tab make distinct keys, so the three names stay three entries, and each one
    // is new only at the first of the three ticks.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(recordReport(map, "PC|X", "a,b,c,d"), tick == 0);
        EXPECT_EQ(recordReport(map, "PC X", "e,f,g,h"), tick == 0);
        EXPECT_EQ(recordReport(map, "PC\tX", "i,j,k,l"), tick == 0);
    }
    EXPECT_EQ(map,
              (ReportDetailMap{{"PC\tX", "i,j,k,l"}, {"PC X", "e,f,g,h"}, {"PC|X", "a,b,c,d"}}));
}

TEST(RecordReport, ComparesTheValueAsTheFileHoldsIt) {
    ReportDetailMap map;
    // The stored value has CR, LF and '|' each turned into a space, so "X\r\nPC03|forged" becomes
    // "X  PC03 forged" and holds no line break or '|' when written.
    EXPECT_TRUE(recordReport(map, "PC01", "X\r\nPC03|forged,b,c,d"));
    EXPECT_EQ(map, (ReportDetailMap{{"PC01", "X  PC03 forged,b,c,d"}}));
    // The raw value is compared in its stored form, so the same report is not new again, neither
    // in this map nor in one read back from the file; only a different value counts.
    EXPECT_FALSE(recordReport(map, "PC01", "X\r\nPC03|forged,b,c,d"));
    // As read back from the file after a restart.
    ReportDetailMap loaded{{"PC01", "X  PC03 forged,b,c,d"}};
    EXPECT_FALSE(recordReport(loaded, "PC01", "X\r\nPC03|forged,b,c,d"));
    EXPECT_TRUE(recordReport(loaded, "PC01", "X\r\nPC03|other,b,c,d"));
    EXPECT_EQ(loaded, (ReportDetailMap{{"PC01", "X  PC03 other,b,c,d"}}));
}

}  // namespace
