#include "views/HardwareColumns.h"

namespace {

std::u16string numbered(const char16_t* prefix, int column) {
    std::u16string key(prefix);
    for (char c : std::to_string(column)) {
        key += static_cast<char16_t>(c);
    }
    return key;
}

}  // namespace

std::u16string columnWidthKey(int column) {
    return numbered(u"colwidth_", column);
}

std::u16string columnVisibleKey(int column) {
    return numbered(u"colvisable_", column);
}
