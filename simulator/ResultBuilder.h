#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/Wire.h"

struct sqlite3_stmt;

namespace sim {

// The rows of one statement as they go on the wire, built row by row as the
// statement steps. A column is typed by its declared type (INT in it:
// integer, otherwise text); one without (an expression such as count()) by
// its first non-NULL value, its NULL cells before that waiting for the type.
// NULL is the empty text or 0.
class ResultBuilder {
public:
    enum class Outcome { Ok, TooLong, OutOfMemory };

    // `maxCells`: the most bytes the cells may take.
    ResultBuilder(sqlite3_stmt* stmt, std::size_t maxCells);

    // Appends the statement's current row. Anything but Ok leaves the rows
    // unusable.
    Outcome addRow();
    // The rows built; a column that is NULL in every row is text.
    Outcome finish(wire::EncodedResultSet& rows);

private:
    // A NULL cell of a column not yet typed: where it goes in cells.
    struct Waiting {
        std::uint32_t at;
        std::uint32_t column;
    };

    Outcome addCell(std::size_t column);
    // Types the column and puts its waiting cells in place.
    void settle(std::size_t column, wire::CellType type);
    // What the cells take at least, once the waiting ones are in.
    std::size_t leastSize() const { return rows_.cells.size() + 4 * waiting_.size(); }

    sqlite3_stmt* stmt_;
    std::size_t maxCells_;
    std::vector<std::optional<wire::CellType>> types_;
    std::vector<Waiting> waiting_;  // in the order of the cells
    wire::EncodedResultSet rows_;
};

}  // namespace sim
