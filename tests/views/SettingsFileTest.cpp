#include "OddFiles.h"
#include "TempDir.h"
#include "views/SettingsFile.h"

#include <gtest/gtest.h>
#include <QString>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

// A settings document as the console makes it: UTF-8, several values per
// key, no multi-line values.
std::unique_ptr<CSimpleIniW> document(const std::string& text) {
    auto ini = std::make_unique<CSimpleIniW>(true, true, false);
    EXPECT_GE(ini->LoadData(text), 0);
    return ini;
}

}  // namespace

TEST(SettingsFile, WritesUtf8WithCrLfAndNoByteOrderMark) {
    testsupport::TempDir dir;
    auto ini = document("\xEF\xBB\xBF[config]\nip = 10.0.0.1\n");
    ini->SetValue(u"config", u"\u540d", u"\u503c");
    ASSERT_TRUE(saveSettingsFile(*ini, qpath(dir.file("rigwatch.ini"))));
    EXPECT_EQ(dir.read("rigwatch.ini"),
              "[config]\r\nip = 10.0.0.1\r\n\xE5\x90\x8D = \xE5\x80\xBC\r\n");
}

// The new text replaces the old file by rename: a second name of the old file
// still holds the old text, and no temporary file is left behind.
TEST(SettingsFile, ReplacesTheOldFileWhole) {
    testsupport::TempDir dir;
    dir.write("rigwatch.ini", "[config]\r\nip = old\r\n");
    fs::create_hard_link(dir.file("rigwatch.ini"), dir.file("second-name"));

    ASSERT_TRUE(
        saveSettingsFile(*document("[config]\nip = new\n"), qpath(dir.file("rigwatch.ini"))));
    EXPECT_EQ(dir.read("rigwatch.ini"), "[config]\r\nip = new\r\n");
    EXPECT_EQ(dir.read("second-name"), "[config]\r\nip = old\r\n");
    EXPECT_EQ(testsupport::namesIn(dir.path()),
              (std::vector<std::string>{"rigwatch.ini", "second-name"}));
}

TEST(SettingsFile, KeepsTheFilePermissions) {
    testsupport::TempDir dir;
    dir.write("rigwatch.ini", "[config]\r\n");
    fs::permissions(dir.file("rigwatch.ini"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(
        saveSettingsFile(*document("[config]\nauto = true\n"), qpath(dir.file("rigwatch.ini"))));
    EXPECT_EQ(fs::status(dir.file("rigwatch.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SettingsFile, NothingWrittenWhenTheFolderIsMissing) {
    testsupport::TempDir dir;
    EXPECT_FALSE(
        saveSettingsFile(*document("[config]\nip = x\n"), qpath(dir.file("config/rigwatch.ini"))));
    EXPECT_TRUE(testsupport::namesIn(dir.path()).empty());
}

// Only a regular file is replaced: a FIFO at the path (one of the things that
// are no regular file; the platform's tests go through all of them) stays,
// and the reason says what it is.
TEST(SettingsFile, NothingWrittenOverWhatIsNoRegularFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("rigwatch.ini");
    testsupport::makeOddFile(path, testsupport::OddFile::Fifo);
    SettingsSaveReport report;
    bool saved = true;
    ASSERT_TRUE(testsupport::returnsWithoutBlocking(
        [&] { saved = saveSettingsFile(*document("[config]\nip = x\n"), qpath(path), &report); },
        path));
    EXPECT_FALSE(saved);
    EXPECT_EQ(report.error.toStdString(), "it is a FIFO");
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
    EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{"rigwatch.ini"});
}

// A file whose bytes do not read cleanly is kept whole in "<name>.bak"
// (replacing an older one) before it is rewritten; a clean file makes none.
TEST(SettingsFile, DamagedBytesAreKeptBesideTheFileBeforeItIsReplaced) {
    const struct {
        const char* name;
        std::string before;
        bool kept;
    } cases[] = {
        {"byte 0xE9", "[config]\r\n; caf\xE9\r\nip = old\r\n", true},
        {"NUL byte", std::string("[config]\r\nip = a\0b\r\n", 20), true},
        {"cut sequence at the end", "[config]\r\nip = old\r\n\xE4\xB8", true},
        {"encoded surrogate", "[config]\r\nip = \xED\xA0\x80\r\n", true},
        {"clean UTF-8", "\xEF\xBB\xBF[config]\r\nip = \xE5\x90\x8D\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        dir.write("rigwatch.ini", c.before);
        dir.write("rigwatch.ini.bak", "older backup");
        SettingsSaveReport report;
        ASSERT_TRUE(saveSettingsFile(*document("[config]\nip = new\n"),
                                     qpath(dir.file("rigwatch.ini")), &report))
            << report.error.toStdString();
        EXPECT_EQ(dir.read("rigwatch.ini"), "[config]\r\nip = new\r\n");
        EXPECT_EQ(dir.read("rigwatch.ini.bak"), c.kept ? c.before : "older backup");
        EXPECT_EQ(report.backupPath.toStdString(), c.kept ? dir.file("rigwatch.ini.bak") : "");
        EXPECT_EQ(testsupport::namesIn(dir.path()),
                  (std::vector<std::string>{"rigwatch.ini", "rigwatch.ini.bak"}));
    }
}

// When the bytes cannot be kept, the file is not replaced.
TEST(SettingsFile, DamagedFileStaysWhenItsBytesCannotBeKept) {
    testsupport::TempDir dir;
    const std::string damaged = "[config]\r\nip = \xFF\r\n";
    dir.write("rigwatch.ini", damaged);
    testsupport::makeOddFile(dir.file("rigwatch.ini.bak"), testsupport::OddFile::Directory);
    SettingsSaveReport report;
    EXPECT_FALSE(saveSettingsFile(*document("[config]\nip = new\n"),
                                  qpath(dir.file("rigwatch.ini")), &report));
    EXPECT_EQ(report.error.toStdString(), "its earlier bytes cannot be kept in " +
                                              dir.file("rigwatch.ini.bak") + ": it is a directory");
    EXPECT_EQ(dir.read("rigwatch.ini"), damaged);
}

// A folder that takes no new file, with the file writable: written in place.
// Without the file there is nothing to write into, and the reason says so.
TEST(SettingsFile, ReadOnlyFolderWithAWritableFileStillSaves) {
    testsupport::TempDir dir;
    dir.write("config/rigwatch.ini", "[config]\r\nip = old\r\n");
    dir.write("other/keep", "");
    fs::permissions(dir.file("config"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir.file("other"), fs::perms::owner_read | fs::perms::owner_exec);
    SettingsSaveReport written;
    SettingsSaveReport refused;
    bool saved = false;
    bool made = true;
    {
        testsupport::AsOrdinaryUser user;
        saved = saveSettingsFile(*document("[config]\nip = new\n"),
                                 qpath(dir.file("config/rigwatch.ini")), &written);
        made = saveSettingsFile(*document("[config]\nip = new\n"),
                                qpath(dir.file("other/rigwatch.ini")), &refused);
    }
    fs::permissions(dir.file("config"), fs::perms::owner_all);
    fs::permissions(dir.file("other"), fs::perms::owner_all);
    EXPECT_TRUE(saved) << written.error.toStdString();
    EXPECT_EQ(dir.read("config/rigwatch.ini"), "[config]\r\nip = new\r\n");
    EXPECT_EQ(testsupport::namesIn(dir.file("config")), std::vector<std::string>{"rigwatch.ini"});
    EXPECT_FALSE(made);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(testsupport::namesIn(dir.file("other")), std::vector<std::string>{"keep"});
}

TEST(SettingsFile, CleanBytesAndWhatTheDocumentIsGiven) {
    const struct {
        const char* name;
        std::string bytes;
        bool clean;
        std::string readable;
    } cases[] = {
        {"ASCII", "[config]\r\nip = 1\r\n", true, ""},
        {"UTF-8 and signature", "\xEF\xBB\xBFk = \xE5\x90\x8D", true, ""},
        {"empty", "", true, ""},
        {"byte 0xE9", "caf\xE9!", false, "caf\xE9!"},
        {"NUL", std::string("a\0b\0", 4), false,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"cut sequence", "a\xE4\xB8", false, "a\xE4\xB8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = static_cast<int>(c.bytes.size());
        EXPECT_EQ(settingsBytesClean(c.bytes.data(), size), c.clean);
        EXPECT_EQ(readableSettingsBytes(c.bytes.data(), size).toStdString(),
                  c.clean ? c.bytes : c.readable);
    }
}
