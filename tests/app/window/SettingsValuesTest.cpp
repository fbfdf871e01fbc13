// The value rules of the settings document, one table of cases.
#include "OddFiles.h"
#include "TempDir.h"
#include "app/SettingsDocument.h"
#include "app/SettingsValues.h"

#include <gtest/gtest.h>
#include <QString>

namespace {

// Selects which reader is applied to a case's value.
enum class Kind { Seconds, Integer, Boolean };

struct Case {
    const char* name;
    const char16_t* value;  // null: no such key
    Kind kind;
    // Handed to integer as its fallback. For booleans, nonzero means a default of true. Seconds
    // ignore it.
    int fallback;
    // Booleans compare as 0 or 1.
    int expected;
};

// Seconds fall back to 60 for missing, empty, non-numeric, zero, negative or too-large text;
// 2147483 passes and 2147484 falls back. Integers saturate: 99999999999 gives 2147483647.
const Case kCases[] = {
    // "refreshseg": leading digits after white space and a sign, else 60.
    {"seconds 30", u"30", Kind::Seconds, 0, 30},
    {"seconds 30s", u"30s", Kind::Seconds, 0, 30},
    {"seconds blank 45", u" 45", Kind::Seconds, 0, 45},
    {"seconds tab and sign", u"\t+45", Kind::Seconds, 0, 45},
    {"seconds abc", u"abc", Kind::Seconds, 0, 60},
    {"seconds empty", u"", Kind::Seconds, 0, 60},
    {"seconds missing", nullptr, Kind::Seconds, 0, 60},
    {"seconds 0", u"0", Kind::Seconds, 0, 60},
    {"seconds -5", u"-5", Kind::Seconds, 0, 60},
    {"seconds 99999999", u"99999999", Kind::Seconds, 0, 60},
    {"seconds beyond 64 bits", u"99999999999999999999999", Kind::Seconds, 0, 60},
    {"seconds largest", u"2147483", Kind::Seconds, 0, 2147483},
    {"seconds one more", u"2147484", Kind::Seconds, 0, 60},
    // Integers ("colwidth_"): the whole value, decimal or after "0x".
    {"integer 0x50", u"0x50", Kind::Integer, 7, 80},
    {"integer 0X1f", u"0X1f", Kind::Integer, 7, 31},
    {"integer 75", u"75", Kind::Integer, 7, 75},
    {"integer blank and sign", u" -12", Kind::Integer, 7, -12},
    {"integer 80px", u"80px", Kind::Integer, 7, 7},
    {"integer 0x", u"0x", Kind::Integer, 7, 7},
    {"integer 0xg", u"0xg", Kind::Integer, 7, 7},
    {"integer empty", u"", Kind::Integer, 7, 7},
    {"integer missing", nullptr, Kind::Integer, 7, 7},
    {"integer saturates", u"99999999999", Kind::Integer, 7, 2147483647},
    {"integer too long for the buffer",
     u"0000000000000000000000000000000000000000000000000000000000000000075", Kind::Integer, 7, 7},
    // The value and its terminator in the 64-byte buffer: 63 bytes fit, 64
    // and 65 do not (and nothing after the buffer is read).
    {"integer of 63 bytes", u"000000000000000000000000000000000000000000000000000000000000075",
     Kind::Integer, 7, 75},
    {"integer of 64 bytes", u"0000000000000000000000000000000000000000000000000000000000000075",
     Kind::Integer, 7, 7},
    {"integer of 65 bytes", u"00000000000000000000000000000000000000000000000000000000000000075",
     Kind::Integer, 7, 7},
    {"hex of 63 bytes", u"0x0000000000000000000000000000000000000000000000000000000000050",
     Kind::Integer, 7, 80},
    {"hex of 64 bytes", u"0x00000000000000000000000000000000000000000000000000000000000050",
     Kind::Integer, 7, 7},
    // Booleans ("popover" defaults to false, "forceshow" to true).
    {"boolean Yes", u"Yes", Kind::Boolean, 0, 1},
    {"boolean 1", u"1", Kind::Boolean, 0, 1},
    {"boolean true", u"true", Kind::Boolean, 0, 1},
    {"boolean on", u"on", Kind::Boolean, 0, 1},
    {"boolean ON", u"ON", Kind::Boolean, 0, 1},
    {"boolean off", u"off", Kind::Boolean, 1, 0},
    {"boolean No", u"No", Kind::Boolean, 1, 0},
    {"boolean 0", u"0", Kind::Boolean, 1, 0},
    {"boolean False", u"False", Kind::Boolean, 1, 0},
    {"boolean maybe", u"maybe", Kind::Boolean, 0, 0},
    {"boolean maybe true default", u"maybe", Kind::Boolean, 1, 1},
    {"boolean o alone", u"o", Kind::Boolean, 1, 1},
    {"boolean empty", u"", Kind::Boolean, 0, 0},
    {"boolean missing with true default", nullptr, Kind::Boolean, 1, 1},
};

// Empty fixture: each instance runs FollowsTheRule on one Case.
class SettingsValues : public testing::TestWithParam<Case> {};

TEST_P(SettingsValues, FollowsTheRule) {
    const Case& c = GetParam();
    auto document = newSettingsDocument();
    // A second key in the same section, so the lookup must pick the named key and not just the
    // only one.
    document->SetValue(u"config", u"other", u"1");
    // A null value leaves the key absent, which is a different case from an empty string.
    if (c.value) {
        document->SetValue(u"config", u"key", c.value);
    }
    int actual = 0;
    switch (c.kind) {
        case Kind::Seconds:
            // Seconds go through text first, so a missing key reaches refreshSeconds as null.
            actual = settings::refreshSeconds(settings::text(*document, u"key"));
            break;
        case Kind::Integer:
            actual = settings::integer(*document, u"key", c.fallback);
            break;
        case Kind::Boolean:
            // A nonzero fallback becomes a default of true.
            actual = settings::boolean(*document, u"key", c.fallback != 0);
            break;
    }
    EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsValues, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // gtest test names may hold only letters, digits and underscores, so
                             // every other character becomes '_'.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The unsigned char cast keeps isalnum defined for bytes above
                                 // 127.
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(SettingsValues, TextIsTheFirstValueOrNull) {
    auto document = newSettingsDocument();
    // Section and key differ in case from the lookup. Two keys differ only in case, and the first
    // one wins.
    ASSERT_GE(document->LoadData("[CONFIG]\r\nIP = 1.2.3.4\r\nip = 5.6.7.8\r\n"), 0);
    EXPECT_EQ(std::u16string(settings::text(*document, u"ip")), u"1.2.3.4");
    // A missing key, or an empty document, gives null rather than an empty string.
    EXPECT_EQ(settings::text(*document, u"pwd"), nullptr);
    auto empty = newSettingsDocument();
    EXPECT_EQ(settings::text(*empty, u"ip"), nullptr);
}

// Bytes that are not UTF-8 and NUL bytes read as U+FFFD, and every key
// around them is read.
TEST(SettingsDocument, DamagedBytesReadAsReplacementCharacters) {
    const struct {
        const char* name;
        std::string bytes;
        const char16_t* ip;
        bool replaced;
    } cases[] = {
        {"clean", "[config]\r\nip = caf\xC3\xA9\r\nx = 1\r\n", u"caf\u00E9", false},
        {"byte 0xE9 in a comment", "[config]\r\n; caf\xE9\r\nip = 1.2.3.4\r\nx = 1\r\n", u"1.2.3.4",
         true},
        {"byte 0xE9 in a value", "[config]\r\nip = caf\xE9\r\nx = 1\r\n", u"caf\uFFFD", true},
        {"NUL in a value", std::string("[config]\r\nip = a\0b\r\nx = 1\r\n", 27), u"a\uFFFDb",
         true},
        {"NUL on a line of its own", std::string("[config]\r\n\0\r\nip = 1\r\nx = 1\r\n", 28), u"1",
         true},
        {"cut sequence at the end", "[config]\r\nip = 1\r\nx = 1\r\n\xE4\xB8", u"1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        dir.write("rigwatch.ini", c.bytes);
        auto document = newSettingsDocument();
        // Starts opposite the expected value, so the loader must set the flag either way.
        bool replaced = !c.replaced;
        ASSERT_EQ(loadSettingsDocument(*document, QString::fromStdString(dir.file("rigwatch.ini")),
                                       &replaced),
                  SettingsLoad::Loaded);
        EXPECT_EQ(replaced, c.replaced);
        const char16_t* ip = settings::text(*document, u"ip");
        ASSERT_NE(ip, nullptr);
        EXPECT_EQ(std::u16string(ip), std::u16string(c.ip));
        // Loading reads x as 1 in every case, whatever bytes sit around it.
        EXPECT_EQ(settings::integer(*document, u"x", 0), 1);
    }
}

// An endless device (one of the platform reader's odd files, whose tests
// hold them all) or a file over 16 MiB at the path does not load; reading
// neither reads without end nor throws.
TEST(SettingsDocument, OnlyRegularFilesOfAtMost16MiBLoad) {
    using testsupport::OddFile;
    // -1 marks the oversize case.
    for (const int kind : {int(OddFile::DevZeroLink), -1}) {
        testsupport::TempDir dir;
        const std::string path = dir.file("rigwatch.ini");
        if (kind >= 0) {
            SCOPED_TRACE(testsupport::oddFileName(OddFile(kind)));
            testsupport::makeOddFile(path, OddFile(kind));
        } else {
            // A header and key plus 16 MiB (16777216 bytes) of spaces puts the file just over the
            // limit.
            dir.write("rigwatch.ini", "[config]\r\nip = 1\r\n" + std::string(16 << 20, ' '));
        }
        auto document = newSettingsDocument();
        SettingsLoad load = SettingsLoad::Loaded;
        // Fails if loading blocks, as an endless device could make it.
        ASSERT_TRUE(testsupport::returnsWithoutBlocking(
            [&] { load = loadSettingsDocument(*document, QString::fromStdString(path)); }, path));
        EXPECT_EQ(load, SettingsLoad::Unreadable);
        // Nothing from the file is taken, not even the key at its start.
        EXPECT_EQ(settings::text(*document, u"ip"), nullptr);
    }
}

TEST(SettingsValues, ColumnKeys) {
    EXPECT_EQ(settings::columnWidthKey(0), u"colwidth_0");
    EXPECT_EQ(settings::columnWidthKey(11), u"colwidth_11");
    // Keys are spelt "colvisable", as in the settings files the window writes.
    EXPECT_EQ(settings::columnVisibleKey(7), u"colvisable_7");
    EXPECT_EQ(std::u16string(settings::booleanText(true)), u"true");
    EXPECT_EQ(std::u16string(settings::booleanText(false)), u"false");
}

}  // namespace
