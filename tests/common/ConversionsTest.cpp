/*
 * Tests conversions between wide strings, UTF-8 and the locale code page, plus the IP and
 * regex-split helpers. The buffer functions take the capacity through a size pointer and write
 * back the needed count, terminator included. They return the buffer when the text fit and nullptr
 * otherwise.
 */
#include "common/TextConversions.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <cstring>
#include <regex>

namespace {

// A size of 3 is one short, because "abc" needs 3 bytes plus the terminator. So size becomes 4,
// and the 'x' fill shows nothing was written.
TEST(WideToUtf8, ReportsTheNeededSizeAndLeavesAShortBufferUntouched) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    int size = 3;
    EXPECT_EQ(wideToUtf8(L"abc", buf, &size), nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::string(buf, 8), std::string(8, 'x'));

    size = 4;
    EXPECT_EQ(wideToUtf8(L"abc", buf, &size), buf);
    EXPECT_EQ(size, 4);
    EXPECT_STREQ(buf, "abc");

    size = 100;
    EXPECT_EQ(wideToUtf8(L"abc", nullptr, &size), nullptr);
    EXPECT_EQ(size, 4);
}

TEST(WideToUtf8, EncodesEveryPlaneAndReplacesLoneSurrogates) {
    const wchar_t text[] = {L'\u00e9', L'\u4e2d', static_cast<wchar_t>(0x1F600),
                            static_cast<wchar_t>(0xD800), 0};
    char buf[32] = {};
    int size = sizeof buf;
    ASSERT_EQ(wideToUtf8(text, buf, &size), buf);
    EXPECT_STREQ(buf, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // The 13 bytes are 2 for U+00E9, 3 for U+4E2D, 4 for U+1F600, 3 for the U+FFFD that replaces
    // the lone surrogate, and 1 for the terminator.
    EXPECT_EQ(size, 13);
}

TEST(Utf8ToWide, CountsUtf16Units) {
    wchar_t buf[8];
    int size = 8;
    ASSERT_EQ(utf8ToWide("", buf, &size), buf);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(buf[0], L'\0');

    // One character outside the BMP needs two units and the terminator one.
    size = 2;
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80", buf, &size), nullptr);
    EXPECT_EQ(size, 3);
    // The retry reuses the size the failed call reported; the character still lands in one
    // wchar_t.
    ASSERT_EQ(utf8ToWide("\xF0\x9F\x98\x80", buf, &size), buf);
    EXPECT_EQ(buf[0], static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(buf[1], L'\0');
}

TEST(Utf8ToWide, ReplacesInvalidBytes) {
    wchar_t buf[16];
    int size = 16;
    // A lone continuation byte, a truncated sequence, an overlong form.
    ASSERT_EQ(utf8ToWide("a\x80"
                         "b\xE4\xB8"
                         "c\xC0\xAF",
                         buf, &size),
              buf);
    // The overlong C0 AF gives one replacement per byte, while the truncated E4 B8 gives only one.
    EXPECT_EQ(std::wstring(buf), std::wstring(L"a\uFFFDb\uFFFDc\uFFFD\uFFFD"));
}

TEST(Utf8ToWide, Of260UnitsOrMoreDoesNotFitTheCallersBuffer) {
    wchar_t buf[260] = {};
    int size = 260;
    EXPECT_EQ(utf8ToWide(std::string(259, 'n').c_str(), buf, &size), buf);
    size = 260;
    wchar_t empty[260] = {};
    // 259 characters plus the terminator fill 260 units exactly. One more needs 261, so the call
    // fails and leaves the buffer zeroed.
    EXPECT_EQ(utf8ToWide(std::string(260, 'n').c_str(), empty, &size), nullptr);
    EXPECT_EQ(size, 261);
    EXPECT_EQ(empty[0], L'\0');
}

class AnsiCodePage : public ::testing::Test {
protected:
    // TearDown runs after every test, even a failing one, so a test's code page does not reach the
    // next test.
    void TearDown() override { platform::setLocaleCodePageForTesting(""); }
};

TEST_F(AnsiCodePage, ReplacesMissingCharactersSoTwoNamesMeet) {
    platform::setLocaleCodePageForTesting("ISO-8859-1");
    EXPECT_EQ(wideToAnsi(L"PC-\u00e9"), "PC-\xE9");
    EXPECT_EQ(wideToAnsi(L"PC-\u4e2d"), "PC-?");
    // Characters the code page lacks become '?', so two different names give the same bytes.
    EXPECT_EQ(wideToAnsi(L"PC-\u4e2d"), wideToAnsi(L"PC-\u6587"));
    EXPECT_EQ(ansiToWide("PC-\xE9"), L"PC-\u00e9");
    EXPECT_EQ(ansiToWide(wideToAnsi(L"PC-\u4e2d")), L"PC-?");
}

TEST_F(AnsiCodePage, StopsAtTheFirstZero) {
    platform::setLocaleCodePageForTesting("UTF-8");
    // The output ends at the embedded zero, though the wstring holds five characters.
    EXPECT_EQ(wideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(wideToAnsi(L"\u4e2d"), "\xE4\xB8\xAD");
}

// As with inet_addr, the last part of "0x7f.1" fills the low 24 bits, and "010" is octal 8.
// Invalid text gives all ones, the same as 255.255.255.255.
TEST(Ip, FollowsInetAddrRules) {
    struct Case {
        const char* text;
        std::uint32_t hostOrder;
    } cases[] = {
        {"192.168.1.10", 0xC0A8010A},
        {"0x7f.1", 0x7F000001},
        {"010.0.0.1", 0x08000001},
        {"abc", 0xFFFFFFFF},
        {"1.2.3.256", 0xFFFFFFFF},
        {"255.255.255.255", 0xFFFFFFFF},
        {"", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const std::uint32_t ip = qstringToIp(QString::fromLatin1(c.text));
        // Reading byte by byte keeps the check independent of machine byte order: the first octet
        // is first in memory.
        const auto* b = reinterpret_cast<const unsigned char*>(&ip);
        const std::uint32_t host = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                   (std::uint32_t(b[2]) << 8) | b[3];
        EXPECT_EQ(host, c.hostOrder) << c.text;
    }
    const std::uint32_t ip = qstringToIp(QStringLiteral("192.168.1.10"));
    const auto* b = reinterpret_cast<const unsigned char*>(&ip);
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 10);
    EXPECT_EQ(ipToQString(ip), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(ipToQString(qstringToIp(QStringLiteral("010.0.0.1"))), QStringLiteral("8.0.0.1"));
}

// A trailing empty piece is dropped, so "PC01|" gives one piece and "" none, while leading and
// inner empty pieces stay.
TEST(SplitByRegex, KeepsThePiecesTheTokenIteratorKeeps) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V pieces;
    } cases[] = {
        {"PC01|a,b,c,d", {"PC01", "a,b,c,d"}},
        {"PC01|", {"PC01"}},
        {"|x", {"", "x"}},
        {"a||b", {"a", "", "b"}},
        {"abc", {"abc"}},
        {"", {}},
        {"|", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitByRegex(c.text, "[|]"), c.pieces) << c.text;
    }
    EXPECT_THROW(splitByRegex("a", "[|"), std::regex_error);
}

}  // namespace
