// The polling's replies decoded on their own: stop and trigger reports and the
// address a data block starts at.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/CAnalyzerLink.h"
#include "link/Framing.h"
#include "link/MonitorReplies.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {
namespace {

// The decoders take raw bytes, so each reply string is viewed in place; it outlives the pointer
// because every call uses it within the same statement.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t Size(const std::string& s) { return static_cast<uint32_t>(s.size()); }

TEST(MonitorReplies, StopReport) {
  struct Case {
    std::string reply;
    int value;
  };
  // -1 marks a rejected reply. The two characters after PSS read as one hex byte: "0A" gives 10
  // and "11" gives 0x11, and in "?B" the bad digit counts as 0, giving the same value as "0B".
  const Case cases[] = {
      {ChecksummedCommand("PSS0B"), kRunStopped},
      {ChecksummedCommand("PSS0A"), 10},
      {ChecksummedCommand("PSS0b"), kRunStopped},  // either case
      {ChecksummedCommand("PSS11"), 0x11},
      // A bad digit in a reply whose checksum is good counts as 0.
      {ChecksummedCommand("PSS?B"), kRunStopped},
      {ChecksummedCommand("PSS1"), -1},    // too short
      {PlainCommand("PSS11") + "00", -1},  // wrong checksum
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeStopReport(Bytes(c.reply), Size(c.reply)), c.value) << c.reply;
}

TEST(MonitorReplies, TriggerReport) {
  // After PTR come a two-digit trigger and two eight-digit hex addresses: 03 gives 3, 0000A000
  // gives 0xA000, 0000abcd gives 0xABCD.
  const std::string good = ChecksummedCommand("PTR030000A0000000abcd");
  TriggerReport r;
  ASSERT_TRUE(DecodeTriggerReport(Bytes(good), Size(good), r));
  EXPECT_EQ(r.trigger, 3);
  EXPECT_EQ(r.start, 0xA000u);
  EXPECT_EQ(r.end, 0xABCDu);
  const std::string shortReply = ChecksummedCommand("PTR030000A0000000ab");
  EXPECT_FALSE(DecodeTriggerReport(Bytes(shortReply), Size(shortReply), r));
  std::string damaged = good;
  // Altering a character after the checksum was built must make the decoder reject the reply.
  damaged[4] = '4';
  EXPECT_FALSE(DecodeTriggerReport(Bytes(damaged), Size(damaged), r));
}

TEST(MonitorReplies, DataBlockAddress) {
  struct Case {
    const char* what;
    int32_t model;
    std::string header;
    std::optional<uint32_t> address;
  };
  // The address is read from bytes 6 to 9, big-endian: 01 02 A0 FF gives 0x0102A0FF, and cutting
  // the header to 13 bytes loses its last byte.
  const std::string framed{'B', 'D', 0, 0, 0, 20, '\x01', '\x02', '\xA0', '\xFF', 0, 0, 0, 0};
  const Case cases[] = {
      {"text digits", settings::kModel10A, "BD00040000A0FF0000", 0x0000A0FF},
      {"text, lower case", settings::kModel10A, "BD00041234abcd0000", 0x1234ABCD},
      {"text, a bad digit", settings::kModel10A, "BD0004000G00010000", std::nullopt},
      {"text, a space", settings::kModel10A, "BD0004 0000001", std::nullopt},
      {"text, too short", settings::kModel10A, "BD00040000A0F", std::nullopt},
      {"framed, big-endian", settings::kModel22A, framed, 0x0102A0FF},
      {"framed, too short", settings::kModel22A, framed.substr(0, 13), std::nullopt},
  };
  for (const Case& c : cases) {
    uint32_t address = 0;
    const bool read = DataBlockAddress(c.model, Bytes(c.header), Size(c.header), address);
    // Folding success and value into one optional lets a failed read match nullopt whatever is
    // left in address.
    EXPECT_EQ(read ? std::optional<uint32_t>(address) : std::nullopt, c.address) << c.what;
  }
}

}  // namespace
}  // namespace lmr::link
