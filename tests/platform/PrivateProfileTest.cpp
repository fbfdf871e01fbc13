/*
 * Checks platform::privateProfileInt against a table of profile-file contents and against two
 * paths that hold no readable regular file. Every table case asks for key language in section
 * config with default 77. An expected 77 therefore means the key was not found or its value was
 * empty, while 0 means a value was found that has no digits.
 */
#include "OddFiles.h"
#include "TempDir.h"
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>

namespace {

struct ProfileCase {
    const char* name;
    std::string content;
    int expected;
};

class PrivateProfileCases : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(PrivateProfileCases, ReadsWithTheWindowsRules) {
    testsupport::TempDir dir;
    dir.write("rigwatch.ini", GetParam().content);
    EXPECT_EQ(platform::privateProfileInt(L"config", L"language", 77, dir.file("rigwatch.ini")),
              GetParam().expected);
}

const std::string kBom = "\xEF\xBB\xBF";

// ASCII text as UTF-16LE with its byte-order mark.
std::string utf16le(const std::string& ascii) {
    // Each ASCII char becomes two bytes, the char and then a zero, after the two mark bytes, so
    // "ab" becomes the mark followed by a, 0, b, 0. Only ASCII input comes out right, since each
    // char is taken as one code unit.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// The lambda names each instance after its case, such as
// Values/PrivateProfileCases.ReadsWithTheWindowsRules/quoted. gtest needs these names to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, PrivateProfileCases,
    ::testing::Values(ProfileCase{"plain", "[config]\r\nlanguage=2\r\n", 2},
                      ProfileCase{"caseBlind", "[CONFIG]\nLanguage = 1\n", 1},
                      ProfileCase{"signature", kBom + "[config]\nlanguage=3\n", 3},
                      ProfileCase{"missingKey", "[config]\nother=3\n", 77},
                      ProfileCase{"otherSection", "[other]\nlanguage=3\n[config]\nx=1\n", 77},
                      ProfileCase{"emptyValue", "[config]\nlanguage=\n", 77},
                      ProfileCase{"noDigits", "[config]\nlanguage=abc\n", 0},
                      ProfileCase{"leadingDigits", "[config]\nlanguage=12abc\n", 12},
                      ProfileCase{"negative", "[config]\nlanguage=-5\n", -5},
                      ProfileCase{"firstKeyWins", "[config]\nlanguage=4\nlanguage=5\n", 4},
                      ProfileCase{"firstSectionWins", "[config]\na=1\n[config]\nlanguage=5\n", 77},
                      ProfileCase{"spacesAround", "  [ config ]  \n\t language\t=\t 9 \n", 9},
                      ProfileCase{"quoted", "[config]\nlanguage=\"6\"\n", 6},
                      ProfileCase{"utf16", utf16le("[config]\r\nlanguage=8\r\n"), 8}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(PrivateProfile, MissingFileGivesTheDefault) {
    EXPECT_EQ(platform::privateProfileInt(L"config", L"language", -3, "/nonexistent/rigwatch.ini"),
              -3);
}

// A FIFO at the path (one of the things that are no regular file; the file
// reader's tests go through all of them) neither blocks nor throws: the
// default.
TEST(PrivateProfile, NoRegularFileGivesTheDefault) {
    testsupport::TempDir dir;
    const std::string path = dir.file("rigwatch.ini");
    testsupport::makeOddFile(path, testsupport::OddFile::Fifo);
    int value = 0;
    ASSERT_TRUE(testsupport::returnsWithoutBlocking(
        [&] { value = platform::privateProfileInt(L"config", L"language", -3, path); }, path));
    EXPECT_EQ(value, -3);
}

}  // namespace
