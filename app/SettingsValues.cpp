#include "app/SettingsValues.h"

#include <QByteArray>
#include <QString>
#include <climits>
#include <cstdlib>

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
    // The library's own conversion lets a value of exactly its buffer's size
    // through without a terminator; this one keeps its rule and no more.
    const char16_t* text = document.GetValue(kSection, key, nullptr);
    if (!text || !*text) {
        return fallback;
    }
    const QByteArray utf8 = QString::fromUtf16(text).toUtf8();
    if (utf8.size() >= kIntegerBufferBytes) {
        return fallback;  // it and its terminator do not fit
    }
    const char* digits = utf8.constData();
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        if (!digits[2]) {
            return fallback;
        }
        digits += 2;
        base = 16;
    }
    char* end = nullptr;
    const long value = std::strtol(digits, &end, base);
    if (*end) {
        return fallback;
    }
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
