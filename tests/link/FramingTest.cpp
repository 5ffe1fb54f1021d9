// Command endings, reply assembly and classification, checksums, time-out.
#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "link/Framing.h"

namespace lmr::test {
namespace {

using namespace lmr::link;

// Wraps the simulated instrument's frame builder so tests can pass the payload as text; the
// string's bytes are viewed as uint8_t through a span rather than copied.
std::string Frame(std::string_view code, std::string_view payload) {
  return sim::VirtualAnalyzer::Frame(
      code, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

// Payload with chance terminators inside, as binary data may hold.
std::string PayloadWithTerminators(size_t n) {
  std::string p(n, '\0');
  // Byte i holds i*7 truncated to a char, so the payload covers many different byte values.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i * 7);
  // Replacing 4 bytes with the 4-byte kTerm keeps the length at n; one terminator sits at offset 3
  // and another at n/2, for example at offsets 3 and 10 when n = 20.
  p.replace(3, 4, kTerm);
  p.replace(n / 2, 4, kTerm);
  return p;
}

// A checksummed body gets two uppercase hex digits of its byte sum mod 256, then kTerm; a plain
// body gets kTerm only. For "ENW00" the sum is 330, and 330 mod 256 = 74 = 0x4A.
TEST(CommandEnding, ChecksumAndTerminatorFollowTheBody) {
  struct Case {
    std::string body;
    bool checksummed;
    std::string wire;
  };
  const Case cases[] = {
      {"ENW01", true, "ENW014B" + kTerm},  // 331 mod 256 = 0x4B
      {"ENW00", true, "ENW004A" + kTerm},
      {"PSW0A", true, "PSW0A6B" + kTerm},  // 363 mod 256 = 0x6B
      {"PSW0B", true, "PSW0B6C" + kTerm},
      {"GT001A", true, "GT001A6D" + kTerm},  // 365 mod 256 = 0x6D
      {"VER", false, "VER" + kTerm},
      {"BC", false, "BC" + kTerm},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.checksummed ? ChecksummedCommand(c.body) : PlainCommand(c.body), c.wire) << c.body;
  }
  uint8_t buffer[16] = {'E', 'N', 'W', '0', '1'};
  // FinishCommand appends in place and returns the new length, 5 body bytes + 2 checksum digits +
  // 4 terminator bytes = 11, so the buffer needs room past the body.
  EXPECT_EQ(FinishCommand(buffer, 5), 11u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 11), "ENW014B" + kTerm);
}

// What each operation puts on the wire, byte for byte.
TEST_F(RecordingLinkTest, OperationsSendTheirExactBytes) {
  struct Case {
    std::string name;
    std::function<void(CommandSet&)> run;
    std::string wire;
  };
  capture::LineState lines;
  // The line state is filled before the cases are built, and the "lines" lambda captures it by
  // reference, so it sees these values.
  lines[capture::kLineStateEr] = capture::kLineOn;
  lines[capture::kLineStateRs] = capture::kLineOff;
  // Each case runs one CommandSet operation, with Owner::None where the operation takes an owner;
  // ReadVersion needs out parameters, and their values are ignored here.
  const Case cases[] = {
      {"remote on", [](CommandSet& s) { s.SetRemote(Owner::None, true); }, "ENW014B" + kTerm},
      {"run start", [](CommandSet& s) { s.SetRunState(Owner::None, 10); }, "PSW0A6B" + kTerm},
      {"screen", [](CommandSet& s) { s.ReadScreenState(Owner::None); }, "PGR" + kTerm},
      {"version", [](CommandSet& s) {
         int32_t v, m;
         s.ReadVersion(v, m);
       }, "VER" + kTerm},
      {"counter 2", [](CommandSet& s) { s.ResetCounter(Owner::None, 2); },
       ChecksummedCommand("SWC0200000000")},
      {"lines", [&](CommandSet& s) { s.SetOutputLines(lines); }, ChecksummedCommand("GL00000012")},
      {"entry 26", [](CommandSet& s) { s.SelectTransmitEntry(26); }, "GT001A6D" + kTerm},
  };
  for (const auto& c : cases) {
    // The writes are cleared for each case and only the first write is compared, so later writes
    // of an operation don't affect the result; an operation that writes nothing stops the test at
    // the ASSERT.
    bridge.writes.clear();
    c.run(Link().Framed());
    ASSERT_FALSE(bridge.writes.empty()) << c.name;
    EXPECT_EQ(bridge.writes.front(), c.wire) << c.name;
  }
}

TEST(Classification, TerminatedRepliesByTheirFirstBytes) {
  struct Case {
    std::string reply;
    ReplyCode text;
    ReplyCode framed;
  };
  // Only the leading bytes decide the code, so "ACK4B" and "BC0001" classify like their prefixes,
  // and unknown codes give kReplyUnusable. The dialects differ: BD, BL and SRE are known only to
  // Text, BF only to Framed, and SWX yields kReplyPending in both.
  const Case cases[] = {
      {"ACK", kReplyAck, kReplyAck},       {"ACK4B", kReplyAck, kReplyAck},
      {"ACX", kReplyUnusable, kReplyUnusable}, {"NAK", kReplyNak, kReplyNak},
      {"BD", kReplyBd, kReplyUnusable},    {"BL", kReplyBl, kReplyUnusable},
      {"BO", kReplyBo, kReplyBo},          {"BC0001", kReplyBc, kReplyBc},
      {"BF", kReplyUnusable, kReplyBf},    {"BX", kReplyUnusable, kReplyUnusable},
      {"PGR0A", kReplyPgr, kReplyPgr},     {"PSR", kReplyPsr, kReplyPsr},
      {"PSS", kReplyPss, kReplyPss},       {"PST", kReplyUnusable, kReplyUnusable},
      {"PTR", kReplyPtr, kReplyPtr},       {"PLR", kReplyPlr, kReplyPlr},
      {"PXR", kReplyUnusable, kReplyUnusable}, {"SRF", kReplySrf, kReplySrf},
      {"SRG", kReplySrg, kReplySrg},       {"SRE00", kReplySre, kReplyUnusable},
      {"SWC", kReplySwc, kReplySwc},       {"SWX", kReplyPending, kReplyPending},
      {"SX", kReplyUnusable, kReplyUnusable}, {"DD", kReplyDd, kReplyDd},
      {"DE", kReplyDe, kReplyDe},          {"DX", kReplyUnusable, kReplyUnusable},
      {"FD", kReplyFd, kReplyFd},          {"FE", kReplyFe, kReplyFe},
      {"Q", kReplyUnusable, kReplyUnusable},
  };
  for (const auto& c : cases) {
    // Each reply is classified with kTerm attached, as a completed pull would hold it.
    const std::string r = c.reply + kTerm;
    const auto* p = reinterpret_cast<const uint8_t*>(r.data());
    const auto n = static_cast<uint32_t>(r.size());
    EXPECT_EQ(ClassifyTerminated(p, n, Dialect::Text), c.text) << c.reply;
    EXPECT_EQ(ClassifyTerminated(p, n, Dialect::Framed), c.framed) << c.reply;
  }
}

TEST(Pull, TerminatorNeedsAByteBeforeIt) {
  RxRing ring;
  std::vector<uint8_t> buffer(kReplyBufferSize);
  const std::string bytes = kTerm + "ACK" + kTerm;
  ring.Push(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  uint32_t moved = 0;
  // A terminator at position 0 has no byte before it, so it does not end the reply; the pull runs
  // on to the second kTerm and moves all 4 + 3 + 4 = 11 bytes.
  EXPECT_EQ(PullTextReply(ring, buffer.data(), 0, moved), kPullStopped);
  EXPECT_EQ(moved, bytes.size());
  // An empty ring moves nothing.
  EXPECT_EQ(PullTextReply(ring, buffer.data(), moved, moved), kPullRingEmpty);
  EXPECT_EQ(moved, 0u);
}

TEST(Pull, FramedFrameEndsAtItsAnnouncedLength) {
  // A "BD" frame of exactly 1000 bytes with terminators inside, followed by
  // the start of the next reply.
  const std::string frame = Frame("BD", PayloadWithTerminators(1000 - 8));
  // The frame is 992 payload bytes plus the 8 bytes Frame adds around them.
  ASSERT_EQ(frame.size(), 1000u);
  RxRing ring;
  std::vector<uint8_t> buffer(kReplyBufferSize);
  const std::string bytes = frame + "ACK";
  ring.Push(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  FrameHeader header;
  uint32_t position = 0;
  int r = kPullStopped;
  int calls = 0;
  // Each call moves some bytes; position adds them up and is passed back, so the pull knows how
  // far the frame has got. The cap of 10 calls stops a pull that never completes from looping
  // forever.
  while (r != kPullFrameComplete && calls < 10) {
    uint32_t moved = 0;
    r = PullFramedReply(ring, buffer.data(), position, moved, header);
    position += moved;
    ++calls;
  }
  EXPECT_EQ(r, kPullFrameComplete);
  EXPECT_EQ(position, 1000u);
  // The expected length comes from the frame's own header, and the pull stops there, not at an
  // inner terminator.
  EXPECT_EQ(header.expectedLength, 1000u);
  EXPECT_GT(calls, 1) << "the inner terminators end a pull early";
  // The 3 bytes of "ACK" after the frame stay unread.
  EXPECT_EQ(ring.Available(), 3u) << "the next reply stays in the ring";
  EXPECT_TRUE(VerifyFrameChecksum(buffer.data(), 1000));
}

// Every reply, split into two arrivals at every possible point, still
// parses to its code once complete and is incomplete before.
TEST_F(RecordingLinkTest, RepliesSplitAnywhereStillParse) {
  struct Case {
    std::string name;
    bool framed;
    std::string reply;
    ReplyCode code;
  };
  const Case cases[] = {
      {"ack", false, "ACK" + kTerm, kReplyAck},
      {"screen", false, ChecksummedCommand("PGR0A"), kReplyPgr},
      {"text page", false, ChecksummedCommand("SRE0004A1B2C3D4"), kReplySre},
      {"framed ack", true, "ACK" + kTerm, kReplyAck},
      {"settings frame", true, Frame("SRE", std::string("\0\0\x10\0", 4) + PayloadWithTerminators(40)),
       kReplySre},
      {"logic frame", true, Frame("BE", PayloadWithTerminators(64)), kReplyBe},
      {"no samples", true, "BF" + kTerm, kReplyBf},
  };
  // The link must be open for PollReply to assemble replies; a closed link reports kReplyUnusable.
  ASSERT_TRUE(Link().Open());
  for (const auto& c : cases) {
    // Binding the framed set through its CommandSet base lets both dialects go through the same
    // PollReply path.
    CommandSet& set = c.framed ? static_cast<CommandSet&>(Link().Framed()) : Link().Text();
    // Polls as the command layer does; a chance terminator inside a frame
    // ends one pull early, so a few polls may be needed.
    auto poll = [&] {
      ReplyCode code = kReplyPending;
      // Polls at most 8 times and stops at the first code other than kReplyPending.
      for (int i = 0; i < 8 && code == kReplyPending; ++i) code = set.PollReply();
      return code;
    };
    // Splits run from 1 to size - 1, so both arrivals are non-empty; ExpectReply resets
    // framePosition and the reply state each time, so splits don't share leftovers.
    for (size_t split = 1; split < c.reply.size(); ++split) {
      ExpectReply(set);
      Arrive(std::string_view(c.reply).substr(0, split));
      EXPECT_EQ(poll(), kReplyPending) << c.name << " split " << split;
      Arrive(std::string_view(c.reply).substr(split));
      EXPECT_EQ(poll(), c.code) << c.name << " split " << split;
      // framePosition ending at the full reply length, with an empty ring, shows that the reply
      // consumed exactly its own bytes.
      EXPECT_EQ(Link().framePosition, c.reply.size()) << c.name;
      EXPECT_TRUE(ring.Empty());
    }
  }
}

TEST_F(RecordingLinkTest, NoReplyTimesOutAfterTheReplyTimeOut) {
  ASSERT_TRUE(Link().Open());
  for (CommandSet* set : {static_cast<CommandSet*>(&Link().Text()),
                          static_cast<CommandSet*>(&Link().Framed())}) {
    ExpectReply(*set);
    // With the default reply time-out, 2000 ms elapsed still counts as waiting, and the 2001st ms
    // ends it.
    clock.Advance(2000);
    EXPECT_EQ(set->PollReply(), kReplyPending);
    clock.Advance(1);
    EXPECT_EQ(set->PollReply(), kReplyTimeout);
  }
  // A tick count that went backwards restarts the wait instead of ending it.
  CommandSet& set = Link().Text();
  ExpectReply(set);
  // Setting the clock 500 ms back restarts the wait from the new time. 2001 ms later is only 1501
  // ms after the original replyStart, so the time-out can only come from the restarted wait.
  clock.now -= 500;
  EXPECT_EQ(set.PollReply(), kReplyPending);
  clock.Advance(2001);
  EXPECT_EQ(set.PollReply(), kReplyTimeout);
}

TEST_F(RecordingLinkTest, UnusableWhenClosedOrWhenTheReplyOverflowsTheBuffer) {
  // Before Open, both dialects report kReplyUnusable instead of waiting.
  EXPECT_EQ(Link().Text().PollReply(), kReplyUnusable);
  EXPECT_EQ(Link().Framed().PollReply(), kReplyUnusable);
  ASSERT_TRUE(Link().Open());
  ExpectReply(Link().Text());
  // kReplyBufferSize bytes with no terminator fill the reply buffer completely. Polling then gives
  // kReplyUnusable, with framePosition at the buffer size, rather than waiting for more.
  Arrive(std::string(kReplyBufferSize, 'A'));
  ReplyCode code = kReplyPending;
  for (int i = 0; i < 4 && code == kReplyPending; ++i) code = Link().Text().PollReply();
  EXPECT_EQ(code, kReplyUnusable);
  EXPECT_EQ(Link().framePosition, kReplyBufferSize);
}

TEST(Checksums, TextChecksumCoversTheWholeReply) {
  // The text checksum is the two hex digits before kTerm. Changing a body byte, leaving the
  // checksum out, or sending a reply too short to hold one all fail verification.
  const std::string good = ChecksummedCommand("PGR0A");
  const auto* p = reinterpret_cast<const uint8_t*>(good.data());
  EXPECT_TRUE(VerifyTextChecksum(p, static_cast<uint32_t>(good.size())));
  std::string lower = good;
  lower[5] = static_cast<char>(std::tolower(lower[5]));
  lower[6] = static_cast<char>(std::tolower(lower[6]));
  std::string damaged = good;
  damaged[3] = '1';
  for (const std::string& bad : {damaged, std::string("PGR0A") + kTerm, std::string("PG")}) {
    EXPECT_FALSE(VerifyTextChecksum(reinterpret_cast<const uint8_t*>(bad.data()),
                                    static_cast<uint32_t>(bad.size())))
        << bad;
  }
}

TEST(Checksums, FrameChecksumIsTheComplementOfTheSum) {
  std::string frame = Frame("BE", PayloadWithTerminators(20));
  auto* p = reinterpret_cast<uint8_t*>(frame.data());
  const auto n = static_cast<uint32_t>(frame.size());
  EXPECT_TRUE(VerifyFrameChecksum(p, n));
  uint32_t sum = 0;
  // The sum covers every byte except the last two, which hold the 16-bit complement of that sum in
  // big-endian order.
  for (uint32_t i = 0; i + 2 < n; ++i) sum += p[i];
  EXPECT_EQ(ReadBe16(p + n - 2), static_cast<uint16_t>(~sum));
  // Flipping one bit changes the sum, so the stored complement no longer matches; a 1-byte buffer
  // is too short to hold a checksum at all.
  p[10] ^= 0x01;
  EXPECT_FALSE(VerifyFrameChecksum(p, n));
  EXPECT_FALSE(VerifyFrameChecksum(p, 1));
}

TEST(Hex, ParseAndFormat) {
  struct Case {
    const char* text;
    int value;
  };
  // Letters are accepted in either case, and a character that is not a hex digit counts as 0, so
  // "4G" gives 4 × 16 = 64 and "G4" gives 4.
  for (const Case& c : {Case{"4B", 75}, Case{"4b", 75}, Case{"AB", 171}, Case{"ab", 171},
                        Case{"aB", 171}, Case{"Ab", 171}, Case{"4G", 64}, Case{"00", 0},
                        Case{"FF", 255}, Case{"G4", 4}})
    EXPECT_EQ(ParseHexByte(c.text), c.value) << c.text;
  // FormatHex32 pads to eight uppercase digits, and FormatHex8 pads to two.
  EXPECT_EQ(FormatHex32(0x00008000), "00008000");
  EXPECT_EQ(FormatHex32(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(FormatHex8(0x0A), "0A");
}

}  // namespace
}  // namespace lmr::test
