/*
 * Tests the console sinks and colour manipulators by swapping a wide standard stream's buffer for
 * a string buffer and forcing whether stdout counts as a terminal. Colour sequences appear only
 * when it does. The plain sinks pass each line through unchanged, and a logger created with
 * StdoutSink hands its formatted lines to that sink.
 */
#include "TempDir.h"
#include "logging/LogSinks.h"
#include "logging/Logger.h"
#include "platform/Terminal.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Captures a wide standard stream and fixes whether stdout is a terminal.
class Capture {
public:
    // old_ is declared after buf_, so buf_ already exists when its address is swapped into the
    // stream here.
    Capture(std::wostream& stream, bool terminal) : stream_(stream), old_(stream.rdbuf(&buf_)) {
        platform::setStdoutIsTerminalForTesting(terminal ? 1 : 0);
    }
    ~Capture() {
        stream_.rdbuf(old_);
        // -1 drops the forced value, where 1 and 0 force terminal and not a terminal.
        platform::setStdoutIsTerminalForTesting(-1);
    }
    std::wstring text() const { return buf_.str(); }

private:
    std::wostream& stream_;
    std::wstringbuf buf_;
    std::wstreambuf* old_;
};

TEST(ConsoleColours, ManipulatorsWriteTheirSequenceOnlyToATerminal) {
    const struct {
        std::wostream& (*manipulator)(std::wostream&);
        const wchar_t* sequence;
    } cases[] = {
        {liblog::ConsoleCyan, L"\x1b[96m"},  {liblog::ConsoleRed, L"\x1b[91m"},
        {liblog::ConsoleGreen, L"\x1b[92m"}, {liblog::ConsoleYellow, L"\x1b[93m"},
        {liblog::ConsoleWhite, L"\x1b[0m"},
    };
    for (const auto& c : cases) {
        for (bool terminal : {true, false}) {
            Capture out(std::wcout, terminal);
            std::wcout << c.manipulator << L"text";
            EXPECT_EQ(out.text(), (terminal ? std::wstring(c.sequence) : L"") + L"text")
                << terminal;
        }
    }
}

// Levels 1 to 4 each get their colour, while 0 and 5 get the reset sequence. The reset also
// follows every line, so the next output starts uncoloured. Without a terminal, only the line
// itself is written.
TEST(ConsoleColours, ColorConsoleSinkColoursByLevelAndEndsInWhite) {
    const struct {
        int level;
        const wchar_t* sequence;
    } cases[] = {
        {0, L"\x1b[0m"},  {1, L"\x1b[96m"}, {2, L"\x1b[92m"},
        {3, L"\x1b[93m"}, {4, L"\x1b[91m"}, {5, L"\x1b[0m"},
    };
    for (const auto& c : cases) {
        {
            Capture out(std::wcout, true);
            liblog::ColorConsoleSink(c.level, L"line\r\n");
            EXPECT_EQ(out.text(), c.sequence + std::wstring(L"line\r\n\x1b[0m")) << c.level;
        }
        Capture plain(std::wcout, false);
        liblog::ColorConsoleSink(c.level, L"line\r\n");
        EXPECT_EQ(plain.text(), L"line\r\n") << c.level;
    }
}

TEST(LogSinks, PlainSinksWriteTheLineAsItIs) {
    {
        Capture out(std::wcout, true);
        liblog::StdoutSink(4, L"to stdout\r\n");
        EXPECT_EQ(out.text(), L"to stdout\r\n");
    }
    Capture err(std::wcerr, true);
    // DebugOutputSink writes to the wide standard error stream, not to stdout.
    liblog::DebugOutputSink(4, L"to stderr\r\n");
    EXPECT_EQ(err.text(), L"to stderr\r\n");
}

TEST(LogSinks, ALoggerHandsItsLinesToTheSink) {
    testsupport::TempDir dir;
    testsupport::ScopedExecutableDir exe(dir.path());
    Capture out(std::wcout, false);
    // No fake clock is installed here, so the stamp uses the real time: the test checks only the
    // stamp's length and the text after its first eight units.
    liblog::CLogger* logger = liblog::CreateLogger(L"rigwatch", liblog::StdoutSink, false, 30);
    EXPECT_EQ(logger->GetLogCallback(), &liblog::StdoutSink);
    liblog::WriteLog(logger, liblog::Error, L"code %d", 42);
    liblog::DestroyLogger(&logger);
    const std::wstring text = out.text();
    ASSERT_EQ(text.size(), std::wstring(L"00:00:00 [Error] code 42\r\n").size());
    EXPECT_EQ(text.substr(8), L" [Error] code 42\r\n");
}

}  // namespace
