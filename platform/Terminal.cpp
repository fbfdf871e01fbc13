#include "platform/Terminal.h"

#include <unistd.h>
#include <atomic>

namespace platform {

namespace {
std::atomic<int> g_answer{-1};
}  // namespace

bool stdoutIsTerminal() {
    const int answer = g_answer.load();
    return answer >= 0 ? answer == 1 : isatty(STDOUT_FILENO) == 1;
}

void setStdoutIsTerminalForTesting(int answer) {
    g_answer.store(answer < 0 ? -1 : answer != 0 ? 1 : 0);
}

}  // namespace platform
