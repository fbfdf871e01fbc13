#include "simulator/ResultBuilder.h"

#include <sqlite3.h>

namespace sim {

namespace {

bool declaredInteger(const char* declared) {
    std::string upper;
    for (const char* p = declared; *p; ++p) {
        upper.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p));
    }
    return upper.find("INT") != std::string::npos;
}

}  // namespace

ResultBuilder::ResultBuilder(sqlite3_stmt* stmt, std::size_t maxCells)
    : stmt_(stmt), maxCells_(maxCells) {
    const int columns = sqlite3_column_count(stmt);
    types_.resize(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        if (const char* declared = sqlite3_column_decltype(stmt, c)) {
            types_[static_cast<std::size_t>(c)] =
                declaredInteger(declared) ? wire::CellType::Integer : wire::CellType::Text;
        }
    }
}

ResultBuilder::Outcome ResultBuilder::addRow() {
    for (std::size_t c = 0; c < types_.size(); ++c) {
        const Outcome added = addCell(c);
        if (added != Outcome::Ok) {
            return added;
        }
    }
    ++rows_.rows;
    return Outcome::Ok;
}

ResultBuilder::Outcome ResultBuilder::addCell(std::size_t column) {
    const int index = static_cast<int>(column);
    const int type = sqlite3_column_type(stmt_, index);
    auto& cellType = types_[column];
    if (type == SQLITE_NULL) {
        if (cellType) {
            wire::appendCell(rows_.cells, *cellType, {});
        } else {
            waiting_.push_back({static_cast<std::uint32_t>(rows_.cells.size()),
                                static_cast<std::uint32_t>(column)});
        }
    } else {
        if (!cellType) {
            settle(column, type == SQLITE_INTEGER || type == SQLITE_FLOAT ? wire::CellType::Integer
                                                                          : wire::CellType::Text);
        }
        if (*cellType == wire::CellType::Integer) {
            wire::putU32(rows_.cells,
                         static_cast<std::uint32_t>(sqlite3_column_int64(stmt_, index)));
        } else {
            const void* units = sqlite3_column_text16(stmt_, index);
            if (!units) {
                return Outcome::OutOfMemory;
            }
            const auto count = static_cast<std::size_t>(sqlite3_column_bytes16(stmt_, index)) / 2;
            if (leastSize() + 6 + 2 * count > maxCells_) {
                return Outcome::TooLong;
            }
            wire::appendCountedString(rows_.cells, static_cast<const char16_t*>(units), count);
        }
    }
    return leastSize() > maxCells_ ? Outcome::TooLong : Outcome::Ok;
}

void ResultBuilder::settle(std::size_t column, wire::CellType type) {
    types_[column] = type;
    std::string null;
    wire::appendCell(null, type, {});
    std::string cells;
    std::vector<Waiting> still;
    std::size_t copied = 0;
    for (const Waiting& cell : waiting_) {
        if (cell.column != column) {
            still.push_back(
                {static_cast<std::uint32_t>(cell.at + cells.size() - copied), cell.column});
            continue;
        }
        cells.append(rows_.cells, copied, cell.at - copied);
        cells += null;
        copied = cell.at;
    }
    cells.append(rows_.cells, copied, std::string::npos);
    rows_.cells.swap(cells);
    waiting_.swap(still);
}

ResultBuilder::Outcome ResultBuilder::finish(wire::EncodedResultSet& rows) {
    for (std::size_t c = 0; c < types_.size(); ++c) {
        if (!types_[c]) {
            settle(c, wire::CellType::Text);
        }
    }
    if (rows_.cells.size() > maxCells_) {
        return Outcome::TooLong;
    }
    for (const auto& type : types_) {
        rows_.columns.push_back(*type);
    }
    rows = std::move(rows_);
    return Outcome::Ok;
}

}  // namespace sim
