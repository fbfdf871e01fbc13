#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Hand-made packet bytes for the simulator's tests, written apart from the
// simulator's own framing so that the two check each other.
namespace simtest {

inline void le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

inline std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 2))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 3))) << 24;
}

inline std::string header(std::uint32_t command, std::uint32_t commandArg) {
    std::string out = "qzv.";
    le32(out, 40);
    le32(out, command);
    le32(out, commandArg);
    le32(out, 0x101);
    le32(out, 0);
    out.append(16, '\0');
    return out;
}

inline void fixLength(std::string& packet) {
    const auto n = static_cast<std::uint32_t>(packet.size());
    for (int i = 0; i < 4; ++i) {
        packet[4 + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
}

inline void counted(std::string& out, const std::u16string& text) {
    le32(out, static_cast<std::uint32_t>(text.size()));
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    out.append(2, '\0');
}

// An SQL request: command 5 (agent port) or 258 (base-information port).
inline std::string sqlRequest(std::uint32_t command, const std::u16string& sql) {
    std::string packet = header(command, 12);
    counted(packet, sql);
    fixLength(packet);
    return packet;
}

// A message request: header, size word, encoded message.
inline std::string messageRequest(std::uint32_t command, std::uint32_t commandArg,
                                  const std::string& message) {
    std::string packet = header(command, commandArg);
    le32(packet, static_cast<std::uint32_t>(message.size()));
    packet += message;
    fixLength(packet);
    return packet;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Reads a result-set reply cell by cell with the types the statement gives
// ('t' text, 'i' integer), bounded by the length word.
class ResultReader {
public:
    explicit ResultReader(std::string packet) : packet_(std::move(packet)) {
        length_ = packet_.size() >= 8 ? readLe32(packet_, 4) : 0;
        if (length_ > packet_.size()) {
            length_ = packet_.size();
        }
    }
    std::uint32_t status() const { return readLe32(packet_, 20); }
    std::int32_t rows() const { return static_cast<std::int32_t>(readLe32(packet_, 40)); }
    std::uint32_t columns() const { return readLe32(packet_, 44); }

    bool text(std::u16string& out) {
        if (pos_ + 4 > length_) {
            return false;
        }
        const std::uint64_t n = readLe32(packet_, pos_);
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
        out = readLe32(packet_, pos_);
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

}  // namespace simtest
