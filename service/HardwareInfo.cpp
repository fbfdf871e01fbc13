#include "service/HardwareInfo.h"

#include <utility>

namespace {
void take(std::wstring& to, std::wstring& from) {
    to = std::move(from);
    from.clear();
}
}  // namespace

HardwareInfo::HardwareInfo(HardwareInfo&& other) noexcept {
    *this = std::move(other);
}

HardwareInfo& HardwareInfo::operator=(HardwareInfo&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    spare = other.spare;
    take(name, other.name);
    take(groupName, other.groupName);
    take(groupId, other.groupId);
    take(cpu, other.cpu);
    take(newCpu, other.newCpu);
    take(newMainboard, other.newMainboard);
    take(mainboard, other.mainboard);
    take(newMemory, other.newMemory);
    take(memory, other.memory);
    take(newDisplay, other.newDisplay);
    take(display, other.display);
    modifyTime = other.modifyTime;
    changeTime = other.changeTime;
    take(resolution, other.resolution);
    take(refreshRate, other.refreshRate);
    netSpeed = other.netSpeed;
    cpuTemperature = other.cpuTemperature;
    cpuTemperatureMax = other.cpuTemperatureMax;
    gpuTemperature = other.gpuTemperature;
    gpuTemperatureMax = other.gpuTemperatureMax;
    return *this;
}
