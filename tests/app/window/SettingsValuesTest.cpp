// The value rules of the settings document, one table of cases.
#include "app/SettingsDocument.h"
#include "app/SettingsValues.h"

#include <gtest/gtest.h>

namespace {

enum class Kind { Seconds, Integer, Boolean };

struct Case {
    const char* name;
    const char16_t* value;  // null: no such key
    Kind kind;
    int fallback;
    int expected;
};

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

class SettingsValues : public testing::TestWithParam<Case> {};

TEST_P(SettingsValues, FollowsTheRule) {
    const Case& c = GetParam();
    auto document = newSettingsDocument();
    document->SetValue(u"config", u"other", u"1");
    if (c.value) {
        document->SetValue(u"config", u"key", c.value);
    }
    int actual = 0;
    switch (c.kind) {
        case Kind::Seconds:
            actual = settings::refreshSeconds(settings::text(*document, u"key"));
            break;
        case Kind::Integer:
            actual = settings::integer(*document, u"key", c.fallback);
            break;
        case Kind::Boolean:
            actual = settings::boolean(*document, u"key", c.fallback != 0);
            break;
    }
    EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsValues, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(SettingsValues, TextIsTheFirstValueOrNull) {
    auto document = newSettingsDocument();
    ASSERT_GE(document->LoadData("[CONFIG]\r\nIP = 1.2.3.4\r\nip = 5.6.7.8\r\n"), 0);
    EXPECT_EQ(std::u16string(settings::text(*document, u"ip")), u"1.2.3.4");
    EXPECT_EQ(settings::text(*document, u"pwd"), nullptr);
    auto empty = newSettingsDocument();
    EXPECT_EQ(settings::text(*empty, u"ip"), nullptr);
}

TEST(SettingsValues, ColumnKeys) {
    EXPECT_EQ(settings::columnWidthKey(0), u"colwidth_0");
    EXPECT_EQ(settings::columnWidthKey(11), u"colwidth_11");
    EXPECT_EQ(settings::columnVisibleKey(7), u"colvisable_7");
    EXPECT_EQ(std::u16string(settings::booleanText(true)), u"true");
    EXPECT_EQ(std::u16string(settings::booleanText(false)), u"false");
}

}  // namespace
