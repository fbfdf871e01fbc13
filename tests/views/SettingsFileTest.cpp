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

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"rigwatch.ini", "second-name"}));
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
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(SettingsFile, NothingWrittenOverAFolder) {
    testsupport::TempDir dir;
    fs::create_directory(dir.file("rigwatch.ini"));
    EXPECT_FALSE(
        saveSettingsFile(*document("[config]\nip = x\n"), qpath(dir.file("rigwatch.ini"))));
    EXPECT_TRUE(fs::is_directory(dir.file("rigwatch.ini")));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"rigwatch.ini"});
}
