// Uses no generated class on purpose: the schemas must be registered by the
// generated code alone, linked in and run before main.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

const FileDescriptor* findFile(const char* name) {
    return DescriptorPool::generated_pool()->FindFileByName(name);
}

// Looked up during static initialisation, before main runs.
const FileDescriptor* const ndisklessBeforeMain = findFile("ndiskless.proto");
const FileDescriptor* const nserviceBeforeMain = findFile("nservicemsg.proto");

TEST(SchemaRegistration, BothFilesAreRegisteredBeforeMain) {
    ASSERT_NE(ndisklessBeforeMain, nullptr);
    ASSERT_NE(nserviceBeforeMain, nullptr);
    struct Case {
        const FileDescriptor* file;
        const char* package;
    };
    for (const Case& c : {Case{ndisklessBeforeMain, "vzq_msg.ndiskless.com"},
                          Case{nserviceBeforeMain, "vzq_nservice.msg"}}) {
        SCOPED_TRACE(c.file->name());
        EXPECT_EQ(c.file->package(), c.package);
        EXPECT_EQ(c.file->syntax(), FileDescriptor::SYNTAX_PROTO3);
        EXPECT_EQ(c.file->dependency_count(), 0);
    }
}

TEST(SchemaRegistration, MessagesHaveTheFieldsOfTheWire) {
    using T = FieldDescriptor::Type;
    constexpr auto kOne = FieldDescriptor::LABEL_OPTIONAL;
    constexpr auto kMany = FieldDescriptor::LABEL_REPEATED;
    struct Field {
        const char* name;
        int number;
        T type;
        FieldDescriptor::Label label;
    };
    struct Message {
        const char* fullName;
        std::vector<Field> fields;
    };
    const Field protocolVer{"protocol_ver", 1, T::TYPE_STRING, kOne};
    const Field netbarSign{"netbar_sign", 2, T::TYPE_STRING, kOne};
    const Field vids{"vids", 3, T::TYPE_UINT64, kMany};
    const Message messages[] = {
        {"vzq_nservice.msg.CMD_NSVR_MNG_PASSWORDCHECK_request",
         {{"passwordtype", 1, T::TYPE_STRING, kOne}, {"password", 2, T::TYPE_STRING, kOne}}},
        {"vzq_nservice.msg.CMD_NSVR_MNG_PASSWORDCHECK_response",
         {{"success", 1, T::TYPE_BOOL, kOne}}},
        {"vzq_nservice.msg.CMD_NSVR_CONSL_CONFIRMCHANGE_request",
         {{"clientname", 1, T::TYPE_STRING, kMany}}},
        {"vzq_msg.ndiskless.com.tuvo_getonlineclientids_req", {protocolVer, netbarSign}},
        {"vzq_msg.ndiskless.com.tuvo_getonlineclientids_ack", {protocolVer, netbarSign, vids}},
        {"vzq_msg.ndiskless.com.tuvo_getonlineclientinfo_req", {protocolVer, netbarSign, vids}},
        {"vzq_msg.ndiskless.com.tuvo_getonlineclientinfo_ack",
         {protocolVer, netbarSign, {"vinfos", 3, T::TYPE_MESSAGE, kMany}}},
        {"vzq_msg.ndiskless.com.tuvo_getonlineclientinfo_ack.clientinfo",
         {{"id", 1, T::TYPE_UINT64, kOne},
          {"name", 2, T::TYPE_STRING, kOne},
          {"ip", 3, T::TYPE_UINT32, kOne},
          {"admin", 4, T::TYPE_BOOL, kOne},
          {"type", 5, T::TYPE_ENUM, kOne},
          {"mac", 6, T::TYPE_STRING, kOne}}},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.fullName);
        const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(m.fullName);
        ASSERT_NE(d, nullptr);
        // The factory hands out the generated class, not a dynamic stand-in.
        const google::protobuf::Message* prototype =
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->GetDescriptor(), d);
        ASSERT_EQ(d->field_count(), static_cast<int>(m.fields.size()));
        for (const Field& f : m.fields) {
            SCOPED_TRACE(f.name);
            const FieldDescriptor* fd = d->FindFieldByName(f.name);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->number(), f.number);
            EXPECT_EQ(fd->type(), f.type);
            EXPECT_EQ(fd->label(), f.label);
        }
    }

    const DescriptorPool* pool = DescriptorPool::generated_pool();
    const Descriptor* info =
        pool->FindMessageTypeByName("vzq_msg.ndiskless.com.tuvo_getonlineclientinfo_ack");
    ASSERT_NE(info, nullptr);
    const Descriptor* clientinfo = info->FindNestedTypeByName("clientinfo");
    const auto* bootType = info->FindEnumTypeByName("BootType");
    ASSERT_NE(clientinfo, nullptr);
    ASSERT_NE(bootType, nullptr);
    EXPECT_EQ(info->FindFieldByName("vinfos")->message_type(), clientinfo);
    EXPECT_EQ(clientinfo->FindFieldByName("type")->enum_type(), bootType);
    ASSERT_EQ(bootType->value_count(), 3);
    EXPECT_EQ(bootType->FindValueByName("DISKLESS")->number(), 0);
    EXPECT_EQ(bootType->FindValueByName("DISK")->number(), 1);
    EXPECT_EQ(bootType->FindValueByName("SSD")->number(), 2);
    // Written packed, as proto3 has it.
    for (const char* name : {"vzq_msg.ndiskless.com.tuvo_getonlineclientids_ack",
                             "vzq_msg.ndiskless.com.tuvo_getonlineclientinfo_req"}) {
        EXPECT_TRUE(pool->FindMessageTypeByName(name)->FindFieldByName("vids")->is_packed())
            << name;
    }
}

}  // namespace
