#include "tcp_progress.h"

#include <netinet/tcp.h>

#include <chrono>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using hv::net::TcpProgress;
using hv::spooler::detail::KeepaliveTimesFor;
using hv::spooler::detail::TcpProgressRule;
using Verdict = TcpProgressRule::Verdict;

constexpr std::uint64_t kJob = 1000;
constexpr std::uint32_t kWindow = 64 << 10;
const TcpProgressRule::Clock::time_point kStart{};

// What the kernel says of a connection whose printer keeps its window at kWindow.
TcpProgress Reading(std::uint64_t acknowledged, std::uint8_t state = TCP_ESTABLISHED,
                    std::uint32_t window = kWindow) {
    TcpProgress p;
    p.acknowledged = acknowledged;
    p.window = window;
    p.window_known = true;
    p.window_scale = 7;
    p.state = state;
    return p;
}

// A job of kJob bytes, all in the socket, the handshake acknowledged.
TcpProgressRule Sending() {
    TcpProgressRule rule(1s, kStart);
    rule.Saw(Reading(1), kStart);
    rule.Sent(kJob);
    rule.AllSent();
    return rule;
}

// The acknowledged count holds our SYN and, once acknowledged, our FIN: the last data byte is
// acknowledged only at sent + 1, our end only at sent + 2, and a close before that proves nothing.
TEST(TcpProgressRule, CountsOurSynAndFinInTheAcknowledgedCount) {
    struct Case {
        std::uint64_t acknowledged;  // when the printer ends its stream, our end sent
        bool delivered;
    };
    const Case cases[] = {{kJob, false}, {kJob + 1, false}, {kJob + 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acknowledged);
        TcpProgressRule rule = Sending();
        rule.Saw(Reading(kJob), kStart + 10ms);
        EXPECT_FALSE(rule.DataAcknowledged());
        EXPECT_FALSE(rule.ReadyForEnd());
        EXPECT_EQ(rule.DataTaken(), kJob - 1);
        rule.Saw(Reading(kJob + 1), kStart + 20ms);
        EXPECT_TRUE(rule.DataAcknowledged());
        EXPECT_TRUE(rule.ReadyForEnd());
        EXPECT_EQ(rule.DataTaken(), kJob);
        rule.EndSent();
        rule.Saw(Reading(kJob + 1, TCP_FIN_WAIT1), kStart + 30ms);
        EXPECT_FALSE(rule.FinAcknowledged());

        rule.Saw(Reading(c.acknowledged, TCP_FIN_WAIT2), kStart + 40ms);
        rule.PrinterEnded();
        rule.Saw(Reading(c.acknowledged, c.delivered ? TCP_TIME_WAIT : TCP_CLOSE), kStart + 50ms);
        EXPECT_EQ(rule.Judge(kStart + 50ms),
                  c.delivered ? Verdict::kDelivered : Verdict::kClosedEarly);
        EXPECT_EQ(rule.DataTaken(), c.acknowledged > kJob ? kJob : kJob - 1);
    }
}

// Our end goes only when the window is back to the largest the printer offered, within one step
// of its scale; until then the printer is waited for, however long, while it answers the probes.
TEST(TcpProgressRule, WaitsForTheTailToBeReadWhileThePrinterAnswers) {
    TcpProgressRule rule = Sending();
    const std::uint32_t step = 1 << 7;
    rule.Saw(Reading(kJob + 1, TCP_ESTABLISHED, kWindow - 300), kStart + 10ms);
    EXPECT_TRUE(rule.HoldingTail());
    EXPECT_FALSE(rule.ReadyForEnd());
    EXPECT_EQ(rule.Unread(), 300u);
    // Probes answered, for ten stall times: no stall.
    for (int s = 1; s <= 10; ++s) {
        TcpProgress p = Reading(kJob + 1, TCP_ESTABLISHED, kWindow - 300);
        p.probes = s % 2;
        rule.Saw(p, kStart + s * 1s);
        EXPECT_EQ(rule.Judge(kStart + s * 1s), Verdict::kGoOn) << s;
    }
    rule.Saw(Reading(kJob + 1, TCP_ESTABLISHED, kWindow - step), kStart + 11s);
    EXPECT_TRUE(rule.ReadyForEnd());

    // Once its probes go unanswered, two of them and a stall time: gone.
    TcpProgressRule gone = Sending();
    TcpProgress p = Reading(kJob + 1, TCP_ESTABLISHED, kWindow - 300);
    gone.Saw(p, kStart + 10ms);
    p.probes = 1;
    gone.Saw(p, kStart + 1s);
    p.probes = 2;
    gone.Saw(p, kStart + 1500ms);
    EXPECT_EQ(gone.Judge(kStart + 1500ms), Verdict::kGoOn);
    gone.Saw(p, kStart + 2s);
    EXPECT_EQ(gone.Judge(kStart + 2s), Verdict::kVanished);
}

// Once our end is acknowledged, a printer that keeps the connection is given one stall time:
// after it, the "may have printed" failure, whatever probes it answers.
TEST(TcpProgressRule, APrinterKeepingTheConnectionAfterOurEndStalls) {
    TcpProgressRule rule = Sending();
    rule.Saw(Reading(kJob + 1), kStart + 10ms);
    rule.EndSent();
    rule.Saw(Reading(kJob + 2, TCP_FIN_WAIT2), kStart + 20ms);
    EXPECT_TRUE(rule.FinAcknowledged());
    TcpProgress p = Reading(kJob + 2, TCP_FIN_WAIT2);
    p.probes = 0;
    rule.Saw(p, kStart + 900ms);
    EXPECT_EQ(rule.Judge(kStart + 900ms), Verdict::kGoOn);
    rule.Saw(p, kStart + 1100ms);
    EXPECT_EQ(rule.Judge(kStart + 1100ms), Verdict::kStalled);
}

TEST(TcpProgressRule, KeepaliveTimesAreAQuarterStallInWholeSeconds) {
    EXPECT_EQ(KeepaliveTimesFor(1s).idle, 1);
    EXPECT_EQ(KeepaliveTimesFor(1s).longest(), 5s);
    EXPECT_EQ(KeepaliveTimesFor(60s).idle, 15);
    EXPECT_EQ(KeepaliveTimesFor(60s).interval, 15);
    EXPECT_EQ(KeepaliveTimesFor(60s).longest(), 75s);
    EXPECT_EQ(KeepaliveTimesFor(61s).idle, 16);
}

}  // namespace
