// The temporary files that saves leave when the console ends mid-save, and
// their removal at start.
#include "ConsoleEnvironment.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "app/Globals.h"
#include "app/SaveLeftovers.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// Each case pairs a name with the file it would replace; the cases expect a leftover only when the
// name is the target, a dot and six ASCII letters of mixed case, so plain words such as "backup",
// "Backup" or "BACKUP" and near misses with a digit, dash, accent, wrong length or wrong separator
// are rejected.
TEST(SaveLeftovers, TheNameIsTheFileADotAndSixLetters) {
    const struct {
        const char* name;
        const char* target;
        bool leftover;
    } cases[] = {
        {"rigwatch.ini.cVugNX", "rigwatch.ini", true},
        {"reportdetail.ini.QWErty", "reportdetail.ini", true},
        {"rigwatch.ini.bAckup", "rigwatch.ini", true},
        {"rigwatch.ini.backup", "rigwatch.ini", false},
        {"rigwatch.ini.Backup", "rigwatch.ini", false},
        {"rigwatch.ini.BACKUP", "rigwatch.ini", false},
        {"rigwatch.ini.bak.AbCdEf", "rigwatch.ini.bak", true},
        {"rigwatch.ini.bak.AbCdEf", "rigwatch.ini", false},
        {"rigwatch.ini.bak", "rigwatch.ini", false},
        {"rigwatch.ini", "rigwatch.ini", false},
        {"rigwatch.ini.cVugN", "rigwatch.ini", false},
        {"rigwatch.ini.cVugNXy", "rigwatch.ini", false},
        {"rigwatch.ini.cVug1X", "rigwatch.ini", false},
        {"rigwatch.ini.cVug-X", "rigwatch.ini", false},
        {"rigwatch.ini_cVugNX", "rigwatch.ini", false},
        {"Rigwatch.ini.cVugNX", "rigwatch.ini", false},
        {"xrigwatch.ini.cVugN", "rigwatch.ini", false},
        {"rigwatch.ini.c\xC3\xA9ugNX", "rigwatch.ini", false},
    };
    for (const auto& c : cases) {
        // The failure message names the case, since one loop checks every row.
        EXPECT_EQ(isSaveLeftover(QString::fromUtf8(c.name), QString::fromUtf8(c.target)),
                  c.leftover)
            << c.name << " of " << c.target;
    }
}

// Every name other than `target` that is made in `folder` while `work` runs,
// as the system reports them.
std::vector<QString> namesMadeDuring(const std::string& folder, const QString& target,
                                     const std::function<void()>& work) {
    // Non-blocking, so the read loop below ends once the queued events are drained instead of
    // waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // IN_CREATE catches a temporary when it gets a name, and IN_MOVED_FROM catches it when it is
    // renamed over the target, so one temporary can appear twice in the result.
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_FROM), 0);
    // The work runs to the end before any read, so all its events are already queued.
    work();
    std::vector<QString> names;
    // Aligned so the cast to inotify_event below reads a properly aligned header.
    alignas(inotify_event) char buffer[4096];
    // Ends when read returns 0 or -1, which it does with the queue empty because of IN_NONBLOCK.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const QString name = QString::fromUtf8(event->name);
            // Events without a name (len 0) are skipped, and so is the target, so only other names
            // made in the folder are kept.
            if (event->len > 0 && name != target) {
                names.push_back(name);
            }
            // Each record is the fixed header followed by len bytes of padded name.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    return names;
}

// The names that QSaveFile gives its temporary files while a save replaces a
// file (where the system allows, a file without a name at first, named just
// before it is renamed over the old one).
TEST(SaveLeftovers, MatchesTheTemporariesOfRealSaves) {
    testsupport::TempDir dir;
    const QDir folder(QString::fromStdString(dir.path()));
    // One target already carries a dot suffix, so a leftover's name has two dotted parts after the
    // base name.
    for (const QString target : {"rigwatch.ini", "rigwatch.ini.bak", "reportdetail.ini"}) {
        // The target exists first, so each commit replaces an old file.
        dir.write(target.toStdString(), "old");
        // Twenty saves give many random names to check against the rule.
        for (int i = 0; i < 20; ++i) {
            const auto names = namesMadeDuring(dir.path(), target, [&] {
                QSaveFile save(folder.filePath(target));
                ASSERT_TRUE(save.open(QIODevice::WriteOnly));
                save.write("x");
                ASSERT_TRUE(save.commit());
            });
            // Each save must leave at least one temporary name to check.
            ASSERT_FALSE(names.empty()) << target.toStdString();
            for (const QString& name : names) {
                const QString random = name.mid(target.size() + 1);
                EXPECT_TRUE(name.startsWith(target + ".") && random.size() == 6)
                    << name.toStdString();
                // A random part that happens to be a plain word, e.g. "Backup" or "BACKUP", is
                // rejected by isSaveLeftover as in the table above, so the expectation flips for
                // it.
                const bool word =
                    random.mid(1) == random.mid(1).toLower() || random == random.toUpper();
                EXPECT_EQ(isSaveLeftover(name, target), !word) << name.toStdString();
            }
        }
    }
}

TEST(SaveLeftovers, OnlyTheLeftoversOfOurFilesGo) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    // The log read at the end comes from the "log" folder under this directory.
    const testsupport::ScopedExecutableDir exe(dir.path());
    // The logger must exist while removing so each removal is logged; it is destroyed before the
    // log files are read.
    createLogger();
    const std::vector<std::string> leftovers = {"rigwatch.ini.cVugNX", "rigwatch.ini.QwErTy",
                                                "rigwatch.ini.bak.AbCdEf",
                                                "reportdetail.ini.zzzZZZ"};
    // Targets themselves, unrelated files and names one rule short of a leftover, all of which
    // must stay.
    const std::vector<std::string> others = {
        "rigwatch.ini",     "rigwatch.ini.bak",       "reportdetail.ini",
        "notes.txt",        "rigwatch.ini.cVug1X",    "rigwatch.ini.cVugNXY",
        "other.ini.cVugNX", "rigwatch.ini.bak.AbCdE", "rigwatch.ini.backup"};
    for (const auto& name : leftovers) {
        dir.write("config/" + name, "[config]\r\nip = 1");
    }
    for (const auto& name : others) {
        dir.write("config/" + name, "kept");
    }
    // A directory, a symlink and a FIFO with leftover-shaped names must stay, because removal
    // applies only to regular files.
    fs::create_directory(dir.file("config/rigwatch.ini.FolDer"));
    fs::create_symlink(dir.file("config/notes.txt"), dir.file("config/reportdetail.ini.LinkXy"));
    testsupport::makeOddFile(dir.file("config/rigwatch.ini.FifoXy"), testsupport::OddFile::Fifo);

    removeSaveLeftovers(QString::fromStdString(dir.file("config")));
    destroyLogger();

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.file("config"))) {
        left.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so both lists are sorted before comparing.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.insert(expected.end(),
                    {"rigwatch.ini.FolDer", "reportdetail.ini.LinkXy", "rigwatch.ini.FifoXy"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // The symlink's target is neither removed nor altered.
    EXPECT_EQ(dir.read("config/notes.txt"), "kept");

    const QString log = apptest::readLogFiles(dir.file("log")).join(QString());
    for (const auto& name : leftovers) {
        // Each removal is logged with the full path and a CRLF ending.
        EXPECT_TRUE(log.contains(QString::fromStdString("[Info] removed unfinished save[" +
                                                        dir.file("config/" + name) + "].\r\n")))
            << name << "\n"
            << log.toStdString();
    }
    // Exactly one removal line for each leftover, so no kept entry was logged as removed.
    EXPECT_EQ(log.count("removed unfinished save["), static_cast<int>(leftovers.size()));
}

}  // namespace
