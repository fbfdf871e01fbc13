#include "service/PageGuard.h"

#include "service/NServiceInterface.h"
#include "service/Package.h"

#include <algorithm>

bool PageGuard::admit(const std::uint8_t* reply, std::uint32_t length, int rows) {
    if (rows < 0 || rows_ + static_cast<std::uint64_t>(rows) > QUERY_MAX_ROWS) {
        return false;
    }
    rows_ += static_cast<std::uint64_t>(rows);
    const std::uint8_t* body = reply + PACKAGE_HEADER_SIZE;
    const std::size_t size = length > PACKAGE_HEADER_SIZE ? length - PACKAGE_HEADER_SIZE : 0;
    if (!previous_.empty() && size == previous_.size() &&
        std::equal(body, body + size, previous_.begin())) {
        return false;
    }
    // Only a full page is followed by another one to compare with.
    if (rows >= QUERY_PAGE_SIZE) {
        previous_.assign(body, body + size);
    } else {
        previous_.clear();
    }
    return true;
}
