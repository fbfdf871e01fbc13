#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Packet bytes built and read by hand, apart from the framing under test, so
// that the two check each other.
namespace wire {

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

inline std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(in.at(at + static_cast<std::size_t>(i)));
    }
    return v;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// The 40-byte header with a length word of 40.
inline std::string header(std::uint32_t command, std::uint32_t commandArg,
                          std::uint32_t status = 0) {
    std::string out = "qzv.";
    putU32(out, 40);
    putU32(out, command);
    putU32(out, commandArg);
    putU32(out, 0x101);
    putU32(out, status);
    out.append(16, '\0');
    return out;
}

inline void setLength(std::string& packet, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) {
        packet[4 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
}

// Sets the length word to the packet's size.
inline void fixLength(std::string& packet) {
    setLength(packet, static_cast<std::uint32_t>(packet.size()));
}

// A reply: header with `status` and a length word of 40 + body (or `length`
// when given), then the body.
inline std::string packet(const std::string& body, std::uint32_t status = 0,
                          std::int64_t length = -1, std::uint32_t command = 5) {
    std::string out = header(command, 12, status) + body;
    setLength(out, length >= 0 ? static_cast<std::uint32_t>(length)
                               : static_cast<std::uint32_t>(out.size()));
    return out;
}

// A count word, the UTF-16LE units and no terminator.
inline void putUnits(std::string& out, std::uint32_t count, const std::u16string& units) {
    putU32(out, count);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
}

// A counted text: count n, the n units and a zero unit.
inline void counted(std::string& out, const std::u16string& text) {
    putUnits(out, static_cast<std::uint32_t>(text.size()), text + u'\0');
}

// An SQL request: command 5 (agent port) or 258 (base-information port).
inline std::string sqlRequest(std::uint32_t command, const std::u16string& sql) {
    std::string out = header(command, 12);
    counted(out, sql);
    fixLength(out);
    return out;
}

// A message request: header, size word, encoded message.
inline std::string messageRequest(std::uint32_t command, std::uint32_t commandArg,
                                  const std::string& message) {
    std::string out = header(command, commandArg);
    putU32(out, static_cast<std::uint32_t>(message.size()));
    out += message;
    fixLength(out);
    return out;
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
        counted(body_, units);
        return *this;
    }
    // A text cell with a count word of its own and the given units as they stand.
    ResultSet& cell(std::uint32_t count, const std::u16string& units) {
        putUnits(body_, count, units);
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

// Reads a result-set reply cell by cell with the types the statement gives
// ('t' text, 'i' integer), bounded by the length word.
class ResultReader {
public:
    explicit ResultReader(const std::string& packet)
        : packet_(packet), length_(packet.size() >= 8 ? getU32(packet, 4) : 0) {
        if (length_ > packet_.size()) {
            length_ = packet_.size();
        }
    }
    std::uint32_t status() const { return getU32(packet_, 20); }
    std::int32_t rows() const { return static_cast<std::int32_t>(getU32(packet_, 40)); }
    std::uint32_t columns() const { return getU32(packet_, 44); }

    bool text(std::u16string& out) {
        if (pos_ + 4 > length_) {
            return false;
        }
        const std::uint64_t n = getU32(packet_, pos_);
        if (pos_ + 4 + 2 * (n + 1) > length_) {
            return false;
        }
        out.clear();
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::size_t at = pos_ + 4 + 2 * i;
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(packet_[at]) |
                                                static_cast<unsigned char>(packet_[at + 1]) << 8));
        }
        const std::size_t zero = pos_ + 4 + 2 * n;
        if (packet_[zero] != 0 || packet_[zero + 1] != 0) {
            return false;
        }
        pos_ += 4 + 2 * (n + 1);
        return true;
    }
    bool integer(std::uint32_t& out) {
        if (pos_ + 4 > length_) {
            return false;
        }
        out = getU32(packet_, pos_);
        pos_ += 4;
        return true;
    }

    // One row of the given types; texts and integers in column order.
    struct Row {
        std::vector<std::u16string> texts;
        std::vector<std::uint32_t> integers;
    };
    bool row(const std::string& types, Row& out) {
        out = {};
        for (char t : types) {
            if (t == 't') {
                std::u16string s;
                if (!text(s)) {
                    return false;
                }
                out.texts.push_back(s);
            } else {
                std::uint32_t v = 0;
                if (!integer(v)) {
                    return false;
                }
                out.integers.push_back(v);
            }
        }
        return true;
    }
    bool atEnd() const { return pos_ == length_; }

private:
    std::string packet_;
    std::size_t length_ = 0;
    std::size_t pos_ = 48;
};

}  // namespace wire
