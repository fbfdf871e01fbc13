#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

// Framing of the packets exchanged with the management service and the boot
// servers: a 40-byte little-endian header followed by a body of counted
// strings, result-set cells or one protocol-buffer message.

constexpr std::size_t PACKAGE_BUFFER_SIZE = 65536;
constexpr std::size_t PACKAGE_HEADER_SIZE = 40;
// The longest reply taken: far beyond any real answer, so that a length word
// that lies cannot make the receiver take memory without end.
constexpr std::uint32_t PACKAGE_REPLY_MAX = 16u << 20;
constexpr std::uint32_t PACKAGE_MAGIC = 0x2e767a71;  // "qzv." as stored
constexpr std::uint32_t PACKAGE_VERSION = 0x101;

// Commands and the argument each one is sent with.
constexpr std::uint32_t CMD_SQL_QUERY = 5;
constexpr std::uint32_t CMD_BASEINFO_SQL_QUERY = 0x102;
constexpr std::uint32_t CMD_GETONLINECLIENTIDS = 54;
constexpr std::uint32_t CMD_GETONLINECLIENTINFO = 55;
constexpr std::uint32_t CMD_NSVR_CONSL_CONFIRMCHANGE = 0x03000014;
constexpr std::uint32_t CMD_NSVR_MNG_PASSWORDCHECK = 0x04000009;

constexpr std::uint32_t CMD_SQL_QUERY_ARG = 12;
constexpr std::uint32_t CMD_BASEINFO_SQL_QUERY_ARG = 12;
constexpr std::uint32_t CMD_GETONLINECLIENTIDS_ARG = 12;
constexpr std::uint32_t CMD_GETONLINECLIENTINFO_ARG = 12;
constexpr std::uint32_t CMD_NSVR_CONSL_CONFIRMCHANGE_ARG = 1;
constexpr std::uint32_t CMD_NSVR_MNG_PASSWORDCHECK_ARG = 0x0008000C;

// Endpoints that take the commands.
constexpr int AGENT_SERVICE_PORT = 13000;
constexpr int BASEINFO_SERVICE_PORT = 11500;
constexpr int DISKLESS_SERVICE_PORT = 11501;

// The header as values; encode() and decode() give its wire form.
struct PackageHeader {
    std::uint32_t magic = PACKAGE_MAGIC;
    std::uint32_t length = PACKAGE_HEADER_SIZE;
    std::uint32_t command = 0;
    std::uint32_t commandArg = 0;
    std::uint32_t version = PACKAGE_VERSION;
    std::uint32_t status = 0;
    std::uint8_t reserved[16] = {};

    // Writes the 40 header bytes at `out`.
    void encode(std::uint8_t* out) const;
    // Reads the 40 header bytes at `in`.
    static PackageHeader decode(const std::uint8_t* in);
};

// Little-endian 32-bit access to packet bytes.
inline std::uint32_t loadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline void storeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Builds one request in a caller's buffer. Every push rewrites the header's
// length; a push that does not fit throws std::overflow_error.
class PackageWriter {
public:
    PackageWriter(std::uint8_t* buffer, std::size_t capacity);

    // Writes the request header (magic, length 40, version, zero status and
    // reserved bytes) and moves the position to the body.
    void Begin(std::uint32_t command, std::uint32_t commandArg);

    // A counted string: the unit count, the `count` UTF-16 units, a zero unit.
    void PushString(const char16_t* text, std::size_t count);
    // The message's encoded size at offset 40, then its encoding.
    void PushMessage(const google::protobuf::MessageLite& message);

    const std::uint8_t* data() const { return buffer_; }
    std::uint32_t length() const { return static_cast<std::uint32_t>(position_); }

private:
    void setLength();

    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t position_ = 0;
};

// Takes one reply apart. Reads are bounded by the header's length (and by
// the buffer); one that would pass it throws std::out_of_range.
class PackageReader {
public:
    // `size` is the buffer's size; the header's 40 bytes must lie within it.
    PackageReader(const std::uint8_t* buffer, std::size_t size);

    std::uint32_t Status() const { return header_.status; }
    std::uint32_t Length() const { return header_.length; }

    std::int32_t PopInt() { return static_cast<std::int32_t>(PopUInt()); }
    std::uint32_t PopUInt() {
        if (position_ + 4 > limit_) {
            pastTheLength();
        }
        const std::uint32_t v = loadU32(buffer_ + position_);
        position_ += 4;
        return v;
    }
    // A text cell that lies within the reply, of any length; the text ends
    // at its first zero unit.
    std::wstring PopString();
    // The same into `out`, whose storage is reused when it is large enough.
    void PopString(std::wstring& out);
    // Passes over a text cell with the checks of PopString, decoding nothing.
    void SkipString();
    // The read position, and a move to one between the header and the
    // length (one that Position gave, to read a row again).
    std::size_t Position() const { return position_; }
    void Seek(std::size_t position);
    // Decodes the reply's message into `message`. A decoding failure is not
    // reported; the message keeps what the decoder filled in.
    void PopMessage(google::protobuf::MessageLite& message);

private:
    [[noreturn]] static void pastTheLength();
    // Checks the text cell at the position and passes it; returns its units.
    const std::uint8_t* takeString(std::uint32_t& count);

    const std::uint8_t* buffer_;
    PackageHeader header_;
    std::size_t limit_;
    std::size_t position_ = PACKAGE_HEADER_SIZE;
};
