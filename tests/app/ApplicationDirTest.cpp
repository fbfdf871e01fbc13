#include "app/Globals.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Whatever bytes the folder's name holds, what Qt makes under
// applicationDir() lies in that folder, and nothing is made beside it. A
// name that Qt's file names spell is the folder's own path.
TEST(ApplicationDir, QtReachesTheExecutablesOwnFolder) {
    const struct {
        const char* what;
        std::string name;
        bool ownPath;
    } cases[] = {
        {"ASCII with a blank", "Rig Watch", true},
        {"UTF-8", "\xe7\xbd\x91\xe5\x90\xa7\xe7\x9b\x91\xe6\x8e\xa7", true},
        {"GBK", "\xcd\xf8\xb0\xc9\xbc\xe0\xbf\xd8", false},
        {"Latin-1", "Caf\xe9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir root;
        const std::string own = root.file(c.name + "/");
        std::filesystem::create_directory(own);
        testsupport::ScopedExecutableDir exe(own);

        const QString dir = applicationDir();
        if (c.ownPath) {
            EXPECT_EQ(QFile::encodeName(dir).toStdString() + "/", own);
        }
        ASSERT_TRUE(QDir().mkpath(dir + "/config"));
        QSaveFile file(dir + "/config/rigwatch.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[config]\r\n");
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(root.read(c.name + "/config/rigwatch.ini"), "[config]\r\n");
        EXPECT_EQ(testsupport::namesIn(root.path()), std::vector<std::string>{c.name});
        EXPECT_EQ(testsupport::namesIn(own), std::vector<std::string>{"config"});
    }
}

// A folder of such a name that cannot be opened (here: gone) is not made
// again under another name.
TEST(ApplicationDir, AFolderThatCannotBeOpenedIsNotMadeElsewhere) {
    testsupport::TempDir root;
    testsupport::ScopedExecutableDir exe(root.file("Caf\xe9/"));
    EXPECT_FALSE(QDir().mkpath(applicationDir() + "/config"));
    EXPECT_TRUE(testsupport::namesIn(root.path()).empty());
}

}  // namespace
