#include "service/StatementFormat.h"

int formatStatement(const wchar_t* format, int first, int second, char16_t* out,
                    std::size_t capacity) {
    const int values[2] = {first, second};
    int next = 0;
    std::size_t length = 0;
    auto put = [&](char16_t unit) {
        if (length + 1 >= capacity) {
            return false;
        }
        out[length++] = unit;
        return true;
    };
    for (const wchar_t* f = format; *f; ++f) {
        if (f[0] == L'%' && f[1] == L'd' && next < 2) {
            const long long value = values[next++];
            unsigned long long magnitude = value < 0 ? 0ULL - value : value;
            char16_t digits[20];
            int count = 0;
            do {
                digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            if (value < 0 && !put(u'-')) {
                return -1;
            }
            while (count > 0) {
                if (!put(digits[--count])) {
                    return -1;
                }
            }
            ++f;
        } else if (!put(static_cast<char16_t>(*f))) {
            return -1;
        }
    }
    return static_cast<int>(length);
}
