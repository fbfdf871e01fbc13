#include "OddFiles.h"
#include "ProcessLimits.h"
#include "TempDir.h"
#include "platform/DataProtection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::DataProtection;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The protected text decoded, changed by `change`, encoded again.
std::string rewrite(const std::string& text, const std::function<void(QByteArray&)>& change) {
    QByteArray box = QByteArray::fromBase64(QByteArray::fromStdString(text));
    change(box);
    return box.toBase64().toStdString();
}

TEST(DataProtection, FirstProtectMakesAKeyOnlyTheUserCanRead) {
    testsupport::TempDir dir;
    const std::string keyPath = dir.file("config/rigwatch/key");
    DataProtection protection(keyPath);

    EXPECT_FALSE(protection.unprotect("AAAA").has_value());
    EXPECT_EQ(modeOf(keyPath), 0u) << "unprotect must not make a key";

    const std::optional<std::string> text = protection.protect("secret");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("secret"), std::string::npos);
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(dir.file("config/rigwatch")), 0700u);
    EXPECT_EQ(slurp(keyPath).size(), 32u);
}

TEST(DataProtection, RoundTripsUnderTheStoredKey) {
    testsupport::TempDir dir;
    const std::string keyPath = dir.file("rigwatch/key");
    const std::vector<std::string> plains = {"", "secret", "\xe5\xaf\x86\xe7\xa0\x81",
                                             std::string("a\0b\xff", 4), std::string(300, 'x')};
    for (const std::string& plain : plains) {
        const std::optional<std::string> text = DataProtection(keyPath).protect(plain);
        ASSERT_TRUE(text.has_value());
        // A new object reads the key from its file.
        EXPECT_EQ(DataProtection(keyPath).unprotect(*text), plain);
    }
    const std::string key = slurp(keyPath);
    DataProtection(keyPath).protect("again");
    EXPECT_EQ(slurp(keyPath), key) << "the key is made once";
}

TEST(DataProtection, EachTextHasItsOwnNonce) {
    testsupport::TempDir dir;
    DataProtection protection(dir.file("rigwatch/key"));
    EXPECT_NE(protection.protect("same"), protection.protect("same"));
}

TEST(DataProtection, RejectsTextsThatWereNotMadeUnderTheKey) {
    testsupport::TempDir dir;
    DataProtection protection(dir.file("rigwatch/key"));
    const std::string text = protection.protect("secret").value();

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"tampered ciphertext", rewrite(text, [](QByteArray& b) { b.data()[b.size() - 1] ^= 1; })},
        {"tampered nonce", rewrite(text, [](QByteArray& b) { b.data()[0] ^= 1; })},
        {"truncated", rewrite(text, [](QByteArray& b) { b.chop(3); })},
        {"shorter than nonce and tag", rewrite(text, [](QByteArray& b) { b.truncate(39); })},
        {"empty", ""},
        {"not base64", "@@@@" + text},
        {"trailing junk", text + "!"},
    };
    for (const auto& [name, bad] : cases) {
        EXPECT_FALSE(protection.unprotect(bad).has_value()) << name;
    }
    EXPECT_EQ(protection.unprotect(text), "secret");
}

TEST(DataProtection, AnotherKeyCannotUnprotect) {
    testsupport::TempDir dir;
    const std::string text = DataProtection(dir.file("alice/key")).protect("secret").value();
    DataProtection other(dir.file("bob/key"));
    ASSERT_TRUE(other.protect("bob's").has_value());
    EXPECT_FALSE(other.unprotect(text).has_value());
}

TEST(DataProtection, KeyMadeAtTheSameMomentIsOneKeyForAll) {
    testsupport::TempDir dir;
    const std::string keyPath = dir.file("rigwatch/key");
    constexpr int kThreads = 8;
    std::vector<std::optional<std::string>> texts(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
            }
            texts[i] = DataProtection(keyPath).protect("p" + std::to_string(i));
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(texts[i].has_value()) << i;
        EXPECT_EQ(DataProtection(keyPath).unprotect(*texts[i]), "p" + std::to_string(i)) << i;
    }
}

TEST(DataProtection, KeyFileOfTheWrongSizeIsLeftAndNotUsed) {
    testsupport::TempDir dir;
    dir.write("rigwatch/key", "short");
    DataProtection protection(dir.file("rigwatch/key"));
    EXPECT_FALSE(protection.protect("secret").has_value());
    EXPECT_EQ(dir.read("rigwatch/key"), "short");
}

// One way of damaging the key file that `good` made.
struct KeyDamage {
    const char* what;
    std::function<void(const std::string& keyPath)> damage;
    std::string cause;  // as keyStatus names it
};

std::vector<KeyDamage> unusableKeys() {
    return {
        {"truncated", [](const std::string& k) { ASSERT_EQ(truncate(k.c_str(), 16), 0); },
         "holds 16 bytes, not 32"},
        {"empty", [](const std::string& k) { ASSERT_EQ(truncate(k.c_str(), 0), 0); },
         "holds 0 bytes, not 32"},
        {"longer", [](const std::string& k) { std::ofstream(k, std::ios::app) << "x"; },
         "holds 33 bytes, not 32"},
        {"a folder",
         [](const std::string& k) {
             ASSERT_TRUE(unlink(k.c_str()) == 0 && mkdir(k.c_str(), 0700) == 0);
         },
         "is a folder"},
        {"a FIFO",
         [](const std::string& k) {
             ASSERT_TRUE(unlink(k.c_str()) == 0 && mkfifo(k.c_str(), 0600) == 0);
         },
         "is not a regular file"},
        {"a link to a good key",
         [](const std::string& k) {
             ASSERT_EQ(rename(k.c_str(), (k + ".real").c_str()), 0);
             ASSERT_EQ(symlink((k + ".real").c_str(), k.c_str()), 0);
         },
         "is a symbolic link"},
        {"readable by others", [](const std::string& k) { ASSERT_EQ(chmod(k.c_str(), 0604), 0); },
         "can be read or written by group or others (mode 0604)"},
        {"readable by the group",
         [](const std::string& k) { ASSERT_EQ(chmod(k.c_str(), 0640), 0); },
         "can be read or written by group or others (mode 0640)"},
        {"writable by the group",
         [](const std::string& k) { ASSERT_EQ(chmod(k.c_str(), 0620), 0); },
         "can be read or written by group or others (mode 0620)"},
    };
}

TEST(DataProtection, UnusableKeyIsNamedAndNeitherUsedNorReplacedByProtect) {
    for (const KeyDamage& d : unusableKeys()) {
        SCOPED_TRACE(d.what);
        testsupport::TempDir dir;
        const std::string keyPath = dir.file("rigwatch/key");
        DataProtection protection(keyPath);
        const std::string text = protection.protect("secret").value();
        EXPECT_EQ(protection.keyStatus().state, platform::KeyState::Ready);
        d.damage(keyPath);

        const platform::KeyStatus status = protection.keyStatus();
        EXPECT_EQ(status.state, platform::KeyState::Unusable);
        EXPECT_EQ(status.cause, d.cause);
        EXPECT_FALSE(protection.unprotect(text).has_value());
        EXPECT_FALSE(protection.protect("secret").has_value());
        EXPECT_EQ(protection.keyStatus().cause, d.cause) << "protect leaves it as it is";
    }
}

TEST(DataProtection, MakeUsableKeyReplacesOnlyAnUnusableKey) {
    for (const KeyDamage& d : unusableKeys()) {
        SCOPED_TRACE(d.what);
        testsupport::TempDir dir;
        const std::string keyPath = dir.file("rigwatch/key");
        DataProtection protection(keyPath);
        ASSERT_TRUE(protection.protect("secret").has_value());
        d.damage(keyPath);
        const std::string linked = slurp(keyPath + ".real");

        EXPECT_EQ(protection.makeUsableKey().state, platform::KeyState::Ready);
        struct stat st {};
        ASSERT_EQ(lstat(keyPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 32);
        const std::optional<std::string> text = protection.protect("new");
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(protection.unprotect(*text), "new");
        EXPECT_EQ(slurp(keyPath + ".real"), linked) << "a link's target is not touched";
    }
}

TEST(DataProtection, MakeUsableKeyKeepsAUsableKeyAndMakesAMissingOne) {
    testsupport::TempDir dir;
    const std::string keyPath = dir.file("config/rigwatch/key");
    DataProtection protection(keyPath);
    EXPECT_EQ(protection.keyStatus().state, platform::KeyState::Missing);
    EXPECT_EQ(protection.makeUsableKey().state, platform::KeyState::Ready);
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(dir.file("config/rigwatch")), 0700u);

    // A byte changed in the key cannot be told from one changed in a value:
    // the key stays, and texts made under it from then on read back.
    std::string key = slurp(keyPath);
    key[5] = static_cast<char>(key[5] ^ 1);
    std::ofstream(keyPath, std::ios::binary | std::ios::trunc) << key;
    EXPECT_EQ(protection.makeUsableKey().state, platform::KeyState::Ready);
    EXPECT_EQ(slurp(keyPath), key);
}

TEST(DataProtection, KeyThatCannotBeMadeOrRemovedSaysWhy) {
    testsupport::TempDir dir;
    dir.write("folder-is-a-file", "");
    const platform::KeyStatus noFolder =
        DataProtection(dir.file("folder-is-a-file/key")).makeUsableKey();
    EXPECT_EQ(noFolder.state, platform::KeyState::Unavailable);
    EXPECT_EQ(noFolder.cause, "cannot be made (nor its folder): Not a directory");
    EXPECT_EQ(dir.read("folder-is-a-file"), "");

    dir.write("rigwatch/key/kept", "operator's file");
    const platform::KeyStatus fullFolder = DataProtection(dir.file("rigwatch/key")).makeUsableKey();
    EXPECT_EQ(fullFolder.state, platform::KeyState::Unusable);
    EXPECT_EQ(fullFolder.cause, "is a folder, and cannot be removed: Directory not empty");
    EXPECT_EQ(dir.read("rigwatch/key/kept"), "operator's file");

    const platform::KeyStatus noPath = DataProtection("").makeUsableKey();
    EXPECT_EQ(noPath.state, platform::KeyState::Unavailable);
    EXPECT_EQ(noPath.cause, "has no path: neither XDG_CONFIG_HOME nor HOME is set");
}

// A good key that cannot be read for a moment is no damaged key: it is named
// with the system's reason, neither used nor replaced, and it serves again
// once the moment has passed.
TEST(DataProtection, KeyThatCannotBeReadForAMomentStays) {
    struct Moment {
        const char* what;
        std::function<void(const std::string& keyPath, const std::function<void()>& during)> run;
        std::string cause;
    };
    const std::vector<Moment> moments = {
        {"no descriptor left",
         [](const std::string&, const std::function<void()>& during) {
             testsupport::NoMoreOpenFiles full;
             during();
         },
         "cannot be opened: Too many open files"},
        {"the key denied to its owner",
         [](const std::string& k, const std::function<void()>& during) {
             ASSERT_EQ(chmod(k.c_str(), 0200), 0);
             {
                 testsupport::AsOrdinaryUser user;
                 during();
             }
             ASSERT_EQ(chmod(k.c_str(), 0600), 0);
         },
         "cannot be opened: Permission denied"},
        {"its folder denied to its owner",
         [](const std::string& k, const std::function<void()>& during) {
             const std::string folder = k.substr(0, k.rfind('/'));
             ASSERT_EQ(chmod(folder.c_str(), 0), 0);
             {
                 testsupport::AsOrdinaryUser user;
                 during();
             }
             ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
         },
         "cannot be opened: Permission denied"},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        testsupport::TempDir dir;
        const std::string keyPath = dir.file("rigwatch/key");
        DataProtection protection(keyPath);
        const std::string text = protection.protect("secret").value();
        const std::string key = slurp(keyPath);

        platform::KeyStatus status;
        platform::KeyStatus made;
        std::optional<std::string> plain;
        std::optional<std::string> newText;
        m.run(keyPath, [&] {
            status = protection.keyStatus();
            made = protection.makeUsableKey();
            plain = protection.unprotect(text);
            newText = protection.protect("new");
        });
        EXPECT_EQ(status.state, platform::KeyState::Unavailable);
        EXPECT_EQ(status.cause, m.cause);
        EXPECT_EQ(made.state, platform::KeyState::Unavailable);
        EXPECT_EQ(made.cause, m.cause);
        EXPECT_FALSE(plain.has_value());
        EXPECT_FALSE(newText.has_value());

        EXPECT_EQ(slurp(keyPath), key);
        EXPECT_EQ(modeOf(keyPath), 0600u);
        EXPECT_EQ(protection.keyStatus().state, platform::KeyState::Ready);
        EXPECT_EQ(protection.unprotect(text), "secret");
    }
}

TEST(DataProtection, DefaultKeyPathFollowsTheXdgConfigFolder) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";

    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/cfg", "/home/u", "/cfg/rigwatch/key"},
        {"relative", "/home/u", "/home/u/.config/rigwatch/key"},
        {nullptr, "/home/u", "/home/u/.config/rigwatch/key"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(DataProtection::defaultKeyPath(), c.expected);
    }
    savedXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
