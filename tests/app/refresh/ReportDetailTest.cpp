#include "app/Globals.h"
#include "app/ReportDetail.h"
#include "common/TextConversions.h"
#include "platform/CodePage.h"

#include "ConsoleEnvironment.h"
#include "OddFiles.h"
#include "TempDir.h"

#include <QString>
#include <QStringList>
#include <filesystem>

#include <dirent.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST(SaveReportDetail, WritesOneLinePerEntryInKeyOrderWithCrLf) {
    testsupport::TempDir dir;
    const std::string path = dir.file("reportdetail.ini");
    dir.write("reportdetail.ini", std::string(200, 'x'));  // a longer file is replaced whole

    ReportDetailMap map;
    map["PC02"] = "i5,B450,16GB,GTX";
    map["pc01"] = "i7,Z390,32GB,RTX";
    saveReportDetail(path, map);

    EXPECT_EQ(dir.read("reportdetail.ini"), "pc01|i7,Z390,32GB,RTX\r\nPC02|i5,B450,16GB,GTX\r\n");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"reportdetail.ini"});

    saveReportDetail(path, {});
    EXPECT_EQ(dir.read("reportdetail.ini"), "");
}

TEST(SaveReportDetail, ClientTextCannotEndItsLineOrSplitIt) {
    testsupport::TempDir dir;
    ReportDetailMap map;
    map["PC01"] = "X\r\nPC03|forged,b,c,d";
    map[std::string("PC\n02\0", 6)] = std::string("a\tb,\x01,\x1f\x7f,\0", 10);
    saveReportDetail(dir.file("r.ini"), map);

    EXPECT_EQ(dir.read("r.ini"), "PC 02 |a b, ,  , \r\nPC01|X  PC03 forged,b,c,d\r\n");
    ReportDetailMap back;
    loadReportDetail(dir.file("r.ini"), back);
    EXPECT_EQ(back, (ReportDetailMap{{"PC01", "X  PC03 forged,b,c,d"}, {"PC 02 ", "a b, ,  , "}}));
}

TEST(ReportDetailText, ControlCharactersBecomeSpaces) {
    std::wstring controls;
    for (wchar_t c = 0; c < 0x20; ++c) {
        controls += c;
    }
    controls += L'\x7f';
    EXPECT_EQ(blankControlCharacters(controls), std::wstring(33, L' '));
    // The log line keeps the separator; the file does not.
    const std::wstring kept = L"PC|01 \u0080\u0085\u00e9\u2028~";
    EXPECT_EQ(blankControlCharacters(kept), kept);
    EXPECT_EQ(reportDetailField("PC|01\r\n\x7f \xc3\xa9~"), "PC 01    \xc3\xa9~");
}

TEST(SaveReportDetail, KeysInTheCodePageValuesInUtf8) {
    platform::setLocaleCodePageForTesting("ISO-8859-1");
    testsupport::TempDir dir;
    ReportDetailMap map;
    // Two names the code page cannot hold share one key.
    map[wideToAnsi(L"PC-\u03a91")] = "first";
    map[wideToAnsi(L"PC-\u04161")] = "second";
    map[wideToAnsi(L"PC-\u00e9")] = "Radeon \xc3\xa9";
    saveReportDetail(dir.file("r.ini"), map);
    platform::setLocaleCodePageForTesting("");

    EXPECT_EQ(dir.read("r.ini"), "PC-?1|second\r\nPC-\xe9|Radeon \xc3\xa9\r\n");
}

TEST(SaveReportDetail, WritesNothingWhenTheFolderIsMissing) {
    testsupport::TempDir dir;
    ReportDetailMap map;
    map["PC01"] = "a,b,c,d";
    saveReportDetail(dir.file("config/reportdetail.ini"), map);
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

struct LoadCase {
    const char* what;
    std::string content;
    std::vector<std::pair<std::string, std::string>> entries;
};

TEST(LoadReportDetail, LineRules) {
    const std::vector<LoadCase> cases = {
        {"CR LF lines",
         "pc01|i7,Z390,32GB,RTX\r\nPC02|i5,B450,16GB,GTX\r\n",
         {{"pc01", "i7,Z390,32GB,RTX"}, {"PC02", "i5,B450,16GB,GTX"}}},
        {"LF-only lines",
         "pc01|i7,Z390,32GB,RTX\nPC02|i5,B450,16GB,GTX\n",
         {{"pc01", "i7,Z390,32GB,RTX"}, {"PC02", "i5,B450,16GB,GTX"}}},
        {"last line without line end", "A|1\r\nB|2", {{"A", "1"}, {"B", "2"}}},
        {"first line of a machine wins", "PC01|a,b,c,d\r\npc01|e,f,g,h\r\n", {{"PC01", "a,b,c,d"}}},
        {"name without value", "PC01|\r\n", {}},
        {"empty name", "|a,b,c,d\r\n", {}},
        {"three pieces", "PC01|a|b\r\n", {}},
        {"no separator", "PC01 a,b,c,d\r\n\r\n", {}},
        {"empty value", "PC01||\r\n", {{"PC01", ""}}},
        {"separator after the value", "PC01|a,b|\r\n", {{"PC01", "a,b"}}},
        {"malformed lines between good ones",
         "A|1\r\nbad\r\nB|2|3\r\nC|3\r\n",
         {{"A", "1"}, {"C", "3"}}},
        {"bytes kept as they are", "PC-\xe9|Radeon \xc3\xa9\r\n", {{"PC-\xe9", "Radeon \xc3\xa9"}}},
        {"control characters within a line become spaces",
         "PC\t01|a\x01"
         "b\rc,d\x7f\r\n",
         {{"PC 01", "a b c,d "}}},
        {"empty file", "", {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        dir.write("reportdetail.ini", c.content);
        ReportDetailMap map;
        map["stale"] = "from before";
        loadReportDetail(dir.file("reportdetail.ini"), map);
        const ReportDetailMap expected(c.entries.begin(), c.entries.end());
        EXPECT_EQ(map, expected);
    }
}

TEST(LoadReportDetail, MissingFileGivesAnEmptyMap) {
    testsupport::TempDir dir;
    ReportDetailMap map;
    map["PC01"] = "a,b,c,d";
    loadReportDetail(dir.file("reportdetail.ini"), map);
    EXPECT_TRUE(map.empty());
}

// The console's logger writing into log/ of a folder of the test's own.
class ReportDetailLog : public ::testing::Test {
protected:
    ReportDetailLog() : exe_(dir_.path()) { createLogger(); }
    ~ReportDetailLog() override { destroyLogger(); }

    QString logText() const { return apptest::readLogFiles(dir_.file("log")).join(QString()); }

    testsupport::TempDir dir_;
    testsupport::ScopedExecutableDir exe_;
};

// Only a regular file is read and replaced: anything else at the path (here
// a FIFO, one of the platform reader's odd files, whose tests hold them all)
// gives an empty map and stays as it is, with a line that names it and the
// cause.
TEST_F(ReportDetailLog, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
    const std::string path = dir_.file("reportdetail.ini");
    testsupport::makeOddFile(path, testsupport::OddFile::Fifo);
    ReportDetailMap map{{"stale", "from before"}};
    ASSERT_TRUE(testsupport::returnsWithoutBlocking([&] { loadReportDetail(path, map); }, path));
    EXPECT_TRUE(map.empty());
    map["PC01"] = "a,b,c,d";
    ASSERT_TRUE(testsupport::returnsWithoutBlocking([&] { saveReportDetail(path, map); }, path));

    const QString log = logText();
    const QString qpath = QString::fromStdString(path);
    EXPECT_TRUE(
        log.contains("[Error] report detail file[" + qpath + "] does not load: it is a FIFO.\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("[Error] save file[" + qpath + "] failed: it is a FIFO.\r\n"))
        << log.toStdString();
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::fifo);
    // A missing file is no fault: no line.
    loadReportDetail(dir_.file("missing.ini"), map);
    EXPECT_FALSE(logText().contains("missing.ini"));
}

// A folder that takes no new file, with the file writable: written in place.
// A save that writes nothing says where and why.
TEST_F(ReportDetailLog, ReadOnlyFolderWithAWritableFileStillSaves) {
    namespace fs = std::filesystem;
    dir_.write("config/reportdetail.ini", "old|1,2,3,4\r\n");
    dir_.write("empty/keep", "");
    fs::permissions(dir_.file("config"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir_.file("empty"), fs::perms::owner_read | fs::perms::owner_exec);
    {
        testsupport::AsOrdinaryUser user;
        saveReportDetail(dir_.file("config/reportdetail.ini"), {{"PC01", "a,b,c,d"}});
        saveReportDetail(dir_.file("empty/reportdetail.ini"), {{"PC01", "a,b,c,d"}});
    }
    fs::permissions(dir_.file("config"), fs::perms::owner_all);
    fs::permissions(dir_.file("empty"), fs::perms::owner_all);
    EXPECT_EQ(dir_.read("config/reportdetail.ini"), "PC01|a,b,c,d\r\n");
    EXPECT_EQ(folderEntries(dir_.file("config")), std::vector<std::string>{"reportdetail.ini"});
    EXPECT_EQ(folderEntries(dir_.file("empty")), std::vector<std::string>{"keep"});
    const QString log = logText();
    EXPECT_FALSE(log.contains("config/reportdetail.ini")) << log.toStdString();
    EXPECT_TRUE(log.contains("[Error] save file[" +
                             QString::fromStdString(dir_.file("empty/reportdetail.ini")) +
                             "] failed: "))
        << log.toStdString();
}

// Long texts of many machines make a file past the 16 MiB that other files
// of the console may take: it is read back whole, without a line.
TEST_F(ReportDetailLog, AFileOverSixteenMiBThatTheConsoleWroteReadsBack) {
    ReportDetailMap map;
    for (int i = 0; i < 120; ++i) {
        const std::string text(40000, static_cast<char>('a' + i % 26));
        map["PC-" + std::to_string(i)] = text + ",\xe4\xb8\xad" + text + "," + text + "," + text;
    }
    const std::string path = dir_.file("reportdetail.ini");
    saveReportDetail(path, map);
    ASSERT_GT(std::filesystem::file_size(path), std::uintmax_t{16} << 20);

    ReportDetailMap back;
    loadReportDetail(path, back);
    EXPECT_TRUE(back == map) << back.size() << " entries read";
    EXPECT_EQ(logText(), QString());
}

// A file larger than any the console writes is not read (here a sparse one,
// which costs no disk).
TEST_F(ReportDetailLog, AFileLargerThanAnyTheConsoleWritesIsNotRead) {
    const std::string path = dir_.file("reportdetail.ini");
    dir_.write("reportdetail.ini", "PC01|a,b,c,d\r\n");
    std::filesystem::resize_file(path, kMaxReportDetailBytes + 1);
    ReportDetailMap map{{"stale", "from before"}};
    loadReportDetail(path, map);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(logText().contains("[Error] report detail file[" + QString::fromStdString(path) +
                                   "] does not load: it is larger than 2 GiB.\r\n"))
        << logText().toStdString();
}

TEST(ReportDetailFile, ReadsBackWhatItWrote) {
    testsupport::TempDir dir;
    ReportDetailMap map;
    map["PC01"] = "i7,Z390,32GB,RTX";
    map["pc-02"] = ",,,";
    map["PC-\xe9"] = "Intel(R) Core(TM) i5,ASUS \xe4\xb8\xad,16 GB,";
    saveReportDetail(dir.file("r.ini"), map);
    ReportDetailMap back;
    loadReportDetail(dir.file("r.ini"), back);
    EXPECT_EQ(back, map);
}

}  // namespace
