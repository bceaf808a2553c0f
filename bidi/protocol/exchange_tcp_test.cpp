// Exchanges with the fake printer over loopback TCP.
#include <gtest/gtest.h>

#include "error/error.h"
#include "protocol/exchange.h"
#include "testing/fake_printer.h"
#include "transport/network.h"

namespace HvBidi {
namespace {

using communications::win::NetworkConnector;
using communications::win::NetworkServices;

using Bytes = std::vector<std::uint8_t>;

// The request id; the fake printer reports it back as command_id of the request it received.
constexpr std::uint32_t kId = 4242;

Packet TwoRecords() {
    // Tags 22 and 29 with eight data bytes each, both added with Add's default, so the exchange
    // waits for two matching reply records.
    return Packet::Request(kId).Add(22, Bytes(8, 0)).Add(29, Bytes(8, 1));
}

class TcpExchangeTest : public testing::Test {
  protected:
    // Each call makes a fresh connector to the fake printer's host, with an empty spooler name and
    // default services apart from the ping.
    std::unique_ptr<NetworkConnector> Connector() {
        NetworkServices services;
        // Reachability is not what these tests are about; the echo test has tests of its own.
        services.ping = [](in_addr, hv::net::Milliseconds) {
            return hv::net::PingResult{true, hv::net::PingMethod::kTcpConnect};
        };
        return std::make_unique<NetworkConnector>(printer_.host(), u"", services);
    }

    hvtest::FakePrinter printer_;
};

// Flattens the tags of all kept records across packets, in received order.
std::vector<std::uint16_t> TagsOf(const std::vector<ReplyPacket>& replies) {
    std::vector<std::uint16_t> tags;
    for (const auto& p : replies) {
        for (const auto& c : p.commands) {
            tags.push_back(c.tag);
        }
    }
    return tags;
}

// The reply comes five bytes at a time with 1 ms pauses after garbage bytes, yet must still come
// back as one packet holding both records; the second half checks what the printer received.
TEST_F(TcpExchangeTest, ReplySplitOverManySegments) {
    hvtest::Fault split;
    split.segment_size = 5;
    split.segment_pause = hv::net::Milliseconds(1);
    split.before_packet = hvtest::Fault::Garbage();
    printer_.FaultNext(split);
    auto connector = Connector();
    const auto replies = Exchange(*connector, TwoRecords());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].header.id, kId);
    EXPECT_EQ(TagsOf(replies), (std::vector<std::uint16_t>{22, 29}));
    // Four zero bytes: the fake printer's own answer for tag 29, not an echo of the request's
    // eight bytes.
    EXPECT_EQ(replies[0].commands[1].data, (Bytes{0, 0, 0, 0}));

    const auto requests = printer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_id, kId);
    EXPECT_EQ(requests[0].leading_zeros, 2432u);
    // No device id and no spooler name: the padding of model code 0.
    EXPECT_EQ(requests[0].frame_length, 10240u);
    EXPECT_TRUE(printer_.errors().empty());
}

// Cut in the middle of the first record's data, the read fails as a cut reply, 1006 with no
// detail, not as a time-out.
TEST_F(TcpExchangeTest, PrinterClosingInsideARecord) {
    hvtest::Fault cut;
    cut.close_after = 8 + 32 + 8 + 2;  // frame head, header, first record head, two data bytes
    printer_.FaultNext(cut);
    auto connector = Connector();
    try {
        Exchange(*connector, TwoRecords());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::kInvalidReply);
        EXPECT_EQ(e.detail(), nullptr);
    }
}

// One fault setting and one large answer for tag 29 run through all three entry points; each must
// deliver tags 22 and 29 in order.
TEST_F(TcpExchangeTest, StreamedReplyOfTwoFrames) {
    hvtest::Fault two;
    two.two_frames = true;
    hvtest::Reply big;
    big.records.push_back(hvtest::RecordBuilder(29).Result(0).Zeros(2044));
    printer_.On(29, big);
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Set again for every variant so that each exchange meets the two-frame fault.
        printer_.FaultNext(two);
        auto connector = Connector();
        std::vector<std::uint16_t> tags;
        std::vector<std::uint64_t> chunks;
        if (variant == 0) {
            const auto replies = Exchange(*connector, TwoRecords());
            // The whole exchange keeps two packets here, one for each record.
            EXPECT_EQ(replies.size(), 2u);
            tags = TagsOf(replies);
        } else if (variant == 1) {
            ExchangeEachPacket(*connector, TwoRecords(),
                               [&](const Command& c) { tags.push_back(c.tag); });
        } else {
            ExchangeEachChunk(*connector, TwoRecords(),
                              [&](unsigned tag, const unsigned char* data, std::uint64_t n) {
                                  // A null data pointer marks the end of a record and carries its
                                  // tag; every other call is a chunk whose size is kept.
                                  if (data == nullptr) {
                                      tags.push_back(static_cast<std::uint16_t>(tag));
                                  } else {
                                      chunks.push_back(n);
                                  }
                              });
            EXPECT_EQ(chunks, (std::vector<std::uint64_t>{4, 1024, 1024, 0}));
        }
        EXPECT_EQ(tags, (std::vector<std::uint16_t>{22, 29}));
    }
}

// A printer that never answers must end the exchange with 1005 and no detail, whether the 200 ms
// wait in ProgressStream or the transport's own time-out fires first.
TEST_F(TcpExchangeTest, SilentPrinterTimesOut) {
    hvtest::Fault silent;
    silent.silent = true;
    printer_.FaultNext(silent);
    NetworkServices services;
    services.ping = [](in_addr, hv::net::Milliseconds) {
        return hv::net::PingResult{true, hv::net::PingMethod::kTcpConnect};
    };
    services.receive_wait = std::chrono::milliseconds(200);
    NetworkConnector connector(printer_.host(), u"", services);
    try {
        Exchange(connector, TwoRecords());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::kTimeout);
        EXPECT_EQ(e.detail(), nullptr);
    }
}

}  // namespace
}  // namespace HvBidi
