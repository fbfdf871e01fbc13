#include "service/MachineLookup.h"

#include <algorithm>
#include <cstring>

namespace {

// A name every character of which is one UTF-16 unit outside the
// surrogates, in at most a cell's units: its UTF-16LE bytes in `out`.
bool toUnitBytes(const std::wstring& name, std::uint8_t* out) {
    if (name.size() > PACKAGE_TEXT_CELL_UNITS) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<char32_t>(name[i]);
        if (c >= 0x10000 || (c >= 0xD800 && c < 0xE000)) {
            return false;
        }
        out[2 * i] = static_cast<std::uint8_t>(c);
        out[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    return true;
}

}  // namespace

MachineLookup::MachineLookup(const MachineSet& machines) {
    std::size_t capacity = 16;
    while (capacity < machines.size() + machines.size() / 2) {
        capacity *= 2;
    }
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    std::uint8_t units[2 * PACKAGE_TEXT_CELL_UNITS];
    for (const std::wstring& name : machines) {
        ++count_;
        if (!toUnitBytes(name, units)) {
            others_.insert(name);
            continue;
        }
        const std::size_t length = 2 * name.size();
        const std::uint64_t hash = hashOf(units, length);
        std::size_t slot = hash & mask_;
        while (slots_[slot].length != kFree) {
            slot = (slot + 1) & mask_;
        }
        Slot& entry = slots_[slot];
        std::memcpy(entry.head, units, std::min(length, kHeadBytes));
        entry.tag = static_cast<std::uint32_t>(hash >> 32);
        entry.length = static_cast<std::uint32_t>(length);
        entry.offset = static_cast<std::uint32_t>(bytes_.size());
        if (length > kHeadBytes) {
            bytes_.insert(bytes_.end(), units + kHeadBytes, units + length);
        }
    }
}

std::uint64_t MachineLookup::hashOf(const std::uint8_t* bytes, std::size_t length) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = length * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < length; ++k) {
        tail |= std::uint64_t(bytes[i + k]) << (8 * k);
    }
    h = (h ^ tail) * kMultiplier;
    h ^= h >> 32;
    h *= kMultiplier;
    return h ^ (h >> 29);
}

bool MachineLookup::containsUnits(const std::uint8_t* bytes, std::size_t length) const {
    if (slots_.empty()) {
        return false;
    }
    std::uint64_t head[2] = {0, 0};
    std::memcpy(head, bytes, std::min(length, kHeadBytes));
    const std::uint64_t hash = hashOf(bytes, length);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_; slots_[at].length != kFree; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (slot.tag == tag && slot.length == length && slot.head[0] == head[0] &&
            slot.head[1] == head[1] &&
            (length <= kHeadBytes || std::memcmp(bytes_.data() + slot.offset, bytes + kHeadBytes,
                                                 length - kHeadBytes) == 0)) {
            return true;
        }
    }
    return false;
}

bool MachineLookup::contains(const TextCell& name) const {
    bool surrogates = false;
    for (std::size_t i = 0; i < name.count; ++i) {
        surrogates = surrogates || (name.units[2 * i + 1] & 0xF8) == 0xD8;
    }
    if (!surrogates) {
        return containsUnits(name.units, 2 * name.count);
    }
    // Pairs and lone surrogates decode to other characters.
    std::wstring text;
    name.decode(text);
    return contains(text);
}

bool MachineLookup::contains(const std::wstring& name) const {
    std::uint8_t units[2 * PACKAGE_TEXT_CELL_UNITS];
    if (toUnitBytes(name, units)) {
        return containsUnits(units, 2 * name.size());
    }
    return others_.find(name) != others_.end();
}
