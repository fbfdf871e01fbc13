#include "OddFiles.h"
#include "ProcessLimits.h"
#include "TempDir.h"
#include "common/FileSave.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool save(const std::string& path, const std::string& bytes, QString& error) {
    return saveWholeFile(QString::fromStdString(path), QByteArray::fromStdString(bytes), &error);
}

// A write that fails part-way, as on a full disk, leaves the old file whole
// and says why, whether the bytes would have gone in Qt's buffer (small) or
// straight to the file (large), and whether nothing or part of them fits.
TEST(FileSave, AWriteThatFailsLeavesTheOldFileWhole) {
    const std::string old(300, 'o');
    for (const unsigned long limit : {0ul, 100ul}) {
        for (const std::size_t size : {std::size_t(600), std::size_t(40000)}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", " + std::to_string(size) + " bytes");
            testsupport::TempDir dir;
            dir.write("rigwatch.ini", old);
            QString error;
            bool saved = true;
            {
                testsupport::FileSizeLimit full(limit);
                saved = save(dir.file("rigwatch.ini"), std::string(size, 'n'), error);
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(error.toStdString(), "File too large");
            EXPECT_EQ(dir.read("rigwatch.ini"), old);
            EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{"rigwatch.ini"});
        }
    }
}

// A folder that takes no new file: the file is written in place, and a write
// that cannot be finished leaves its old bytes as they were.
TEST(FileSave, InPlaceWriteThatFailsLeavesTheOldBytes) {
    testsupport::TempDir dir;
    const std::string old(4066, 'o');
    dir.write("config/reportdetail.ini", old);
    fs::permissions(dir.file("config"), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string path = dir.file("config/reportdetail.ini");
    QString refused;
    QString written;
    bool failed = true;
    bool saved = false;
    {
        testsupport::AsOrdinaryUser user;
        {
            testsupport::FileSizeLimit full(4096);
            failed = !save(path, std::string(5000, 'n'), refused);
        }
        EXPECT_EQ(dir.read("config/reportdetail.ini"), old);
        saved = save(path, "shorter", written);
    }
    fs::permissions(dir.file("config"), fs::perms::owner_all);
    EXPECT_TRUE(failed);
    EXPECT_EQ(refused.toStdString(), "File too large");
    EXPECT_TRUE(saved) << written.toStdString();
    EXPECT_EQ(dir.read("config/reportdetail.ini"), "shorter");
}

// The size limit is for reading: a save replaces a larger file.
TEST(FileSave, ReplacesAFileLargerThanTheReadLimit) {
    testsupport::TempDir dir;
    dir.write("reportdetail.ini", std::string(platform::kMaxReadBytes + 1, 'x'));
    QString error;
    EXPECT_TRUE(save(dir.file("reportdetail.ini"), "PC01|a,b,c,d\r\n", error))
        << error.toStdString();
    EXPECT_EQ(dir.read("reportdetail.ini"), "PC01|a,b,c,d\r\n");
}

}  // namespace
