#pragma once

#include "service/Package.h"
#include "service/QueryResults.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The known machine names, looked up by a row's name cell where it stands in
// the packet, without decoding it. Built once from a MachineSet and shared by
// the queries that check their rows against it; a cell is known exactly when
// its decoded text is in the set.
class MachineLookup {
public:
    MachineLookup() = default;
    // Implicit, so that a MachineSet serves where a lookup is taken.
    MachineLookup(const MachineSet& machines);  // NOLINT(google-explicit-constructor)

    bool contains(const TextCell& name) const;
    bool contains(const std::wstring& name) const;
    std::size_t size() const { return count_; }

private:
    // One name: its hash's high half, its first 16 bytes (zero-padded) and
    // where the rest lies in `bytes_`; a free slot has the length kFree.
    struct Slot {
        std::uint64_t head[2] = {0, 0};
        std::uint32_t tag = 0;
        std::uint32_t length = kFree;  // in bytes
        std::uint32_t offset = 0;      // of the bytes past the head
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    static constexpr std::size_t kHeadBytes = sizeof(Slot::head);

    static std::uint64_t hashOf(const std::uint8_t* bytes, std::size_t length);
    bool containsUnits(const std::uint8_t* bytes, std::size_t length) const;

    // Names of one UTF-16 unit per character (none in the surrogates), as
    // UTF-16LE bytes, in an open-addressed table.
    std::vector<std::uint8_t> bytes_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    // Every other name (outside the BMP, or too long for a cell), as text.
    std::unordered_set<std::wstring> others_;
    std::size_t count_ = 0;
};
