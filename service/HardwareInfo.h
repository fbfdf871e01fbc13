#pragma once

#include <cstdint>
#include <string>

// One client machine's hardware as the service reports it. A record from the
// change table holds only the name, the four reported values and the time.
struct HardwareInfo {
    std::int32_t spare = 0;
    std::wstring name;
    std::wstring groupName;
    std::wstring groupId;
    std::wstring cpu;
    std::wstring newCpu;
    std::wstring newMainboard;
    std::wstring mainboard;
    std::wstring newMemory;
    std::wstring memory;
    std::wstring newDisplay;
    std::wstring display;
    std::uint32_t modifyTime = 0;
    std::uint32_t changeTime = 0;
    std::wstring resolution;
    std::wstring refreshRate;
    std::uint32_t netSpeed = 0;
    std::int32_t cpuTemperature = 0;
    std::int32_t cpuTemperatureMax = 0;
    std::int32_t gpuTemperature = 0;
    std::int32_t gpuTemperatureMax = 0;

    HardwareInfo() = default;
    HardwareInfo(const HardwareInfo&) = default;
    HardwareInfo& operator=(const HardwareInfo&) = default;
    // Takes over the strings, leaving the source's empty; copies the integers.
    HardwareInfo(HardwareInfo&& other) noexcept;
    HardwareInfo& operator=(HardwareInfo&& other) noexcept;
    ~HardwareInfo() = default;

    // Any of the four new values is set.
    bool isChanged() const {
        return !newCpu.empty() || !newMainboard.empty() || !newMemory.empty() ||
               !newDisplay.empty();
    }
};
