#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "source/include/ndiskless/ndiskless.pb.h"
#include "source/include/nservice/nservicemsg.pb.h"

namespace {

namespace nd = vzq_msg::ndiskless::com;
namespace ns = vzq_nservice::msg;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TEST(SchemaDecoding, KeepsAnEnumNumberOutsideTheSchema) {
    // vinfos { name: "PC-01", type: 7 }
    const std::string body = bytes({0x1A, 0x09, 0x12, 0x05, 'P', 'C', '-', '0', '1', 0x28, 0x07});
    nd::tuvo_getonlineclientinfo_ack ack;
    ASSERT_TRUE(ack.ParseFromString(body));
    ASSERT_EQ(ack.vinfos_size(), 1);
    EXPECT_EQ(ack.vinfos(0).name(), "PC-01");
    EXPECT_EQ(static_cast<int>(ack.vinfos(0).type()), 7);
}

TEST(SchemaDecoding, ReadsVidsSentUnpackedAndWritesThemPacked) {
    // vids 1, 300 and 2^40 as three separate varint fields.
    const std::string unpacked =
        bytes({0x18, 0x01, 0x18, 0xAC, 0x02, 0x18, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20});
    nd::tuvo_getonlineclientids_ack ids;
    ASSERT_TRUE(ids.ParseFromString(unpacked));
    EXPECT_EQ(std::vector<std::uint64_t>(ids.vids().begin(), ids.vids().end()),
              (std::vector<std::uint64_t>{1, 300, std::uint64_t{1} << 40}));

    nd::tuvo_getonlineclientinfo_req request;
    request.add_vids(1);
    request.add_vids(300);
    EXPECT_EQ(request.SerializeAsString(), bytes({0x1A, 0x03, 0x01, 0xAC, 0x02}));
}

TEST(SchemaDecoding, AnEmptyPasswordReplyIsARefusal) {
    ns::CMD_NSVR_MNG_PASSWORDCHECK_response reply;
    ASSERT_TRUE(reply.ParseFromArray("", 0));
    EXPECT_FALSE(reply.success());

    reply.set_success(true);
    EXPECT_EQ(reply.SerializeAsString(), bytes({0x08, 0x01}));
}

}  // namespace
