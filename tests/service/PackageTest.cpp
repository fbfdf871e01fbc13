#include "PacketBytes.h"
#include "service/Package.h"
#include "service/QueryRows.h"
#include "test_messages.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// "kind: text" of the exception `f` throws, "" when it throws none.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::overflow_error& e) {
        return std::string("overflow_error: ") + e.what();
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
    return "";
}

const std::string kPushSize = "overflow_error: push size overflow.";
const std::string kPushPointer = "overflow_error: push pointer, size overflow.";
const std::string kPushMessage = "overflow_error: push protobuf, size overflow.";
const std::string kPastLength = "out_of_range: packageex out of range";
const std::string kTooLong = "out_of_range: package out of range";
const std::string kOverRange = "runtime_error: package position over range";

// A request buffer as the operations use it: cleared, full size.
struct Request {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(PACKAGE_BUFFER_SIZE);
    PackageWriter writer{buffer.data(), buffer.size()};
    std::string bytes() const {
        return std::string(reinterpret_cast<const char*>(buffer.data()), writer.length());
    }
    std::uint32_t lengthWord() const { return loadU32(buffer.data() + 4); }
};

// A reply copied into a cleared buffer as the pool leaves it: of full size,
// or grown to a longer reply's length.
struct Reply {
    explicit Reply(const std::string& packet)
        : Reply(packet, std::max<std::size_t>(PACKAGE_BUFFER_SIZE, packet.size())) {}
    Reply(const std::string& packet, std::size_t size) : buffer(size) {
        std::copy_n(packet.begin(), std::min(packet.size(), size), buffer.begin());
    }
    std::vector<std::uint8_t> buffer;
    PackageReader reader() const { return PackageReader(buffer.data(), buffer.size()); }
};

TEST(PackageWriter, FirstMachinePageIsByteExact) {
    const std::u16string sql = u"select machine from tPcBaseInfo limit 50 offset 0;";
    ASSERT_EQ(sql.size(), 50u);
    Request r;
    r.writer.Begin(CMD_BASEINFO_SQL_QUERY, CMD_BASEINFO_SQL_QUERY_ARG);
    r.writer.PushString(sql.data(), sql.size());

    std::string expected(
        "\x71\x7A\x76\x2E"
        "\x92\x00\x00\x00"
        "\x02\x01\x00\x00"
        "\x0C\x00\x00\x00"
        "\x01\x01\x00\x00"
        "\x00\x00\x00\x00",
        24);
    expected.append(16, '\0');
    expected.append("\x32\x00\x00\x00", 4);
    for (char16_t u : sql) {
        expected.push_back(static_cast<char>(u));
        expected.push_back('\0');
    }
    expected.append(2, '\0');
    EXPECT_EQ(r.writer.length(), 146u);
    EXPECT_EQ(r.bytes(), expected);
}

TEST(PackageWriter, HeaderOfEachCommandAndLengthsOfStrings) {
    Request r;
    r.writer.Begin(CMD_NSVR_MNG_PASSWORDCHECK, CMD_NSVR_MNG_PASSWORDCHECK_ARG);
    EXPECT_EQ(r.writer.length(), 40u);
    EXPECT_EQ(r.bytes(), wire::packet("", 0, 40, 0x04000009).replace(12, 4, "\x0C\x00\x08\x00", 4));

    r.writer.PushString(u"", 0);
    EXPECT_EQ(r.writer.length(), 46u);
    EXPECT_EQ(r.lengthWord(), 46u);
    EXPECT_EQ(r.bytes().substr(40), std::string(6, '\0'));

    const std::u16string longest(338, u'x');
    r.writer.Begin(CMD_SQL_QUERY, CMD_SQL_QUERY_ARG);
    r.writer.PushString(longest.data(), longest.size());
    EXPECT_EQ(r.lengthWord(), 40u + 4 + 676 + 2);
}

// Strings pushed one after another into a full-size buffer.
struct PushCase {
    const char* name;
    std::vector<std::size_t> counts;
    std::string error;         // of the last push
    std::uint32_t lengthWord;  // after the last push
};

class PackageWriterBounds : public ::testing::TestWithParam<PushCase> {};

TEST_P(PackageWriterBounds, FailsWithItsTextAndKeepsTheLengthWritten) {
    const PushCase& c = GetParam();
    const std::u16string units(40000, u'a');
    Request r;
    r.writer.Begin(CMD_SQL_QUERY, CMD_SQL_QUERY_ARG);
    std::string error;
    for (std::size_t count : c.counts) {
        error = errorOf([&] { r.writer.PushString(units.data(), count); });
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(r.lengthWord(), c.lengthWord);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageWriterBounds,
    ::testing::Values(PushCase{"fitsExactly", {32745}, "", 65536},
                      PushCase{"noRoomForTheZeroUnit", {32746}, kPushSize, 65536},
                      PushCase{"unitsPastTheEnd", {32747}, kPushPointer, 44},
                      PushCase{"hugeCount", {std::size_t(1) << 62}, kPushPointer, 44},
                      PushCase{"noRoomForTheCount", {32744, 0}, kPushSize, 65534}),
    [](const auto& info) { return std::string(info.param.name); });

rigwatch::test::Probe probeOfSize(std::size_t encoded) {
    // Only the blob is set: tag, a three-byte length and the bytes.
    rigwatch::test::Probe p;
    p.set_blob(std::string(encoded - 4, 'm'));
    return p;
}

TEST(PackageWriter, MessageFillsTheBufferExactlyOrFails) {
    Request r;
    r.writer.Begin(CMD_NSVR_CONSL_CONFIRMCHANGE, CMD_NSVR_CONSL_CONFIRMCHANGE_ARG);
    const auto largest = probeOfSize(65492);
    ASSERT_EQ(largest.ByteSizeLong(), 65492u);
    EXPECT_EQ(errorOf([&] { r.writer.PushMessage(largest); }), "");
    EXPECT_EQ(r.lengthWord(), 65536u);
    EXPECT_EQ(loadU32(r.buffer.data() + 40), 65492u);

    r.writer.Begin(CMD_NSVR_CONSL_CONFIRMCHANGE, CMD_NSVR_CONSL_CONFIRMCHANGE_ARG);
    EXPECT_EQ(errorOf([&] { r.writer.PushMessage(probeOfSize(65493)); }), kPushMessage);
}

TEST(PackageWriter, MessageRoundTripsThroughTheReader) {
    rigwatch::test::Probe sent;
    sent.set_id(-7);
    sent.set_name("n\xC3\xA4me");
    sent.add_tags("PC-01");
    sent.add_tags("PC-02");
    Request r;
    r.writer.Begin(CMD_GETONLINECLIENTIDS, CMD_GETONLINECLIENTIDS_ARG);
    r.writer.PushMessage(sent);
    EXPECT_EQ(r.writer.length(), 44 + sent.ByteSizeLong());

    const Reply reply(r.bytes());
    rigwatch::test::Probe received;
    auto reader = reply.reader();
    reader.PopMessage(received);
    EXPECT_EQ(received.SerializeAsString(), sent.SerializeAsString());
}

// The head of a result set: what readPageHead gives for one column expected.
struct HeadCase {
    const char* name;
    std::string packet;
    std::string error;
    int rows;  // when no error
};

class PackageReaderHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(PackageReaderHead, ChecksStatusCountsAndLength) {
    const HeadCase& c = GetParam();
    const Reply reply(c.packet);
    auto reader = reply.reader();
    int rows = -2;
    EXPECT_EQ(errorOf([&] { rows = queryrows::readPageHead(reader, 1); }), c.error);
    if (c.error.empty()) {
        EXPECT_EQ(rows, c.rows);
    }
}

const std::string kHead = wire::ResultSet(0, 1).body();

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageReaderHead,
    ::testing::Values(HeadCase{"emptyPage", wire::packet(kHead), "", 0},
                      HeadCase{"rowsBeyondThisPageAreFine", wire::ResultSet(70, 1).packet(), "",
                               70},
                      HeadCase{"negativeRows", wire::ResultSet(-1, 1).packet(), "", -1},
                      HeadCase{"otherColumnCount", wire::ResultSet(0, 2).packet(), "", -1},
                      HeadCase{"statusFailsAWellFormedPage", wire::packet(kHead, 3), "", -1},
                      HeadCase{"length0", wire::packet(kHead, 0, 0), kPastLength, 0},
                      HeadCase{"length39", wire::packet(kHead, 0, 39), kPastLength, 0},
                      HeadCase{"length40", wire::packet(kHead, 0, 40), kPastLength, 0},
                      HeadCase{"length43", wire::packet(kHead, 0, 43), kPastLength, 0},
                      HeadCase{"length44", wire::packet(kHead, 0, 44), kPastLength, 0},
                      HeadCase{"length47", wire::packet(kHead, 0, 47), kPastLength, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The cells of a page read as a program: 's' a text, 'i' a signed and 'u'
// an unsigned integer; the values read, joined by "|".
struct CellCase {
    const char* name;
    std::string body;  // after the head
    const char* program;
    std::wstring values;
    std::string error;
};

std::string body(const wire::ResultSet& cells) {
    return cells.body().substr(8);
}

class PackageReaderCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(PackageReaderCells, ReadsWithinTheLength) {
    const CellCase& c = GetParam();
    const Reply reply(wire::packet(wire::ResultSet(1, 1).body() + c.body));
    auto reader = reply.reader();
    std::wstring values;
    const std::string error = errorOf([&] {
        queryrows::readPageHead(reader, 1);
        for (const char* op = c.program; *op; ++op) {
            if (op != c.program) {
                values += L'|';
            }
            if (*op == 's') {
                values += reader.PopString();
            } else if (*op == 'i') {
                values += std::to_wstring(reader.PopInt());
            } else {
                values += std::to_wstring(reader.PopUInt());
            }
        }
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageReaderCells,
    ::testing::Values(
        CellCase{"text79", body(wire::ResultSet(0, 0).text(std::u16string(79, u'w'))), "s",
                 std::wstring(79, L'w'), ""},
        CellCase{"text80", body(wire::ResultSet(0, 0).text(std::u16string(80, u'w'))), "s",
                 std::wstring(80, L'w'), ""},
        CellCase{"text40000",
                 body(wire::ResultSet(0, 0).text(std::u16string(40000, u'\u00E9')).integer(7)),
                 "si", std::wstring(40000, L'\u00E9') + L"|7", ""},
        CellCase{"countAllOnes", body(wire::ResultSet(0, 0).cell(0xFFFFFFFF, u"w")), "s", L"",
                 kPastLength},
        CellCase{"emptyText", body(wire::ResultSet(0, 0).text(u"").integer(9)), "su", L"|9", ""},
        CellCase{"zeroInsideEndsTheText",
                 body(wire::ResultSet(0, 0).cell(5, std::u16string(u"ab\0cd\0", 6)).integer(42)),
                 "si", L"ab|42", ""},
        CellCase{"atMostCountUnits", body(wire::ResultSet(0, 0).cell(3, u"abcX").integer(1)), "su",
                 L"abc|1", ""},
        CellCase{"surrogatePair", body(wire::ResultSet(0, 0).text(u"\xD83D\xDE00!")), "s",
                 L"\U0001F600!", ""},
        CellCase{"loneSurrogate", body(wire::ResultSet(0, 0).text(u"\xDC00x")), "s", L"\xFFFDx",
                 ""},
        CellCase{"signedAndUnsigned",
                 body(wire::ResultSet(0, 0).integer(0xFFFFFFFF).integer(0xFFFFFFFF)), "iu",
                 L"-1|4294967295", ""},
        CellCase{"countPastTheLength", "", "s", L"", kPastLength},
        CellCase{"countCutByTheLength", "\x03\x00", "s", L"", kPastLength},
        CellCase{"unitsPastTheLength", body(wire::ResultSet(0, 0).cell(5, u"abc")), "s", L"",
                 kPastLength},
        CellCase{"zeroUnitPastTheLength", body(wire::ResultSet(0, 0).cell(3, u"abc")), "s", L"",
                 kPastLength},
        CellCase{"integerPastTheLength", "\x01\x02\x03", "i", L"", kPastLength}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackageReader, LengthBeyondTheBufferIsBoundedByTheBuffer) {
    // The header claims more than the 60 bytes the reader was given.
    const std::string packet =
        wire::packet(wire::ResultSet(1, 3).integer(1).integer(2).integer(3).body(), 0, 1000);
    const Reply reply(packet + "tail", 60);
    auto reader = reply.reader();
    ASSERT_EQ(queryrows::readPageHead(reader, 3), 1);
    EXPECT_EQ(reader.PopInt(), 1);
    EXPECT_EQ(reader.PopInt(), 2);
    EXPECT_EQ(reader.PopInt(), 3);
    EXPECT_EQ(errorOf([&] { reader.PopInt(); }), kPastLength);
    EXPECT_EQ(errorOf([] { PackageReader(nullptr, 39); }), kPastLength);
}

struct MessageCase {
    const char* name;
    std::string packet;
    std::string error;
};

class PackageReaderMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PackageReaderMessage, ChecksTheLengthAndTheSizeWord) {
    const MessageCase& c = GetParam();
    const Reply reply(c.packet);
    auto reader = reply.reader();
    rigwatch::test::Probe probe;
    EXPECT_EQ(errorOf([&] { reader.PopMessage(probe); }), c.error);
}

std::string sized(std::uint32_t size, const std::string& bytes) {
    std::string out;
    wire::putU32(out, size);
    return out + bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageReaderMessage,
    ::testing::Values(MessageCase{"length43", wire::packet(sized(0, ""), 0, 43), kPastLength},
                      MessageCase{"length40", wire::packet("", 0, 40), kPastLength},
                      MessageCase{"length39", wire::packet(sized(0, ""), 0, 39), kOverRange},
                      MessageCase{"length0", wire::packet(sized(0, ""), 0, 0), kOverRange},
                      MessageCase{"sizePastTheLength", wire::packet(sized(5, "abcd")), kTooLong},
                      MessageCase{"sizeAllOnes", wire::packet(sized(0xFFFFFFFF, "abcd")), kTooLong},
                      MessageCase{"emptyMessage", wire::packet(sized(0, "")), ""},
                      MessageCase{"undecodableBodyIsNotReported",
                                  wire::packet(sized(3, "\xFF\xFF\xFF")), ""},
                      MessageCase{"statusIsNotTheReadersBusiness",
                                  wire::packet(sized(2, std::string("\x08\x05", 2)), 7), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackageReader, UndecodableMessageKeepsWhatWasDecoded) {
    // id = 5, then a field whose length runs past the message.
    const std::string bytes("\x08\x05\x12\x09zz", 6);
    const Reply reply(wire::packet(sized(static_cast<std::uint32_t>(bytes.size()), bytes)));
    auto reader = reply.reader();
    rigwatch::test::Probe probe;
    probe.set_name("old");
    reader.PopMessage(probe);
    EXPECT_EQ(probe.id(), 5);
}

}  // namespace
