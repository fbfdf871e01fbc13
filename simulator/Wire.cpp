#include "simulator/Wire.h"

namespace sim::wire {

std::uint32_t getU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void setU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

Header parseHeader(const std::string& packet) {
    Header h;
    h.magic = getU32(packet, 0);
    h.length = getU32(packet, 4);
    h.command = getU32(packet, 8);
    h.commandArg = getU32(packet, 12);
    h.version = getU32(packet, 16);
    h.status = getU32(packet, 20);
    return h;
}

std::string makeHeader(std::uint32_t command, std::uint32_t commandArg, std::uint32_t status) {
    std::string out;
    out.reserve(kHeaderSize);
    putU32(out, kMagic);
    putU32(out, static_cast<std::uint32_t>(kHeaderSize));
    putU32(out, command);
    putU32(out, commandArg);
    putU32(out, kVersion);
    putU32(out, status);
    out.append(16, '\0');
    return out;
}

void setLength(std::string& packet) {
    setU32(packet, 4, static_cast<std::uint32_t>(packet.size()));
}

namespace {

void appendUnit(std::string& out, char16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

void appendCountedString(std::string& out, const std::u16string& text) {
    appendCountedString(out, text.data(), text.size());
}

void appendCountedString(std::string& out, const char16_t* units, std::size_t count) {
    putU32(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        appendUnit(out, units[i]);
    }
    appendUnit(out, 0);
}

bool readCountedString(const std::string& packet, std::size_t& pos, std::u16string& text) {
    if (packet.size() < pos || packet.size() - pos < 4) {
        return false;
    }
    const std::uint64_t count = getU32(packet, pos);
    const std::uint64_t bytes = 2 * (count + 1);
    if (packet.size() - pos - 4 < bytes) {
        return false;
    }
    std::size_t p = pos + 4;
    text.clear();
    text.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i, p += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(packet[p]) |
                                             (static_cast<unsigned char>(packet[p + 1]) << 8)));
    }
    if (packet[p] != 0 || packet[p + 1] != 0) {
        return false;
    }
    pos = p + 2;
    return true;
}

bool readMessageBody(const std::string& packet, std::string& message) {
    if (packet.size() < kHeaderSize + 4) {
        return false;
    }
    const std::uint64_t size = getU32(packet, kHeaderSize);
    if (packet.size() - kHeaderSize - 4 < size) {
        return false;
    }
    message.assign(packet, kHeaderSize + 4, static_cast<std::size_t>(size));
    return true;
}

void appendCell(std::string& out, CellType type, const Cell& cell) {
    if (type == CellType::Text) {
        appendCountedString(out, cell.text);
    } else {
        putU32(out, cell.number);
    }
}

void appendResultSet(std::string& out, const ResultSet& rows) {
    putU32(out, static_cast<std::uint32_t>(rows.rows.size()));
    putU32(out, static_cast<std::uint32_t>(rows.columns.size()));
    for (const auto& row : rows.rows) {
        for (std::size_t c = 0; c < rows.columns.size(); ++c) {
            appendCell(out, rows.columns[c], row[c]);
        }
    }
}

void appendResultSet(std::string& out, const EncodedResultSet& rows) {
    putU32(out, rows.rows);
    putU32(out, static_cast<std::uint32_t>(rows.columns.size()));
    out += rows.cells;
}

bool decodeResultSet(const EncodedResultSet& encoded, ResultSet& rows) {
    rows.columns = encoded.columns;
    rows.rows.clear();
    const std::string& cells = encoded.cells;
    std::size_t pos = 0;
    for (std::uint32_t r = 0; r < encoded.rows; ++r) {
        std::vector<Cell> row(encoded.columns.size());
        for (std::size_t c = 0; c < encoded.columns.size(); ++c) {
            if (encoded.columns[c] == CellType::Text) {
                if (!readCountedString(cells, pos, row[c].text)) {
                    return false;
                }
            } else {
                if (cells.size() - pos < 4) {
                    return false;
                }
                row[c].number = getU32(cells, pos);
                pos += 4;
            }
        }
        rows.rows.push_back(std::move(row));
    }
    return pos == cells.size();
}

}  // namespace sim::wire
