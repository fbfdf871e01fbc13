/*
 * Tests how WriteLog turns a level and a swprintf-style format into one stamped line, writes it to
 * the file as UTF-16LE after a byte-order mark, and hands the same line to the callback. The cases
 * cover reopening existing files, cutting long messages, names and paths too long for the path
 * buffer, failed opens, full disks, raw writes, switching names, folder names that are not UTF-8,
 * and many threads at once. Every check reads the exact bytes, so a line's text, its "\r\n" end
 * and the mark must all match.
 */
#include "LogFixture.h"
#include "ProcessLimits.h"

#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace logtest;
using liblog::WriteLog;

using WriteLogTest = LogTest;

TEST_F(WriteLogTest, FirstLineCreatesTodaysFirstFileWithByteOrderMark) {
    Logger log = create();
    EXPECT_TRUE(files().empty());  // nothing opens before the first line

    // The %ls argument holds a character outside the BMP, which must reach the file as a surrogate
    // pair.
    WriteLog(log.get(), liblog::Info, L"user %ls from %d", L"Zo\u00eb \U0001F600", 7);

    const std::wstring line = L"12:34:56 [Info] user Zo\u00eb \U0001F600 from 7\r\n";
    EXPECT_EQ(files(), std::set<std::string>{"rigwatch-20260314-00.log"});
    const std::string content = read("rigwatch-20260314-00.log");
    ASSERT_GE(content.size(), 2u);
    EXPECT_EQ(content.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(content, kBom + utf16le(line));
    EXPECT_NE(content.find(std::string("\x3D\xD8\x00\xDE", 4)), std::string::npos);  // U+1F600

    // The callback gets the finished line, "\r\n" included, with level 2 for Info.
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0].first, 2);
    EXPECT_EQ(recorded()[0].second, line);
}

TEST_F(WriteLogTest, EachLevelHasItsPrefixAndOthersOnlyTheTime) {
    const struct {
        unsigned level;
        const wchar_t* prefix;
    } cases[] = {
        {0, L"12:34:56 "},           {1, L"12:34:56 [Debug] "}, {2, L"12:34:56 [Info] "},
        {3, L"12:34:56 [Warning] "}, {4, L"12:34:56 [Error] "}, {5, L"12:34:56 "},
    };
    // Debug is on, so level 1 is written. Levels 0 and 5 get no bracketed name, only the time, and
    // every level, 5 included, still reaches the callback.
    Logger log = create(L"rigwatch", /*debug=*/true);
    std::wstring expected;
    for (const auto& c : cases) {
        WriteLog(log.get(), c.level, L"level %u", c.level);
        expected += c.prefix + std::wstring(L"level ") + std::to_wstring(c.level) + L"\r\n";
    }
    EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(expected));
    EXPECT_EQ(recorded().size(), std::size(cases));
}

// The message as swprintf makes it.
template <typename... Args>
void expectMessageAsSwprintf(liblog::CLogger* log, const wchar_t* format, Args... args) {
    recorded().clear();
    WriteLog(log, liblog::Info, format, args...);
    // The message is rebuilt with swprintf into a buffer far larger than any case needs; a
    // negative n means swprintf failed, and the case stops before comparing.
    std::vector<wchar_t> text(16384);
    const int n = std::swprintf(text.data(), text.size(), format, args...);
    ASSERT_GE(n, 0) << format;
    ASSERT_EQ(recorded().size(), 1u) << format;
    EXPECT_EQ(
        recorded()[0].second,
        L"12:34:56 [Info] " + std::wstring(text.data(), static_cast<std::size_t>(n)) + L"\r\n")
        << format;
}

TEST_F(WriteLogTest, MessagesAreThoseOfSwprintf) {
    Logger log = create();
    const wchar_t* null = nullptr;
    expectMessageAsSwprintf(log.get(), L"plain text, no conversion");
    expectMessageAsSwprintf(log.get(), L"%d %d %d %d", 0, -7, INT_MIN, INT_MAX);
    expectMessageAsSwprintf(log.get(), L"%u|%u", 0u, UINT_MAX);
    expectMessageAsSwprintf(log.get(), L"[%ls][%ls][%ls]", L"PC-01", L"", null);
    expectMessageAsSwprintf(log.get(), L"100%% of %ls: %d%%", L"Grüße 机房", 42);
    // Flags, widths, other conversions, text past the BMP.
    expectMessageAsSwprintf(log.get(), L"%5d|%-4u|%x|%c|%.2ls", 42, 7u, 255u, L'z', L"abc");
    expectMessageAsSwprintf(log.get(), L"%ls and %d", L"\U0001F600", 1);
    expectMessageAsSwprintf(log.get(), L"\U0001F600 %d", 2);
    // The l and ll modifiers and a narrow %s must reach the formatter just as swprintf reads them.
    expectMessageAsSwprintf(log.get(), L"%ld %lld %s", 1L, -2LL, "narrow");
}

TEST_F(WriteLogTest, DebugLinesOffWriteNothingAndCallNoOne) {
    Logger log = create(L"rigwatch", /*debug=*/false);
    // A debug line with debug off neither opens a file nor calls the callback, so the warning
    // after it is still the first line and starts the file.
    WriteLog(log.get(), liblog::Debug, L"hidden");
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(recorded().empty());

    WriteLog(log.get(), liblog::Warning, L"shown");
    EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(L"12:34:56 [Warning] shown\r\n"));
    EXPECT_EQ(recorded().size(), 1u);
}

// An existing file is appended to and never overwritten, whatever it holds;
// the mark goes only into an empty file. One of odd length (a line cut off by
// a crash) gets a zero byte that completes its last unit, so the new lines
// start at an even offset.
TEST_F(WriteLogTest, ReopeningAppendsAndKeepsEveryByte) {
    // Worked example: the mark's 2 bytes, "old\r\n12:3" as 18 bytes and a stray "4" make 21 bytes,
    // so one zero byte brings the file to 22 before the new lines.
    const std::string torn = kBom + utf16le(L"old\r\n12:3") + "4";
    const struct {
        const char* name;
        std::string before;
        std::string start;  // the file's bytes ahead of the new lines
    } cases[] = {
        {"not the mark", "AB" + utf16le(L"old\r\n"), "AB" + utf16le(L"old\r\n")},
        {"one byte", "Z", std::string("Z\0", 2)},
        {"a torn line", torn, torn + '\0'},
        {"the mark", kBom + utf16le(L"old\r\n"), kBom + utf16le(L"old\r\n")},
        {"empty", "", kBom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogDir();
        put("rigwatch-20260314-00.log", c.before);
        Logger log = create();
        WriteLog(log.get(), liblog::Info, L"first");
        // The first logger is destroyed before the second is created, so the second line is
        // appended to the file as the first logger left it, with no second mark.
        log.reset();
        log = create();
        WriteLog(log.get(), liblog::Error, L"second");

        EXPECT_EQ(read("rigwatch-20260314-00.log"),
                  c.start + utf16le(L"12:34:56 [Info] first\r\n12:34:56 [Error] second\r\n"));
    }
}

TEST_F(WriteLogTest, NullLoggerDoesNothing) {
    WriteLog(nullptr, liblog::Error, L"%ls", L"lost");
    // DestroyLogger accepts both a null address and the address of a null pointer.
    liblog::DestroyLogger(nullptr);
    liblog::CLogger* none = nullptr;
    liblog::DestroyLogger(&none);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(recorded().empty());

    // With no callback the line is still written, and DestroyLogger then sets the caller's pointer
    // to null.
    liblog::CLogger* logger = liblog::CreateLogger(L"rigwatch", nullptr, false, 30);
    WriteLog(logger, liblog::Info, L"no callback");
    liblog::DestroyLogger(&logger);
    EXPECT_EQ(logger, nullptr);
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(WriteLogTest, LongMessagesAreCutSoTheLineStillEnds) {
    const std::wstring prefix = L"12:34:56 [Info] ";
    // Worked example: the prefix is 16 units, so room is 8173, and prefix, message and "\r\n"
    // together stay within 8191 units. In the astral case, 4086 pairs fill 8172 units and the next
    // pair cannot fit in the one unit left, so it is dropped whole; after "a", 4086 pairs fill the
    // room exactly.
    const std::size_t room = 8189 - prefix.size();  // UTF-16 units for the message
    const struct {
        const char* name;
        std::wstring message;
        std::wstring kept;
    } cases[] = {
        {"exactly fits", std::wstring(room, L'x'), std::wstring(room, L'x')},
        {"one over", std::wstring(room + 1, L'x'), std::wstring(room, L'x')},
        {"far over", std::wstring(20000, L'y'), std::wstring(room, L'y')},
        // Pairs in UTF-16: the cut falls between two of them.
        {"astral", std::wstring(5000, L'\U0001F600'), std::wstring(room / 2, L'\U0001F600')},
        {"astral after one", L"a" + std::wstring(5000, L'\U0001F600'),
         L"a" + std::wstring((room - 1) / 2, L'\U0001F600')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogDir();
        recorded().clear();
        Logger log = create();
        WriteLog(log.get(), liblog::Info, L"%ls", c.message.c_str());
        const std::wstring line = prefix + c.kept + L"\r\n";
        ASSERT_EQ(recorded().size(), 1u);
        EXPECT_EQ(recorded()[0].second, line);
        EXPECT_LE(utf::utf16Length(line), 8191u);
        EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(line));
    }
}

TEST_F(WriteLogTest, NamesAndPathsThatDoNotFitDropTheLineButNotTheCallback) {
    {
        // A 300-unit name makes the file path too long: the line is not written, but the callback
        // still gets it.
        Logger log = create(std::wstring(300, L'n').c_str());
        WriteLog(log.get(), liblog::Info, L"dropped");
        EXPECT_TRUE(files().empty());
        ASSERT_EQ(recorded().size(), 1u);
        EXPECT_EQ(recorded()[0].second, L"12:34:56 [Info] dropped\r\n");

        // Renaming the same logger to a short name lets the next line open its file.
        log->SetLogName(L"rigwatch");
        WriteLog(log.get(), liblog::Info, L"kept");
        EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(L"12:34:56 [Info] kept\r\n"));
    }
    {
        // The folder fits, the whole path does not.
        const std::string deep = dir_.path() + std::string(220, 'd') + "/";
        // Here the length check fails only once the log folder, base name and date are added, and
        // BuildLogPath then returns null.
        testsupport::ScopedExecutableDir exe(deep);
        recorded().clear();
        Logger log = create();
        WriteLog(log.get(), liblog::Info, L"dropped");
        EXPECT_FALSE(std::filesystem::exists(deep + "log/rigwatch-20260314-00.log"));
        EXPECT_EQ(recorded().size(), 1u);
        EXPECT_EQ(log->BuildLogPath(), nullptr);
    }
}

TEST_F(WriteLogTest, AFailedOpenIsRetriedAtTheNextLine) {
    // A plain file named log stands where the folder must be created, so the open fails and the
    // line is dropped, though the callback still gets it. The failure is not remembered: once the
    // file is removed, the next line opens normally.
    dir_.write("log", "a file where the folder belongs");
    Logger log = create();
    WriteLog(log.get(), liblog::Info, L"dropped");
    EXPECT_EQ(recorded().size(), 1u);

    std::filesystem::remove(dir_.file("log"));
    WriteLog(log.get(), liblog::Info, L"kept");
    EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(L"12:34:56 [Info] kept\r\n"));
    EXPECT_EQ(recorded().size(), 2u);
}

// A file made while the disk is full holds nothing; the first line that fits
// later starts it with the byte-order mark.
TEST_F(WriteLogTest, AFileMadeOnAFullDiskGetsItsByteOrderMarkWithItsFirstLine) {
    Logger log = create();
    {
        // A size limit of zero lets the open create the file but no byte be written to it; the
        // dropped line still reached the callback, making three calls in all.
        testsupport::FileSizeLimit full(0);
        WriteLog(log.get(), liblog::Info, L"dropped");
    }
    EXPECT_EQ(read("rigwatch-20260314-00.log"), "");
    WriteLog(log.get(), liblog::Info, L"kept");
    WriteLog(log.get(), liblog::Info, L"next");
    EXPECT_EQ(read("rigwatch-20260314-00.log"),
              kBom + utf16le(L"12:34:56 [Info] kept\r\n12:34:56 [Info] next\r\n"));
    EXPECT_EQ(recorded().size(), 3u);
}

// A line that the disk takes only part of is taken back: the next line
// starts where it began.
TEST_F(WriteLogTest, ALineCutByAFullDiskLeavesNothingBehind) {
    Logger log = create();
    const std::string first = kBom + utf16le(L"12:34:56 [Info] first\r\n");
    WriteLog(log.get(), liblog::Info, L"first");
    {
        // The limit leaves room for only 11 more bytes, so the Error line is cut part-way. The
        // logger takes those bytes back, leaving the file exactly as before, and the next line
        // follows straight after the first.
        testsupport::FileSizeLimit full(first.size() + 11);
        WriteLog(log.get(), liblog::Error, L"Refresh stopped: %ls", L"no answer from the service.");
        EXPECT_EQ(read("rigwatch-20260314-00.log"), first);
    }
    WriteLog(log.get(), liblog::Error, L"next");
    EXPECT_EQ(read("rigwatch-20260314-00.log"), first + utf16le(L"12:34:56 [Error] next\r\n"));
    EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(WriteLogTest, WriteRawWritesTheTextAlone) {
    Logger log = create();
    // -1 writes up to the terminator and 2 writes two units, while -2 and a null text write
    // nothing. Raw text gets the mark as the file's first content, but no stamp, no line end and
    // no callback.
    log->WriteRaw(L"abc\u00e9", -1);
    log->WriteRaw(L"xyz", 2);
    log->WriteRaw(L"ignored", -2);
    log->WriteRaw(nullptr, -1);
    EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(L"abc\u00e9xy"));
    EXPECT_TRUE(recorded().empty());
}

// The length counts UTF-16 units: a character outside the BMP takes two, a
// length that ends inside its pair stops before it, and the terminator ends
// the text whatever the length.
TEST_F(WriteLogTest, WriteRawCountsUtf16Units) {
    // The text is 6 UTF-16 units: a, a pair, b, a pair. A length of 2 ends inside the first pair,
    // so only "a" is written; 5 ends inside the second pair, giving "a", the first pair and "b".
    // The "|" written next shows where the first write stopped.
    const wchar_t text[] = L"a\U0001F600b\U0001F601";
    const struct {
        int length;
        std::wstring written;
    } cases[] = {
        {0, L""},
        {1, L"a"},
        {2, L"a"},
        {3, L"a\U0001F600"},
        {4, L"a\U0001F600b"},
        {5, L"a\U0001F600b"},
        {6, L"a\U0001F600b\U0001F601"},
        {-1, L"a\U0001F600b\U0001F601"},
        // A length past the terminator stops there.
        {7, L"a\U0001F600b\U0001F601"},
        {64, L"a\U0001F600b\U0001F601"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        clearLogDir();
        Logger log = create();
        log->WriteRaw(text, c.length);
        log->WriteRaw(L"|", -1);
        EXPECT_EQ(read("rigwatch-20260314-00.log"), kBom + utf16le(c.written + L"|"));
    }
}

TEST_F(WriteLogTest, SetLogNameSwitchesToTheNewSeries) {
    put("second-20260301-04.log");
    Logger log = create();
    EXPECT_EQ(log->GetLogCallback(), &record);
    EXPECT_FALSE(log->IsDebugEnabled());
    WriteLog(log.get(), liblog::Info, L"one");

    // No name: the open file stays.
    log->SetLogName(nullptr);
    // An empty name is ignored, the same as a null one.
    log->SetLogName(L"");
    WriteLog(log.get(), liblog::Info, L"two");
    // The switch opens the new base name's series at its highest index, 04, taken from a file of
    // another date.
    log->SetLogName(L"second");
    WriteLog(log.get(), liblog::Info, L"three");

    EXPECT_EQ(read("rigwatch-20260314-00.log"),
              kBom + utf16le(L"12:34:56 [Info] one\r\n12:34:56 [Info] two\r\n"));
    EXPECT_EQ(read("second-20260314-04.log"), kBom + utf16le(L"12:34:56 [Info] three\r\n"));

    // No name at all gives the default series.
    Logger unnamed(liblog::CreateLogger(nullptr, nullptr, true, 30));
    EXPECT_TRUE(unnamed->IsDebugEnabled());
    WriteLog(unnamed.get(), liblog::Info, L"four");
    EXPECT_EQ(files().count("rvlog-20260314-00.log"), 1u);
}

TEST_F(WriteLogTest, ModuleDirectoryAndPathFitTheBuffer) {
    wchar_t buf[liblog::kPathUnits];
    const std::wstring folder = utf::fromUtf8(dir_.path());
    ASSERT_TRUE(liblog::CLogger::GetModuleDirectory(buf, L"log/"));
    EXPECT_EQ(std::wstring(buf), folder + L"log/");
    ASSERT_TRUE(liblog::CLogger::GetModuleDirectory(buf, nullptr));
    EXPECT_EQ(std::wstring(buf), folder);

    // 259 units fit, 260 do not; a character outside the BMP takes two.
    const std::string exact = "/" + std::string(257, 'e') + "/";
    testsupport::ScopedExecutableDir exe(exact);
    EXPECT_TRUE(liblog::CLogger::GetModuleDirectory(buf, nullptr));
    // Worked example: the folder is 259 units, so adding "x" would make 260; the call fails and
    // leaves an empty string in the buffer.
    EXPECT_FALSE(liblog::CLogger::GetModuleDirectory(buf, L"x"));
    EXPECT_EQ(buf[0], L'\0');
    {
        // One slash, 256 letters, one character outside the BMP taking two units and a final slash
        // make 260 units, which is one too many.
        testsupport::ScopedExecutableDir astral("/" + std::string(256, 'e') + "\xF0\x9F\x98\x80/");
        EXPECT_FALSE(liblog::CLogger::GetModuleDirectory(buf, nullptr));
    }
    // The scope that ends gives back the folder of the one around it.
    EXPECT_TRUE(liblog::CLogger::GetModuleDirectory(buf, nullptr));
    EXPECT_EQ(std::wstring(buf), utf::fromUtf8(exact));
}

// A folder whose name is not UTF-8 is used as its bytes stand for every file
// operation; only the file names are converted (to UTF-8).
TEST_F(WriteLogTest, AFolderNameThatIsNotUtf8IsKeptAsItsBytes) {
    const std::string folder = dir_.path() + "caf\xE9/";  // ISO-8859-1 "café"
    const std::string name = "caf\xC3\xA9";               // "café" in UTF-8
    // Two files exist, one from an earlier date at 05 and today's 01. The start index is 05, so
    // today's pruning keeps 00 and 02 to 05 and deletes 01.
    dir_.write("caf\xE9/log/" + name + "-20260310-05.log", "");
    dir_.write("caf\xE9/log/" + name + "-20260314-01.log", "");
    {
        testsupport::ScopedExecutableDir exe(folder);
        Logger log = create(L"caf\u00e9");
        WriteLog(log.get(), liblog::Info, L"x");
        // The start index came from the folder, and today's 01 was pruned there.
        EXPECT_EQ(std::wstring(log->BuildLogPath()),
                  utf::fromUtf8(folder) + L"log/caf\u00e9-20260314-05.log");
    }
    std::set<std::string> inFolder;
    for (const auto& e : std::filesystem::directory_iterator(folder + "log/")) {
        inFolder.insert(e.path().filename().string());
    }
    EXPECT_EQ(inFolder,
              (std::set<std::string>{name + "-20260310-05.log", name + "-20260314-05.log"}));
    EXPECT_EQ(dir_.read("caf\xE9/log/" + name + "-20260314-05.log"),
              kBom + utf16le(L"12:34:56 [Info] x\r\n"));
    std::set<std::string> top;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        top.insert(e.path().filename().string());
    }
    EXPECT_EQ(top, std::set<std::string>{"caf\xE9"});  // no second, converted tree
}

TEST_F(WriteLogTest, BuildLogPathCreatesTheFolder) {
    Logger log = create();
    // Building the path creates the log folder but not the file; the file is created only when a
    // line is written.
    const wchar_t* path = log->BuildLogPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::wstring(path), utf::fromUtf8(logFile("rigwatch-20260314-00.log")));
    EXPECT_TRUE(std::filesystem::is_directory(logDir()));
    EXPECT_FALSE(std::filesystem::exists(logFile("rigwatch-20260314-00.log")));
}

TEST_F(WriteLogTest, LinesFromManyThreadsStayWhole) {
    Logger log = create();
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each of the four threads writes 500 distinct lines into one file, all with the same
        // fixed stamp.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                WriteLog(log.get(), liblog::Info, L"thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    const std::string content = read("rigwatch-20260314-00.log");
    ASSERT_EQ(content.substr(0, 2), kBom);
    // This rebuilds the UTF-16 units from the bytes after the mark, low byte first; a line torn by
    // another thread's write would appear below as a broken or missing entry.
    std::u16string units(content.size() / 2 - 1, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(content[2 + 2 * i]) |
                                         static_cast<unsigned char>(content[3 + 2 * i]) << 8);
    }
    const std::wstring text = utf::fromUtf16(units);
    std::set<std::wstring> seen;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos;
         start = end + 2) {
        seen.insert(text.substr(start, end - start));
    }
    // start reaching the end means the text ends on a line end, with no partial line after the
    // last one.
    EXPECT_EQ(start, text.size());
    // With 2000 distinct entries and each expected line found once, no line was lost or merged
    // into another.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const std::wstring line =
                L"12:34:56 [Info] thread " + std::to_wstring(t) + L" line " + std::to_wstring(i);
            EXPECT_EQ(seen.count(line), 1u) << utf::toUtf8(line);
        }
    }
    EXPECT_EQ(recorded().size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
