/*
 * Writes log lines to the standard wide output or error stream, flushing each one.
 * ColorConsoleSink picks a colour manipulator by level, writes the line, then resets the colour.
 * Escape sequences are written only when standard output is a terminal.
 */
#include "logging/LogSinks.h"

#include "logging/Logger.h"
#include "platform/Terminal.h"

#include <iostream>
#include <mutex>

namespace liblog {

namespace {

// Writes nothing when output is redirected, so files receive no escape codes.
std::wostream& setColor(std::wostream& os, const wchar_t* sequence) {
    if (platform::stdoutIsTerminal()) {
        os << sequence;
    }
    return os;
}

// Levels outside Debug..Error, such as 0 or 5, fall back to the reset manipulator.
std::wostream& (*colorOf(int level))(std::wostream&) {
    switch (level) {
        case Debug:
            return ConsoleCyan;
        case Info:
            return ConsoleGreen;
        case Warning:
            return ConsoleYellow;
        case Error:
            return ConsoleRed;
        default:
            return ConsoleWhite;
    }
}

}  // namespace

std::wostream& ConsoleCyan(std::wostream& os) {
    return setColor(os, L"\x1b[96m");
}

std::wostream& ConsoleRed(std::wostream& os) {
    return setColor(os, L"\x1b[91m");
}

std::wostream& ConsoleGreen(std::wostream& os) {
    return setColor(os, L"\x1b[92m");
}

std::wostream& ConsoleYellow(std::wostream& os) {
    return setColor(os, L"\x1b[93m");
}

std::wostream& ConsoleWhite(std::wostream& os) {
    return setColor(os, L"\x1b[0m");
}

void StdoutSink(int, const wchar_t* line) {
    if (line) {
        std::wcout << line << std::flush;
    }
}

void DebugOutputSink(int, const wchar_t* line) {
    if (line) {
        std::wcerr << line << std::flush;
    }
}

void ColorConsoleSink(int level, const wchar_t* line) {
    static std::mutex mutex;
    if (!line) {
        return;
    }
    // Holding the lock keeps colour, line and reset together, so lines from different threads do
    // not interleave.
    std::lock_guard<std::mutex> lock(mutex);
    std::wcout << colorOf(level) << line << ConsoleWhite << std::flush;
}

}  // namespace liblog
