#include "app/SettingsValues.h"

#include <climits>

namespace settings {

namespace {

bool isSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

const char16_t* text(const CSimpleIniW& document, const char16_t* key) {
    return document.GetValue(kSection, key, nullptr);
}

bool boolean(const CSimpleIniW& document, const char16_t* key, bool fallback) {
    return document.GetBoolValue(kSection, key, fallback);
}

int integer(const CSimpleIniW& document, const char16_t* key, int fallback) {
    const long value = document.GetLongValue(kSection, key, fallback);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

const char16_t* booleanText(bool on) {
    return on ? u"true" : u"false";
}

int refreshSeconds(const char16_t* value) {
    if (!value) {
        return kDefaultRefreshSeconds;
    }
    const char16_t* p = value;
    while (isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    constexpr long long kMaxSeconds = INT_MAX / 1000;
    long long seconds = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        seconds = seconds * 10 + (*p - u'0');
        if (seconds > kMaxSeconds) {
            return kDefaultRefreshSeconds;
        }
    }
    if (negative || seconds == 0) {
        return kDefaultRefreshSeconds;
    }
    return static_cast<int>(seconds);
}

}  // namespace settings
