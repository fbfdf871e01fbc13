#include "PacketBytes.h"
#include "TestServer.h"
#include "service/NServiceInterface.h"
#include "simulator/ServiceSimulator.h"
#include "source/include/nservice/nservicemsg.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ns = vzq_nservice::msg;

constexpr std::uint32_t kPasswordCheck = 0x04000009;
constexpr std::uint32_t kPasswordCheckArg = 0x0008000C;
constexpr std::uint32_t kConfirm = 0x03000014;
constexpr std::uint32_t kConfirmArg = 1;

// A message reply body: the size word, then the bytes.
std::string messageBody(const std::string& message) {
    std::string body;
    wire::putU32(body, static_cast<std::uint32_t>(message.size()));
    return body + message;
}

// The names of a confirm request as the service decodes them.
std::vector<std::string> confirmedNames(const std::string& request) {
    ns::CMD_NSVR_CONSL_CONFIRMCHANGE_request message;
    EXPECT_EQ(wire::getU32(request, 4), request.size());
    EXPECT_TRUE(message.ParseFromString(request.substr(44, wire::getU32(request, 40))));
    return {message.clientname().begin(), message.clientname().end()};
}

TestServer answering(const std::string& reply, bool close = false) {
    return TestServer([reply, close](const std::string&, int) {
        TestServer::Reply r{reply};
        r.close = close;
        return r;
    });
}

TEST(PasswordCheck, SendsTheFixedTypeAndThePasswordBytes) {
    TestServer server = answering(wire::packet(messageBody("\x08\x01")));
    NServiceInterface client(TestServer::loopback(), server.port());
    ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
    ASSERT_TRUE(client.CheckPassword("p\xC3\xA4ss", reply));
    EXPECT_TRUE(reply.success());
    ASSERT_EQ(server.requests().size(), 1u);
    // passwordtype (field 1) and password (field 2), both length-delimited.
    EXPECT_EQ(server.requests()[0],
              wire::messageRequest(kPasswordCheck, kPasswordCheckArg,
                                   std::string("\x0A\x10iqudgbplecielimx\x12\x05p\xC3\xA4ss", 25)));
}

struct PasswordReplyCase {
    const char* what;
    std::string reply;
    bool close;
    bool result;
    bool before;   // success in the reply before the call
    bool success;  // and after it
};

TEST(PasswordCheck, UsesOnlyWellFramedRepliesWithStatusZero) {
    const std::string header44 = wire::packet(messageBody(""));
    const std::vector<PasswordReplyCase> cases = {
        {"44 bytes with size 0: an empty body decodes to a refusal", header44, false, true, true,
         false},
        {"success", wire::packet(messageBody("\x08\x01")), false, true, false, true},
        {"refusal", wire::packet(messageBody(std::string("\x08\x00", 2))), false, true, true,
         false},
        {"a body the decoder rejects keeps what came before the error",
         wire::packet(messageBody("\x08\x01\xFF")), false, true, false, true},
        {"status 1", wire::packet(messageBody(""), 1), false, false, true, true},
        {"size word 10 in a packet of 50",
         wire::packet(std::string("\x0A\0\0\0", 4) + std::string(6, '\0')), false, false, true,
         true},
        {"length 43", wire::packet(std::string(3, '\0')), false, false, true, true},
        {"length 39", wire::packet("", 0, 39), false, false, true, true},
        {"connection closed without a reply", "", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server = answering(c.reply, c.close);
        NServiceInterface client(TestServer::loopback(), server.port());
        ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
        reply.set_success(c.before);
        EXPECT_EQ(client.CheckPassword("secret", reply), c.result);
        EXPECT_EQ(reply.success(), c.success);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(PasswordCheck, SendsNothingWhenTheRequestExceedsThePacket) {
    TestServer server = answering(wire::packet(messageBody("\x08\x01")));
    NServiceInterface client(TestServer::loopback(), server.port());
    ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;

    // The type costs 18 bytes and the password 4 more than its length: a
    // password of 65,470 bytes fills the 65,536-byte packet exactly.
    ASSERT_TRUE(client.CheckPassword(std::string(65470, 'p'), reply));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].size(), 65536u);

    for (const std::size_t size : {std::size_t{65471}, std::size_t{65500}}) {
        SCOPED_TRACE(size);
        reply.set_success(false);
        EXPECT_FALSE(client.CheckPassword(std::string(size, 'p'), reply));
        EXPECT_FALSE(reply.success());
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(ConfirmChange, AnEmptyListIsAPacketOf44Bytes) {
    TestServer server = answering(wire::packet(""));
    NServiceInterface client(TestServer::loopback(), server.port());
    EXPECT_TRUE(client.ConfirmChange({}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], wire::messageRequest(kConfirm, kConfirmArg, ""));
    EXPECT_EQ(server.requests()[0].size(), 44u);
}

TEST(ConfirmChange, OnlyTheStatusDecides) {
    const struct {
        const char* what;
        std::string reply;
        bool close;
        bool result;
    } cases[] = {
        {"status 0, header only", wire::packet(""), false, true},
        {"status 0, body not examined", wire::packet(std::string(3, '\x7F')), false, true},
        {"status 1", wire::packet("", 1), false, false},
        {"connection closed without a reply", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server = answering(c.reply, c.close);
        NServiceInterface client(TestServer::loopback(), server.port());
        EXPECT_EQ(client.ConfirmChange({L"PC-01"}), c.result);
    }
}

std::vector<std::wstring> numberedNames(int count, int width) {
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) {
        std::wstring n = std::to_wstring(i);
        names.push_back(std::wstring(static_cast<std::size_t>(width) - n.size(), L'N') + n);
    }
    return names;
}

TEST(ConfirmChange, SendsWhatFitsOnePacketAndNothingElse) {
    TestServer server = answering(wire::packet(""));
    NServiceInterface client(TestServer::loopback(), server.port());

    // Each name of 24 bytes costs 26: 65,000 bytes of message.
    const auto fits = numberedNames(2500, 24);
    EXPECT_TRUE(client.ConfirmChange(fits));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].size(), 44u + 65000u);
    const auto sent = confirmedNames(server.requests()[0]);
    ASSERT_EQ(sent.size(), 2500u);
    EXPECT_EQ(sent.front(), std::string(23, 'N') + "0");
    EXPECT_EQ(sent.back(), std::string(20, 'N') + "2499");

    EXPECT_FALSE(client.ConfirmChange(numberedNames(2500, 25)));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.accepted(), 1);
}

// A batch of the length ConfirmBatchLength gives is sent; one name more,
// where there is one and `most` allows it, does not fit the request.
TEST(ConfirmChange, BatchLengthIsWhatOneRequestHolds) {
    const struct {
        const char* what;
        std::vector<std::wstring> names;
        std::size_t first;
        std::size_t most;
        std::size_t length;
    } cases[] = {
        {"2500 of 24 bytes", numberedNames(2500, 24), 0, 2500, 2500},
        {"2600 of 24 bytes, at most 2500", numberedNames(2600, 24), 0, 2500, 2500},
        {"2600 of 25 bytes", numberedNames(2600, 25), 0, 2500, 2425},
        {"the rest of them", numberedNames(2600, 25), 2425, 2500, 175},
        // 200 bytes each, with their tag and two-byte length 203.
        {"100 characters of 2 bytes", std::vector<std::wstring>(400, std::wstring(100, L'\u00E9')),
         0, 2500, 322},
        {"too long, so sent empty", std::vector<std::wstring>(3000, std::wstring(300, L'x')), 0,
         2500, 2500},
        {"none left", numberedNames(3, 5), 3, 2500, 0},
    };
    TestServer server = answering(wire::packet(""));
    NServiceInterface client(TestServer::loopback(), server.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = NServiceInterface::ConfirmBatchLength(c.names, c.first, c.most);
        EXPECT_EQ(n, c.length);
        const auto from = c.names.begin() + static_cast<std::ptrdiff_t>(c.first);
        const auto end = from + static_cast<std::ptrdiff_t>(n);
        const std::size_t sent = server.requests().size();
        EXPECT_TRUE(client.ConfirmChange({from, end}));
        EXPECT_EQ(server.requests().size(), sent + 1);
        if (end != c.names.end() && n < c.most) {
            EXPECT_FALSE(client.ConfirmChange({from, end + 1}));
            EXPECT_EQ(server.requests().size(), sent + 1);
        }
    }
}

TEST(ConfirmChange, ANameOf260Utf8BytesGoesEmptyInItsPlace) {
    const std::wstring e(1, L'\u00E9');          // 2 bytes in UTF-8
    const std::wstring smile(1, L'\U0001F600');  // 4 bytes in UTF-8
    auto times = [](const std::wstring& s, int n) {
        std::wstring out;
        for (int i = 0; i < n; ++i) {
            out += s;
        }
        return out;
    };
    const std::vector<std::wstring> names = {
        L"PC-01",
        std::wstring(259, L'a'),
        std::wstring(260, L'a'),
        L"a" + times(e, 129),             // 259 bytes
        times(e, 130),                    // 260 bytes in 130 characters
        std::wstring(255, L'b') + smile,  // 259 bytes
        std::wstring(256, L'b') + smile,  // 260 bytes
        std::wstring(1000, L'c'),
        L"Caf\u00E9-02",
    };
    std::string eUtf8 = "\xC3\xA9";
    std::string e129;
    for (int i = 0; i < 129; ++i) {
        e129 += eUtf8;
    }
    const std::vector<std::string> expected = {
        "PC-01",
        std::string(259, 'a'),
        "",
        "a" + e129,
        "",
        std::string(255, 'b') + "\xF0\x9F\x98\x80",
        "",
        "",
        "Caf\xC3\xA9-02",
    };

    TestServer server = answering(wire::packet(""));
    NServiceInterface client(TestServer::loopback(), server.port());
    ASSERT_TRUE(client.ConfirmChange(names));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(confirmedNames(server.requests()[0]), expected);
}

TEST(ServiceUnreachable, BothOperationsFail) {
    NServiceInterface client(TestServer::loopback(), unusedPort());
    ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
    reply.set_success(true);
    EXPECT_FALSE(client.CheckPassword("secret", reply));
    EXPECT_TRUE(reply.success());
    EXPECT_FALSE(client.ConfirmChange({L"PC-01"}));
}

class WithSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options o;
        o.password = "p\xC3\xA4ss";
        service = std::make_unique<sim::ServiceSimulator>(o);
        ASSERT_TRUE(service->start());
        client = std::make_unique<NServiceInterface>(TestServer::loopback(), service->agentPort());
    }

    std::unique_ptr<sim::ServiceSimulator> service;
    std::unique_ptr<NServiceInterface> client;
};

TEST_F(WithSimulator, TheServiceJudgesThePassword) {
    ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
    ASSERT_TRUE(client->CheckPassword("p\xC3\xA4ss", reply));
    EXPECT_TRUE(reply.success());
    ASSERT_TRUE(client->CheckPassword("pass", reply));
    EXPECT_FALSE(reply.success());
}

TEST_F(WithSimulator, TheServiceAcceptsTheNamedMachines) {
    ASSERT_TRUE(service->exec(
        "insert into tClient (name, cpu, modifytime) values ('Caf\xC3\xA9-01', 'old', 1);"
        "insert into tClientChange (name, cpu, modifytime) values ('Caf\xC3\xA9-01', 'new', 2);"));
    EXPECT_TRUE(client->ConfirmChange({L"Caf\u00E9-01", L"PC-09"}));
    EXPECT_EQ(service->confirmedNames(),
              (std::vector<std::vector<std::string>>{{"Caf\xC3\xA9-01", "PC-09"}}));
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(service->query("select cpu from tClient where name = 'Caf\xC3\xA9-01';", rows));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"new"}}));
}

}  // namespace
