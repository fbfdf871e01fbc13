#include "app/AutoStart.h"

#include "platform/AutoStartEntry.h"
#include "platform/ModulePath.h"

namespace {

const char* const kEntryName = "dariridazuzi.desktop";

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

bool setAutoStart(bool on) {
    const std::string& folder = folderOverride();
    const platform::AutoStartEntry entry(
        folder.empty() ? std::string(platform::kSystemAutostartFolder) : folder, kEntryName);
    return on ? entry.write(platform::executablePath()) : entry.remove();
}

void setAutoStartFolderForTesting(const std::string& folder) {
    folderOverride() = folder;
}
