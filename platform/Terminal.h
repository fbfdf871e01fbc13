#pragma once

namespace platform {

// Whether the standard output is a terminal, so that colour sequences reach a
// screen rather than a file or a pipe.
bool stdoutIsTerminal();

// Tests fix the answer: 1 a terminal, 0 not, -1 the real check again.
void setStdoutIsTerminalForTesting(int answer);

}  // namespace platform
