#include "views/HardwareColumns.h"

#include <QString>

namespace {

std::u16string numbered(const char16_t* prefix, int column) {
    return prefix + QString::number(column).toStdU16String();
}

}  // namespace

std::u16string columnWidthKey(int column) {
    return numbered(u"colwidth_", column);
}

std::u16string columnVisibleKey(int column) {
    return numbered(u"colvisable_", column);
}
