/*
 * Tests the utf helpers that move wide strings to and from UTF-16 and UTF-8. They join surrogate
 * pairs and put U+FFFD in place of anything ill-formed.
 */
#include "common/Utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsThroughUtf16AndCountsUnits) {
    const std::wstring text = std::wstring(L"A\u00e9\u4e2d") + static_cast<wchar_t>(0x1F600);
    const std::u16string units = utf::toUtf16(text);
    EXPECT_EQ(units, std::u16string(u"A\u00e9\u4e2d\U0001F600"));
    // Five units: one each for A, U+00E9 and U+4E2D, and two for U+1F600.
    EXPECT_EQ(utf::utf16Length(text), 5u);
    EXPECT_EQ(utf::fromUtf16(units), text);

    std::string le;
    utf::appendUtf16Le(le, L"A\u4e2d");
    // Each unit is written low byte first.
    EXPECT_EQ(le, std::string("A\0\x2d\x4e", 4));
}

TEST(Utf, EncodesUtf16LeIntoACallersBuffer) {
    struct Case {
        std::wstring text;
        std::u16string units;
    } cases[] = {
        {L"", u""},
        {L"PC-01", u"PC-01"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), u"\U0001F600"},
        // A pair held in two wide characters is joined; lone halves and values
        // past U+10FFFF are replaced.
        {{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, u"\U0001F600"},
        {{L'a', static_cast<wchar_t>(0xDC00), L'b'}, u"a\uFFFDb"},
        {{static_cast<wchar_t>(0xD800)}, u"\uFFFD"},
        {{static_cast<wchar_t>(0x110000)}, u"\uFFFD"},
        {L"\ue000\uffff", u"\ue000\uffff"},
    };
    for (const Case& c : cases) {
        // Four bytes per wide character covers the largest output. Only the n bytes reported are
        // compared, with the 0x55 fill lying past them.
        std::string out(4 * c.text.size(), '\x55');
        const std::size_t n = utf::encodeUtf16Le(c.text.data(), c.text.size(), &out[0]);
        std::string expected;
        for (char16_t u : c.units) {
            expected.push_back(static_cast<char>(u & 0xFF));
            expected.push_back(static_cast<char>(u >> 8));
        }
        EXPECT_EQ(out.substr(0, n), expected);
        // appendUtf16Le adds after what the string already holds, giving the same bytes as the
        // buffer form.
        std::string appended = "x";
        utf::appendUtf16Le(appended, c.text);
        EXPECT_EQ(appended, "x" + expected);
    }
}

TEST(Utf, ReplacesUnpairedSurrogatesFromTheWire) {
    const char16_t bad[] = {u'a', 0xD800, u'b', 0xDC00};
    // Input comes as a pointer and a count of char16_t, and each unpaired half becomes one U+FFFD.
    EXPECT_EQ(utf::fromUtf16(bad, 4), std::wstring(L"a\uFFFDb\uFFFD"));
}

TEST(Utf, Utf8BothWays) {
    const std::wstring text = std::wstring(L"\u00e9") + static_cast<wchar_t>(0x10348);
    EXPECT_EQ(utf::toUtf8(text), "\xC3\xA9\xF0\x90\x8D\x88");
    EXPECT_EQ(utf::fromUtf8(utf::toUtf8(text)), text);
    // A surrogate encoded in UTF-8 is ill-formed: each byte is replaced.
    EXPECT_EQ(utf::fromUtf8(std::string("\xED\xA0\x80")), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
}

}  // namespace
