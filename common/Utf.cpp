/*
 * Converts between wide strings, UTF-8 and UTF-16 without a library codec. Wide input goes through
 * forEachCodePoint, which joins surrogate pairs and replaces invalid units, and a per-encoder
 * callback then counts, emits UTF-16 or emits UTF-8. encodeUtf16Le repeats that decoding inline to
 * write bytes straight into a caller's buffer. The UTF-16 and UTF-8 decoders validate on their own
 * and emit kReplacement for what they reject.
 */
#include "common/Utf.h"

namespace utf {

namespace {

bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// Walks the wide text as code points: surrogate pairs stored in two wchar_t are
// joined, unpaired surrogates and values past U+10FFFF become U+FFFD.
template <typename F>
void forEachCodePoint(const wchar_t* text, std::size_t length, F&& f) {
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (isHighSurrogate(c) && i + 1 < length &&
            isLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            c = kReplacement;
        }
        f(c);
    }
}

void appendUtf8(std::string& out, char32_t c) {
    // The byte count follows the code point's range: U+00E9 takes two bytes, C3 A9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::size_t utf16Length(const wchar_t* text, std::size_t length) {
    std::size_t n = 0;
    // Code points from U+10000 up need a surrogate pair, so they count as two units.
    forEachCodePoint(text, length, [&n](char32_t c) { n += c >= 0x10000 ? 2 : 1; });
    return n;
}

std::size_t utf16Length(const std::wstring& text) {
    return utf16Length(text.data(), text.size());
}

std::u16string toUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    forEachCodePoint(text.data(), text.size(), [&out](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

std::size_t encodeUtf16Le(const wchar_t* text, std::size_t length, char* out) {
    char* p = out;
    auto put = [&p](char32_t u) {
        p[0] = static_cast<char>(u & 0xFF);
        p[1] = static_cast<char>((u >> 8) & 0xFF);
        p += 2;
    };
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (c < 0xD800) {
            put(c);  // the common case: no surrogate to join or replace
            continue;
        }
        char32_t cp = c;
        if (isHighSurrogate(c) && i + 1 < length &&
            isLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            cp = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c < 0xE000 || c > 0x10FFFF) {
            cp = kReplacement;
        }
        // Splits the code point back into a pair: 0x1F600 less 0x10000 is 0xF600, giving D83D and
        // DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    // The number of bytes written, two per UTF-16 unit.
    return static_cast<std::size_t>(p - out);
}

void appendUtf16Le(std::string& out, const std::wstring& text) {
    const std::size_t old = out.size();
    // Four bytes per wide character is the most one can need, since each unit yields at most a
    // pair; the second resize trims to the bytes actually written.
    out.resize(old + 4 * text.size());
    out.resize(old + encodeUtf16Le(text.data(), text.size(), &out[old]));
}

std::wstring fromUtf16(const char16_t* units, std::size_t count) {
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        // The same joining as for wide text; no check above U+10FFFF is needed, because a pair
        // cannot exceed it.
        if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::string toUtf8(const wchar_t* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    forEachCodePoint(text, length, [&out](char32_t c) { appendUtf8(out, c); });
    return out;
}

std::string toUtf8(const std::wstring& text) {
    return toUtf8(text.data(), text.size());
}

std::wstring fromUtf8(const char* bytes, std::size_t length) {
    // Well-formed sequences as Unicode's table 3-7 lists them; each maximal
    // ill-formed subpart becomes one U+FFFD.
    std::wstring out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        int need = 0;
        char32_t c = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 would only encode values under 0x80, and F5 to FF lie beyond range, so those
        // bytes fall to the replacement branch.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            // E0 narrows the next byte to A0–BF to rule out overlong forms; ED narrows it to 80–9F
            // to keep surrogates out.
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            // F0 with 90–BF rules out overlong forms; F4 with 80–8F keeps the value at or below
            // U+10FFFF.
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            // A stray continuation byte or a disallowed lead byte becomes one U+FFFD and consumes
            // just that byte.
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= length || s[j] < lo || s[j] > hi) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
            // Only the first continuation byte has the narrowed range.
            lo = 0x80;
            hi = 0xBF;
        }
        out.push_back(static_cast<wchar_t>(ok ? c : kReplacement));
        // On failure j stops at the offending byte rather than past it, so that byte starts the
        // next sequence: E2 41 gives U+FFFD, then "A".
        i = j;
    }
    return out;
}

}  // namespace utf
