#include "service/MachineLookup.h"
#include "service/Package.h"

#include "PacketBytes.h"
#include "common/Utf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The name cells of one packet, read back through the reader as the queries
// read them.
class Cells {
public:
    explicit Cells(const std::vector<std::u16string>& cells) {
        std::string body;
        for (const std::u16string& units : cells) {
            wire::counted(body, units);
        }
        bytes_ = wire::packet(body);
    }
    // Each cell in turn.
    template <typename Visit>
    void forEach(Visit visit) const {
        PackageReader reader(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
        while (reader.Position() < reader.Length()) {
            visit(reader.PopTextCell());
        }
    }

private:
    std::string bytes_;
};

std::wstring decoded(const TextCell& cell) {
    std::wstring text;
    cell.decode(text);
    return text;
}

TEST(MachineLookup, CellIsKnownExactlyWhenItsTextIs) {
    const MachineSet set{L"PC-01",
                         L"pc-02",
                         L"\U0001F600",
                         L"X\uFFFD",
                         std::wstring(79, L'a'),
                         std::wstring(100, L'b'),
                         L"网吧-01"};
    const MachineLookup lookup(set);
    EXPECT_EQ(lookup.size(), set.size());
    struct Case {
        std::u16string cell;
        bool known;
    } cases[] = {
        {u"PC-01", true},
        {u"pc-01", false},  // names are exact
        {u"PC-02", false},
        {u"PC-0", false},
        {u"PC-011", false},
        {u"\xD83D\xDE00", true},  // a pair is one character
        {u"X\xD800", true},       // a lone surrogate reads as U+FFFD
        {u"X\xDC00", true},
        {u"X\xFFFD", true},
        {u"Y\xD800", false},
        {std::u16string(79, u'a'), true},
        {std::u16string(78, u'a'), false},
        {u"网吧-01", true},
        {u"网吧-02", false},
        {u"", false},
        {std::u16string(u"PC-01\0tail", 10), true},  // the text ends at its first zero
    };
    std::vector<std::u16string> cells;
    for (const Case& c : cases) {
        cells.push_back(c.cell);
    }
    std::size_t i = 0;
    Cells(cells).forEach([&](const TextCell& cell) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lookup.contains(cell), cases[i].known);
        EXPECT_EQ(lookup.contains(decoded(cell)), cases[i].known);
        ++i;
    });
    EXPECT_EQ(i, std::size(cases));
    // Longer than a cell: known as a text, never as a cell.
    EXPECT_TRUE(lookup.contains(std::wstring(100, L'b')));
}

TEST(MachineLookup, EmptySetsAndEmptyNames) {
    const MachineLookup none;
    const MachineLookup empty{MachineSet{}};
    const MachineLookup blank{MachineSet{L""}};
    Cells({u"", u"PC-01"}).forEach([&](const TextCell& cell) {
        EXPECT_FALSE(none.contains(cell));
        EXPECT_FALSE(empty.contains(cell));
        EXPECT_EQ(blank.contains(cell), cell.count == 0);
    });
    EXPECT_FALSE(none.contains(std::wstring()));
    EXPECT_EQ(none.size(), 0u);
}

// Random names over ASCII, CJK and surrogates, looked up against the set.
TEST(MachineLookup, AgreesWithTheSetOnRandomNames) {
    std::mt19937 random(7);
    const char16_t alphabet[] = {u'A', u'a', u'0', u'-', u'网', 0xD83D, 0xDE00, 0xD800, 0xFFFD};
    auto randomUnits = [&] {
        std::u16string units(random() % 6, u'A');
        for (char16_t& u : units) {
            u = alphabet[random() % std::size(alphabet)];
        }
        return units;
    };
    std::vector<std::u16string> cells;
    MachineSet set;
    for (int i = 0; i < 3000; ++i) {
        cells.push_back(randomUnits());
        if (i % 2 == 0) {
            set.insert(utf::fromUtf16(cells.back()));
        }
    }
    const MachineLookup lookup(set);
    int known = 0;
    Cells(cells).forEach([&](const TextCell& cell) {
        const std::wstring text = decoded(cell);
        const bool inSet = set.count(text) == 1;
        ASSERT_EQ(lookup.contains(cell), inSet);
        ASSERT_EQ(lookup.contains(text), inSet);
        known += inSet;
    });
    EXPECT_GE(known, 1500);
}

}  // namespace
