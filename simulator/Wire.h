#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulator's own packet framing: a 40-byte little-endian header, then the
// body (counted UTF-16LE strings, result sets of typed cells, or one encoded
// message behind its size word).
namespace sim::wire {

constexpr std::size_t kHeaderSize = 40;
constexpr std::uint32_t kMagic = 0x2e767a71;  // "qzv."
constexpr std::uint32_t kVersion = 0x101;
constexpr std::size_t kMaxRequest = 65536;
constexpr std::size_t kMaxReply = 16u
                                  << 20;  // the longest reply the console reads, header included
constexpr std::uint32_t kOversizeLength = 70000;
constexpr std::uint32_t kLongTextUnits = 80;

enum Command : std::uint32_t {
    kSqlQuery = 5,
    kBaseInfoSqlQuery = 258,
    kGetOnlineClientIds = 54,
    kGetOnlineClientInfo = 55,
    kConfirmChange = 0x03000014,
    kPasswordCheck = 0x04000009,
};

// Status words of the simulator's failure replies.
enum Status : std::uint32_t {
    kStatusOk = 0,
    kStatusUnknownCommand = 1,
    kStatusBadRequest = 2,
    kStatusSqlError = 3,
};

struct Header {
    std::uint32_t magic = 0;
    std::uint32_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t commandArg = 0;
    std::uint32_t version = 0;
    std::uint32_t status = 0;
};

std::uint32_t getU32(const std::string& bytes, std::size_t at);
void putU32(std::string& out, std::uint32_t value);
void setU32(std::string& bytes, std::size_t at, std::uint32_t value);

// Reads the header of a packet of at least kHeaderSize bytes.
Header parseHeader(const std::string& packet);
// A 40-byte header with the given words and length 40; setLength fixes it later.
std::string makeHeader(std::uint32_t command, std::uint32_t commandArg, std::uint32_t status);
void setLength(std::string& packet);

// Counted string: u32 unit count, the units, one zero unit.
void appendCountedString(std::string& out, const std::u16string& text);
void appendCountedString(std::string& out, const char16_t* units, std::size_t count);
// Reads a counted string at `pos`, bounded by the packet's size; false when it
// does not fit or lacks its zero unit.
bool readCountedString(const std::string& packet, std::size_t& pos, std::u16string& text);

// The body of a message packet: u32 size at 40, the message from 44. False when
// the size word is missing or claims more than the packet holds.
bool readMessageBody(const std::string& packet, std::string& message);

enum class CellType { Text, Integer };

struct Cell {
    std::u16string text;
    std::uint32_t number = 0;
};

struct ResultSet {
    std::vector<CellType> columns;
    std::vector<std::vector<Cell>> rows;  // each row holds one cell per column
};

// Appends i32 rows, u32 columns and the cells row by row.
void appendResultSet(std::string& out, const ResultSet& rows);

// A result set with its cells as they go on the wire, row by row.
struct EncodedResultSet {
    std::uint32_t rows = 0;
    std::vector<CellType> columns;
    std::string cells;
};

// The bytes a result set's counts take before its cells.
constexpr std::size_t kResultSetHeadSize = 8;

void appendResultSet(std::string& out, const EncodedResultSet& rows);
// The cells of `encoded` one by one; false when they do not fill its counts
// exactly.
bool decodeResultSet(const EncodedResultSet& encoded, ResultSet& rows);
// Appends the wire form of one cell; NULL is the empty text or 0.
void appendCell(std::string& out, CellType type, const Cell& cell);

}  // namespace sim::wire
