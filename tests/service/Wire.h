#pragma once

#include <cstdint>
#include <string>

// Packet bytes built by hand, independent of the writer under test.
namespace wire {

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

inline std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(in.at(at + i));
    }
    return v;
}

// A reply: header with `status` and a length word of 40 + body (or `length`
// when given), then the body.
inline std::string packet(const std::string& body, std::uint32_t status = 0,
                          std::int64_t length = -1, std::uint32_t command = 5) {
    std::string out = "qzv.";
    putU32(out, length >= 0 ? static_cast<std::uint32_t>(length)
                            : static_cast<std::uint32_t>(40 + body.size()));
    putU32(out, command);
    putU32(out, 12);
    putU32(out, 0x101);
    putU32(out, status);
    out.append(16, '\0');
    return out + body;
}

// A result-set body, cell by cell.
class ResultSet {
public:
    ResultSet(std::int32_t rows, std::uint32_t columns) {
        putU32(body_, static_cast<std::uint32_t>(rows));
        putU32(body_, columns);
    }
    // A text cell: count n, the units, and a zero unit.
    ResultSet& text(const std::u16string& units) {
        return cell(static_cast<std::uint32_t>(units.size()), units + u'\0');
    }
    // A text cell with a count word of its own and the given units as they stand.
    ResultSet& cell(std::uint32_t count, const std::u16string& units) {
        putU32(body_, count);
        for (char16_t u : units) {
            body_.push_back(static_cast<char>(u & 0xFF));
            body_.push_back(static_cast<char>(u >> 8));
        }
        return *this;
    }
    ResultSet& integer(std::uint32_t v) {
        putU32(body_, v);
        return *this;
    }
    ResultSet& raw(const std::string& bytes) {
        body_ += bytes;
        return *this;
    }
    const std::string& body() const { return body_; }
    std::string packet(std::uint32_t status = 0) const { return wire::packet(body_, status); }

private:
    std::string body_;
};

}  // namespace wire
