#pragma once

#include <cstddef>
#include <string>

namespace detail {

// Next UTF-16 code unit of a wide text held one code point per wchar_t.
// Surrogate values and values past U+10FFFF read as U+FFFD.
inline bool nextUtf16Unit(const std::wstring& s, std::size_t& i, char16_t& trail, char16_t& unit) {
    if (trail) {
        unit = trail;
        trail = 0;
        return true;
    }
    if (i >= s.size()) {
        return false;
    }
    const auto c = static_cast<char32_t>(s[i++]);
    if (c < 0xD800 || (c >= 0xE000 && c < 0x10000)) {
        unit = static_cast<char16_t>(c);
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
        unit = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        trail = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        unit = 0xFFFD;
    }
    return true;
}

// Compares by UTF-16 units from the code point at `i`, where both texts
// have been equal so far.
template <bool Fold>
bool utf16LessFrom(const std::wstring& a, const std::wstring& b, std::size_t i) {
    std::size_t j = i;
    char16_t ta = 0, tb = 0;
    for (;;) {
        char16_t ua = 0, ub = 0;
        const bool ha = nextUtf16Unit(a, i, ta, ua);
        const bool hb = nextUtf16Unit(b, j, tb, ub);
        if (!ha || !hb) {
            return !ha && hb;  // the shorter text orders first
        }
        if (Fold) {
            if (ua >= u'A' && ua <= u'Z')
                ua += u'a' - u'A';
            if (ub >= u'A' && ub <= u'Z')
                ub += u'a' - u'A';
        }
        if (ua != ub) {
            return ua < ub;
        }
    }
}

template <bool Fold>
inline bool utf16Less(const std::wstring& a, const std::wstring& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    const wchar_t* pa = a.data();
    const wchar_t* pb = b.data();
    // Equal characters give equal units and are passed over; characters
    // below the surrogates are one unit each.
    for (std::size_t i = 0; i < common; ++i) {
        if (pa[i] == pb[i]) {
            continue;
        }
        auto ca = static_cast<char32_t>(pa[i]);
        auto cb = static_cast<char32_t>(pb[i]);
        if (ca >= 0xD800 || cb >= 0xD800) {
            return utf16LessFrom<Fold>(a, b, i);
        }
        if (Fold) {
            if (ca >= U'A' && ca <= U'Z')
                ca += U'a' - U'A';
            if (cb >= U'A' && cb <= U'Z')
                cb += U'a' - U'A';
            if (ca == cb) {
                continue;
            }
        }
        return ca < cb;
    }
    return a.size() < b.size();  // the shorter text orders first
}

}  // namespace detail

// Orders machine names folding only the ASCII capitals A-Z; wide texts are
// compared by UTF-16 code units, byte texts by unsigned bytes.
struct CaseInsensitiveLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return detail::utf16Less<true>(a, b);
    }
    bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t k = 0; k < n; ++k) {
            unsigned char ca = static_cast<unsigned char>(a[k]);
            unsigned char cb = static_cast<unsigned char>(b[k]);
            if (ca >= 'A' && ca <= 'Z')
                ca += 'a' - 'A';
            if (cb >= 'A' && cb <= 'Z')
                cb += 'a' - 'A';
            if (ca != cb) {
                return ca < cb;
            }
        }
        return a.size() < b.size();
    }
};

// Case-sensitive order of wide texts by UTF-16 code units.
struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return detail::utf16Less<false>(a, b);
    }
};
