#pragma once

#include <cstdint>
#include <vector>

// Rows that one paged query takes at most over all its pages; no real
// network's tables come near it.
constexpr std::uint64_t QUERY_MAX_ROWS = 10000000;

// Keeps one paged query from running on without end against a service that
// does not page: a page whose body repeats the previous page's byte for byte
// (the offset ignored), or a page that would take the query's rows past
// QUERY_MAX_ROWS, ends the query.
class PageGuard {
public:
    // The result-set reply of the next page, `length` bytes with the header
    // (all of them in `reply`),
    // and its row count. False when the query must end with failure before
    // any row of this page is applied.
    bool admit(const std::uint8_t* reply, std::uint32_t length, int rows);

private:
    std::vector<std::uint8_t> previous_;  // body of the last page followed by another
    std::uint64_t rows_ = 0;
};
