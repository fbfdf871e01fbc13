#include "TempDir.h"
#include "platform/DataProtection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QByteArray>

#include <atomic>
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
