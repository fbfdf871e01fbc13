#include "service/Package.h"

#include "common/Utf.h"

#include <google/protobuf/message_lite.h>

#include <cstring>
#include <stdexcept>

void PackageHeader::encode(std::uint8_t* out) const {
    storeU32(out, magic);
    storeU32(out + 4, length);
    storeU32(out + 8, command);
    storeU32(out + 12, commandArg);
    storeU32(out + 16, version);
    storeU32(out + 20, status);
    std::memcpy(out + 24, reserved, sizeof reserved);
}

PackageHeader PackageHeader::decode(const std::uint8_t* in) {
    PackageHeader h;
    h.magic = loadU32(in);
    h.length = loadU32(in + 4);
    h.command = loadU32(in + 8);
    h.commandArg = loadU32(in + 12);
    h.version = loadU32(in + 16);
    h.status = loadU32(in + 20);
    std::memcpy(h.reserved, in + 24, sizeof h.reserved);
    return h;
}

PackageWriter::PackageWriter(std::uint8_t* buffer, std::size_t capacity)
    : buffer_(buffer), capacity_(capacity) {
    if (capacity_ < PACKAGE_HEADER_SIZE + 4) {
        throw std::invalid_argument("package buffer too small");
    }
}

void PackageWriter::Begin(std::uint32_t command, std::uint32_t commandArg) {
    PackageHeader h;
    h.command = command;
    h.commandArg = commandArg;
    h.encode(buffer_);
    position_ = PACKAGE_HEADER_SIZE;
}

void PackageWriter::setLength() {
    storeU32(buffer_ + 4, static_cast<std::uint32_t>(position_));
}

void PackageWriter::PushString(const char16_t* text, std::size_t count) {
    if (position_ + 4 > capacity_) {
        throw std::overflow_error("push size overflow.");
    }
    storeU32(buffer_ + position_, static_cast<std::uint32_t>(count));
    position_ += 4;
    setLength();
    if (count > (capacity_ - position_) / 2) {
        throw std::overflow_error("push pointer, size overflow.");
    }
    std::uint8_t* out = buffer_ + position_;
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = std::uint8_t(text[i]);
        out[2 * i + 1] = std::uint8_t(text[i] >> 8);
    }
    position_ += 2 * count;
    setLength();
    if (position_ + 2 > capacity_) {
        throw std::overflow_error("push size overflow.");
    }
    buffer_[position_] = 0;
    buffer_[position_ + 1] = 0;
    position_ += 2;
    setLength();
}

void PackageWriter::PushMessage(const google::protobuf::MessageLite& message) {
    const std::size_t size = message.ByteSizeLong();
    constexpr std::size_t body = PACKAGE_HEADER_SIZE + 4;
    storeU32(buffer_ + PACKAGE_HEADER_SIZE, static_cast<std::uint32_t>(size));
    position_ = body;
    setLength();
    if (size > capacity_ - body) {
        throw std::overflow_error("push protobuf, size overflow.");
    }
    message.SerializeWithCachedSizesToArray(buffer_ + body);
    position_ = body + size;
    setLength();
}

PackageReader::PackageReader(const std::uint8_t* buffer, std::size_t size) : buffer_(buffer) {
    if (size < PACKAGE_HEADER_SIZE) {
        throw std::out_of_range("packageex out of range");
    }
    header_ = PackageHeader::decode(buffer);
    limit_ = header_.length < size ? header_.length : size;
}

void PackageReader::pastTheLength() {
    throw std::out_of_range("packageex out of range");
}

const std::uint8_t* PackageReader::takeString(std::uint32_t& count) {
    count = PopUInt();
    const std::size_t bytes = 2 * (std::size_t(count) + 1);
    if (position_ + bytes > limit_) {
        pastTheLength();
    }
    const std::uint8_t* units = buffer_ + position_;
    position_ += bytes;
    return units;
}

std::wstring PackageReader::PopString() {
    std::wstring text;
    PopString(text);
    return text;
}

void PackageReader::PopString(std::wstring& out) {
    std::uint32_t n = 0;
    const std::uint8_t* units = takeString(n);
    std::size_t count = 0;
    while (count < n && (units[2 * count] | units[2 * count + 1]) != 0) {
        ++count;
    }
    // Units outside the surrogates are one character each.
    out.resize(count);
    bool surrogates = false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned u = unsigned(units[2 * i]) | unsigned(units[2 * i + 1]) << 8;
        surrogates = surrogates || (u & 0xF800) == 0xD800;
        out[i] = static_cast<wchar_t>(u);
    }
    if (surrogates) {
        const std::u16string utf16(out.begin(), out.end());
        out = utf::fromUtf16(utf16);
    }
}

void PackageReader::Seek(std::size_t position) {
    if (position < PACKAGE_HEADER_SIZE || position > limit_) {
        throw std::out_of_range("packageex out of range");
    }
    position_ = position;
}

void PackageReader::SkipString() {
    std::uint32_t n = 0;
    takeString(n);
}

void PackageReader::PopMessage(google::protobuf::MessageLite& message) {
    const std::uint32_t length = header_.length;
    if (length < PACKAGE_HEADER_SIZE) {
        throw std::runtime_error("package position over range");
    }
    if (length < PACKAGE_HEADER_SIZE + 4 || limit_ < PACKAGE_HEADER_SIZE + 4) {
        throw std::out_of_range("packageex out of range");
    }
    const std::uint32_t size = loadU32(buffer_ + PACKAGE_HEADER_SIZE);
    if (PACKAGE_HEADER_SIZE + 4 + std::size_t(size) > limit_) {
        throw std::out_of_range("package out of range");
    }
    message.ParseFromArray(buffer_ + PACKAGE_HEADER_SIZE + 4, static_cast<int>(size));
}
