/*
 * Tests appendToModuleDir, which writes the executable's folder, ending in a slash, and an
 * optional name into a caller's buffer. Also tests getConfigInt, which reads an integer from
 * config/rigwatch.ini there or gives the default. ScopedExecutableDir sets which folder these
 * functions use.
 */
#include "TempDir.h"
#include "common/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, AppendToModuleDirPutsTheNameAfterTheFolder) {
    testsupport::TempDir dir;
    testsupport::ScopedExecutableDir exe(dir.path());
    const std::wstring folder(dir.path().begin(), dir.path().end());

    wchar_t buf[260];
    EXPECT_EQ(appendToModuleDir(buf, 260, L"config/rigwatch.ini"), buf);
    EXPECT_EQ(std::wstring(buf), folder + L"config/rigwatch.ini");
    EXPECT_EQ(appendToModuleDir(buf, 260, nullptr), buf);
    EXPECT_EQ(std::wstring(buf), folder);

    // Exactly fitting, then one unit short.
    const unsigned need = static_cast<unsigned>(folder.size() + 2);
    EXPECT_EQ(appendToModuleDir(buf, need, L"x"), buf);
    EXPECT_EQ(appendToModuleDir(buf, need - 1, L"x"), nullptr);
    EXPECT_EQ(buf[0], L'\0');
}

TEST(Paths, RealExecutableFolderEndsWithASlash) {
    wchar_t buf[4096];
    ASSERT_EQ(appendToModuleDir(buf, 4096, nullptr), buf);
    const std::wstring folder(buf);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), L'/');
    EXPECT_EQ(folder.back(), L'/');
}

TEST(Paths, GetConfigIntReadsTheSettingsFileBesideTheExecutable) {
    testsupport::TempDir dir;
    testsupport::ScopedExecutableDir exe(dir.path());
    // Before the file exists the default comes back, as it does for a key the file lacks.
    EXPECT_EQ(getConfigInt(L"config", L"language", 5), 5);
    dir.write("config/rigwatch.ini", "[config]\r\nlanguage=2\r\n");
    EXPECT_EQ(getConfigInt(L"config", L"language", 5), 2);
    EXPECT_EQ(getConfigInt(L"config", L"refreshseg", 60), 60);
}

TEST(Paths, GetConfigIntGivesTheDefaultWhenThePathIsTooLong) {
    testsupport::TempDir dir;
    // The 240-character folder makes the settings path too long, so the default comes back though
    // the file exists.
    const std::string deep = dir.path() + std::string(240, 'd') + "/";
    testsupport::ScopedExecutableDir exe(deep);
    dir.write(std::string(240, 'd') + "/config/rigwatch.ini", "[config]\nlanguage=2\n");
    EXPECT_EQ(getConfigInt(L"config", L"language", 5), 5);
}

}  // namespace
