// The capture generator: the same seed gives the same capture, every kind of
// record appears in a well-formed item, and each protocol looks as the
// instrument records it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "capture/CaptureStore.h"

namespace lmr::capture {
namespace {

using settings::kAsync;
using settings::kI2c;
using settings::kModbus;
using settings::kSpi;

// Builds generator options for these tests; model 0 lets the generator pick the protocol's default
// model, as the coverage test checks with DefaultModelFor.
GeneratorOptions Options(int64_t records, int32_t protocol = kAsync, int32_t model = 0,
                         bool lineStates = false) {
  GeneratorOptions o;
  o.records = records;
  o.protocol = protocol;
  o.model = model;
  o.lineStates = lineStates;
  return o;
}

// Reads codes by index from 0 to last, which matches capture order only because generated captures
// start at 0 and do not wrap.
std::vector<uint32_t> Codes(const CaptureInfo& info) {
  std::vector<uint32_t> v;
  for (int32_t i = 0; i <= info.last; ++i) v.push_back(info.ring[i].code);
  return v;
}

// True when both nibbles are decimal digits and the two-digit value is at most max: with max 59,
// 0x59 passes and 0x60 fails, and 0x1A fails on its low nibble.
bool ValidBcd(uint32_t b, uint32_t max) {
  return (b & 0xF) <= 9 && (b >> 4) <= 9 && ((b >> 4) * 10 + (b & 0xF)) <= max;
}

// What a walk over the store finds; fails the test on a malformed item.
struct Walk {
  // Record count per kind; an idle or stamp item counts once, by its head.
  std::map<uint32_t, int64_t> kinds;
  std::set<std::pair<uint32_t, uint32_t>> errors;  // {kind, code}
  // Idle units, stamp formats, I2C condition codes and data frame codes seen, compared as whole
  // sets against what each protocol should produce.
  std::set<uint32_t> idleUnits, stampFormats, conditionCodes, frameCodes;
  // Data and error records with bit 8 of hi set.
  int64_t rowBreaks = 0;
  int64_t idleItems = 0, stampItems = 0;
  // Set when any record has a non-zero lo, which narrow captures must never do.
  bool anyLo = false;
};

// Steps over the store one record at a time but jumps over whole items: an idle item is a head and
// two continuations, and a stamp item is a head and three. A continuation met on its own therefore
// means a cut or misplaced item.
Walk WalkStore(const CaptureInfo& info) {
  Walk w;
  int32_t i = 0;
  while (i <= info.last) {
    uint32_t k = Kind(info, i), hi = Hi(info, i);
    w.kinds[k]++;
    if (Lo(info, i) != 0) w.anyLo = true;
    switch (k) {
      case kKindSdData:
      case kKindRdData:
        // Bit 8 of hi marks a row break, and bits 9 to 11 hold the frame code.
        if (hi & 0x100) ++w.rowBreaks;
        w.frameCodes.insert((hi >> 9) & 7);
        break;
      case kKindSdError:
      case kKindRdError:
        if (hi & 0x100) ++w.rowBreaks;
        // The low byte of an error record's hi is its error code.
        w.errors.insert({k, hi & 0xFF});
        break;
      case kKindI2cCondition:
        w.conditionCodes.insert(hi & 0xFF);
        break;
      case kKindIdleHead: {
        // i+2 must not pass last, or the item's continuations were cut off at the end of the
        // capture.
        EXPECT_LE(i + 2, info.last) << "idle item cut at " << i;
        EXPECT_EQ(Kind(info, i + 1), kKindIdleCont);
        EXPECT_EQ(Kind(info, i + 2), kKindIdleCont);
        IdleValue v = DecodeIdle(info, i);
        w.idleUnits.insert(v.unit);
        EXPECT_GT(v.value, 0u);
        ++w.idleItems;
        i += 3;
        continue;
      }
      case kKindStampHead: {
        EXPECT_LE(i + 3, info.last) << "stamp item cut at " << i;
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(Kind(info, i + c), kKindStampCont);
        StampValue s = DecodeStamp(info, i);
        EXPECT_TRUE(s.Readable());
        w.stampFormats.insert(s.format);
        // For formats 1, 3 and 4, only bits 8 to 15 of date are the month; for the other formats
        // the month is all the bits above the day byte.
        bool yearForm = s.format == 1 || s.format == 3 || s.format == 4;
        uint32_t month = yearForm ? (s.date >> 8) & 0xFF : s.date >> 8;
        uint32_t day = s.date & 0xFF;
        EXPECT_TRUE(ValidBcd(month, 12) && month != 0) << std::hex << s.date;
        EXPECT_TRUE(ValidBcd(day, 31) && day != 0) << std::hex << s.date;
        // The time bytes are checked in turn against 23, 59, 59 and 99.
        EXPECT_TRUE(ValidBcd(s.time >> 24, 23)) << std::hex << s.time;
        EXPECT_TRUE(ValidBcd((s.time >> 16) & 0xFF, 59)) << std::hex << s.time;
        EXPECT_TRUE(ValidBcd((s.time >> 8) & 0xFF, 59)) << std::hex << s.time;
        EXPECT_TRUE(ValidBcd(s.time & 0xFF, 99)) << std::hex << s.time;
        ++w.stampItems;
        i += 4;
        continue;
      }
      case kKindIdleCont:
      case kKindStampCont:
        ADD_FAILURE() << "continuation without its head at " << i;
        break;
      case kKindLineChange:
        break;
      // Any kind not listed here fails, so a new kind must also be added to this walk.
      default:
        ADD_FAILURE() << "unexpected kind " << k << " at " << i;
    }
    ++i;
  }
  return w;
}

// wide is the record width the generator must pick for the case.
struct CoverageCase {
  const char* name;
  int32_t protocol;
  int32_t model;
  bool lineStates;
  bool wide;
};

class GeneratorCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(GeneratorCoverage, AllKindsWellFormed) {
  const auto& c = GetParam();
  CaptureInfo info;
  GeneratorOptions o = Options(5000, c.protocol, c.model, c.lineStates);
  o.seed = 7;
  // An empty optional from CheckGeneratorOptions means the options are accepted.
  ASSERT_FALSE(CheckGeneratorOptions(o));
  GeneratorSummary sum = GenerateCapture(info, o);

  EXPECT_EQ(info.first, 0);
  EXPECT_EQ(info.last, 4999);
  EXPECT_FALSE(info.wrapped);
  EXPECT_EQ(info.wideRecords, c.wide);
  EXPECT_EQ(info.settings.protocol, c.protocol);
  EXPECT_EQ(info.settings.model, c.model == 0 ? DefaultModelFor(c.protocol) : c.model);
  EXPECT_EQ(info.settings.lineCorrelation != 0, c.lineStates);

  Walk w = WalkStore(info);
  // Error codes 0 to 4 must each appear on both SD and RD.
  for (uint32_t code = 0; code < 5; ++code) {
    EXPECT_TRUE(w.errors.count({kKindSdError, code})) << "SD error " << code;
    EXPECT_TRUE(w.errors.count({kKindRdError, code})) << "RD error " << code;
  }
  EXPECT_EQ(w.idleUnits, (std::set<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(w.stampFormats, (std::set<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_GT(w.rowBreaks, 0);
  EXPECT_GT(w.kinds[kKindSdData], 0);
  // On SPI the received byte rides in the SD record's lo, so no RD data records appear.
  if (c.protocol == kSpi) {
    EXPECT_EQ(w.kinds[kKindRdData], 0) << "SPI carries the RD byte inside SD records";
  } else {
    EXPECT_GT(w.kinds[kKindRdData], 0);
  }
  EXPECT_EQ(w.kinds[kKindLineChange] > 0, c.lineStates);
  // Only narrow captures are checked, since wide records may carry line states in lo.
  if (!c.wide) {
    EXPECT_FALSE(w.anyLo) << "narrow records keep lo at 0";
  }

  // The summary and the instrument status agree with what was written.
  EXPECT_EQ(sum.sdData, w.kinds[kKindSdData]);
  EXPECT_EQ(sum.idleItems, w.idleItems);
  EXPECT_EQ(sum.stampItems, w.stampItems);
  EXPECT_EQ(sum.lineChanges, w.kinds[kKindLineChange]);
  EXPECT_EQ(sum.conditions, w.kinds[kKindI2cCondition]);
  // received1 and received2 count SD and RD data records, and the five error counters together
  // equal the error records written.
  EXPECT_EQ(info.device.etc.received1, sum.sdData);
  EXPECT_EQ(info.device.etc.received2, sum.rdData);
  EXPECT_EQ(info.device.etc.peCount + info.device.etc.feCount + info.device.etc.pfCount +
                info.device.etc.brCount + info.device.etc.oeCount,
            w.kinds[kKindSdError] + w.kinds[kKindRdError]);
}

INSTANTIATE_TEST_SUITE_P(Protocols, GeneratorCoverage,
                         ::testing::Values(CoverageCase{"async", kAsync, 0, false, false},
                                           CoverageCase{"asyncLines", kAsync, 320, true, true},
                                           CoverageCase{"tenALines", kAsync, 100, true, true},
                                           CoverageCase{"tenANarrow", kAsync, 100, false, false},
                                           CoverageCase{"spi", kSpi, 0, false, true},
                                           CoverageCase{"spiLines", kSpi, 320, true, true},
                                           CoverageCase{"i2c", kI2c, 220, false, true},
                                           CoverageCase{"modbusLines", kModbus, 320, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The same seed must give identical codes, addresses, settings, device state and logic; for c only
// the seed changes.
TEST(Generator, SameSeedSameCaptureOtherSeedOtherCapture) {
  GeneratorOptions o = Options(20000, kModbus, 0, true);
  o.logic = true;
  o.seed = 42;
  CaptureInfo a;
  GenerateCapture(a, o);
  auto codesA = Codes(a);
  std::vector<uint32_t> addressesA;
  for (int32_t i = 0; i <= a.last; ++i) addressesA.push_back(a.ring[i].address);

  CaptureInfo b;
  GenerateCapture(b, o);
  EXPECT_EQ(Codes(b), codesA);
  for (int32_t i = 0; i <= b.last; ++i) ASSERT_EQ(b.ring[i].address, addressesA[size_t(i)]);
  EXPECT_EQ(b.settings, a.settings);
  EXPECT_EQ(b.device, a.device);
  EXPECT_EQ(b.logic, a.logic);

  o.seed = 43;
  CaptureInfo c;
  GenerateCapture(c, o);
  EXPECT_NE(Codes(c), codesA);
}

// Small counts such as 3 or 4 leave room for an idle or stamp item only if it fits exactly. The
// generator must still stop at exactly n records with no partial item, and 0 gives last -1.
TEST(Generator, ProducesExactlyTheCountWithoutCuttingItems) {
  for (int64_t n : {0, 1, 2, 3, 4, 5, 6, 7, 33, 101}) {
    CaptureInfo info;
    GenerateCapture(info, Options(n));
    EXPECT_EQ(RecordCount(info, info.first, info.last), n) << n;
    EXPECT_EQ(info.last, n - 1);
    WalkStore(info);  // fails on an item cut short
  }
}

// Each address is the previous one plus 1, wrapping to 0 at kInstrumentCapacity10AWide.
TEST(Generator, AddressesRunUpAndWrapAtTheInstrumentCapacity) {
  CaptureInfo info;
  GenerateCapture(info, Options(3000, kAsync, 100, true));
  for (int32_t i = 1; i <= info.last; ++i) {
    uint32_t expected = (info.ring[i - 1].address + 1) % kInstrumentCapacity10AWide;
    ASSERT_EQ(info.ring[i].address, expected) << i;
  }
}

// Bitwise CRC-16 as MODBUS RTU uses it: start at 0xFFFF, take the low bit first, polynomial
// 0xA001. Run over a frame that ends in its own correct CRC, it yields 0.
uint16_t Crc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

TEST(Generator, ModbusFramesCarryFrameCodesThatMatchTheirCrc) {
  CaptureInfo info;
  GenerateCapture(info, Options(20000, kModbus));
  // The low two bits of modbusOptions at 1 select RTU, whose frames end in a CRC.
  EXPECT_EQ(info.settings.modbusOptions & 3, 1) << "RTU";
  int good = 0, bad = 0;
  std::vector<uint8_t> frame;
  bool brokenByError = false;
  for (int32_t i = 0; i <= info.last; ++i) {
    uint32_t k = Kind(info, i), hi = Hi(info, i);
    // An error record anywhere since the last frame start spoils that frame for the CRC check.
    if (k == kKindSdError || k == kKindRdError) brokenByError = true;
    if (k != kKindSdData && k != kKindRdData) continue;
    uint32_t fc = (hi >> 9) & 7;
    // Frame code 1 marks a frame's first byte and restarts collection.
    if (fc == 1) {
      frame.clear();
      brokenByError = false;
    }
    frame.push_back(uint8_t(hi & 0xFF));
    // A frame ends where a run of code 4 (good) or code 5 (bad) gives way to a different code; a
    // frame that reaches the last record is never checked.
    bool lastOfFrame =
        (fc == 4 || fc == 5) && i + 1 <= info.last && ((Hi(info, i + 1) >> 9) & 7) != fc;
    // Frames shorter than 4 bytes are skipped.
    if (!lastOfFrame || brokenByError || frame.size() < 4) continue;
    // Over the whole frame with its CRC, the MODBUS CRC leaves 0.
    if (fc == 4) {
      EXPECT_EQ(Crc(frame), 0) << "good frame ending at " << i;
      ++good;
    } else {
      EXPECT_NE(Crc(frame), 0) << "bad frame ending at " << i;
      ++bad;
    }
  }
  EXPECT_GT(good, 100);
  EXPECT_GT(bad, 0);
}

TEST(Generator, I2cTransfersAreFramedByStartAndStopConditions) {
  CaptureInfo info;
  GenerateCapture(info, Options(5000, kI2c));
  Walk w = WalkStore(info);
  // Only condition codes 1 and 2 occur.
  EXPECT_EQ(w.conditionCodes, (std::set<uint32_t>{1, 2}));
  // After each start comes an address byte on SD.
  for (int32_t i = 0; i < info.last; ++i) {
    if (Kind(info, i) == kKindI2cCondition && (Hi(info, i) & 0xFF) == 1) {
      ASSERT_EQ(Kind(info, i + 1), kKindSdData) << i;
      // The 7-bit address is the byte without its low read/write bit, and it must lie in 0x50 to
      // 0x57.
      uint32_t address = (Hi(info, i + 1) & 0xFF) >> 1;
      EXPECT_GE(address, 0x50u);
      EXPECT_LT(address, 0x58u);
    }
  }
}

// Where the line states sit in lo, per model and protocol.
struct LineLayoutCase {
  const char* name;
  int32_t protocol;
  int32_t model;
  uint32_t dataLoMask;  // bits a data record's line states may use
};

class GeneratorLineLayout : public ::testing::TestWithParam<LineLayoutCase> {};

TEST_P(GeneratorLineLayout, LineStatesUseTheModelsLayout) {
  const auto& c = GetParam();
  CaptureInfo info;
  GeneratorOptions o = Options(5000, c.protocol, c.model, true);
  GenerateCapture(info, o);
  std::set<uint32_t> seen;
  for (int32_t i = 0; i <= info.last; ++i) {
    uint32_t k = Kind(info, i), lo = Lo(info, i);
    if (k == kKindSdData || k == kKindRdData || k == kKindSdError || k == kKindRdError ||
        k == kKindI2cCondition) {
      // For SPI SD data the line states are only the low byte of lo, since the bits above hold the
      // shifted-in byte.
      uint32_t states = c.protocol == kSpi && k == kKindSdData ? lo & 0xFF : lo;
      ASSERT_EQ(states & ~c.dataLoMask, 0u) << std::hex << lo << " at " << std::dec << i;
      seen.insert(states);
      // Model 100 packs six 2-bit line codes into the low 12 bits, each 1 or 2 and never 0 or 3.
      if (c.model == 100) {
        for (int s = 0; s < 6; ++s) {
          uint32_t code = (lo >> (2 * s)) & 3;
          ASSERT_TRUE(code == 1 || code == 2) << "QM-10A line code " << code;
        }
      }
    }
    // On the other models a line-change record has the low two bits of hi clear and uses only bits
    // 2 to 11 of lo.
    if (k == kKindLineChange && c.model != 100) {
      EXPECT_EQ(Hi(info, i) & 3, 0u) << "data slots carry no control line";
      EXPECT_EQ(lo & ~0xFFCu, 0u);
    }
  }
  // At least two distinct state sets, which shows the lines changed.
  EXPECT_GT(seen.size(), 1u) << "the lines never moved";
}

INSTANTIATE_TEST_SUITE_P(Models, GeneratorLineLayout,
                         ::testing::Values(LineLayoutCase{"tenA", kAsync, 100, 0xFFF},
                                           LineLayoutCase{"thirtyTwoA", kAsync, 320, 0xFFC},
                                           LineLayoutCase{"modbus", kModbus, 320, 0xFFC},
                                           LineLayoutCase{"spi", kSpi, 220, 0x0F0},
                                           LineLayoutCase{"i2c", kI2c, 320, 0x0F0}),
                         [](const auto& p) { return std::string(p.param.name); });

// More than 50 distinct values in lo >> 8 show the shifted-in byte varies.
TEST(Generator, SpiRecordsCarryTheShiftedInByte) {
  CaptureInfo info;
  GenerateCapture(info, Options(2000, kSpi));
  std::set<uint32_t> inBytes;
  for (int32_t i = 0; i <= info.last; ++i)
    if (Kind(info, i) == kKindSdData) inBytes.insert(Lo(info, i) >> 8);
  EXPECT_GT(inBytes.size(), 50u);
}

TEST(Generator, LogicSamplesTravelWithTheCapture) {
  CaptureInfo info;
  GeneratorOptions o = Options(100);
  o.logic = true;
  GenerateCapture(info, o);
  // Logic sets bit 0 of captureFlags and sets laEnabled to 0xFF.
  EXPECT_EQ(info.captureFlags & 1, 1);
  EXPECT_EQ(info.settings.laEnabled, 0xFF);
  const auto& s = info.logic.samples;
  // In word0, bit 30 marks end of data (required on the last sample) and bit 29 a trigger. Bits 20
  // to 23 and 8 to 11 are the SD and RD states, where 6 is a byte and 7 an error.
  EXPECT_TRUE(s[kLogicSampleCount - 1].word0 & (1u << 30)) << "end of data";
  int triggers = 0, sdBytes = 0, rdBytes = 0, errors = 0;
  for (const auto& x : s) {
    if (x.word0 & (1u << 29)) ++triggers;
    uint32_t sd = (x.word0 >> 20) & 0xF, rd = (x.word0 >> 8) & 0xF;
    sdBytes += sd == 6;
    rdBytes += rd == 6;
    errors += (sd == 7) + (rd == 7);
    // For an SD error, bits 12 to 19 hold an error code below 5.
    if (sd == 7) {
      EXPECT_LT((x.word0 >> 12) & 0xFF, 5u);
    }
  }
  EXPECT_EQ(triggers, 1);
  EXPECT_GT(sdBytes, 10);
  EXPECT_GT(rdBytes, 10);
  EXPECT_GT(errors, 0);

  // Regenerating into the same info without logic must clear the flag and reset logic to a default
  // CLogiAna.
  o.logic = false;
  GenerateCapture(info, o);
  EXPECT_EQ(info.captureFlags & 1, 0);
  EXPECT_EQ(info.logic, CLogiAna{});
}

TEST(Generator, RefusesWhatTheInstrumentCannotRecord) {
  struct Case {
    int32_t protocol, model;
    bool logic;
    int64_t records;
    bool ok;
  };
  // Each case lists whether a protocol, model, logic and count combination is accepted, including
  // an unknown model 999 and a negative count.
  const Case cases[] = {
      {kAsync, 100, false, 10, true},   {kAsync, 120, false, 10, true},
      {kSpi, 220, true, 10, true},      {kModbus, 320, false, 10, true},
      {kSpi, 120, false, 10, false},    {kI2c, 100, false, 10, false},
      {kModbus, 220, false, 10, false}, {kAsync, 100, true, 10, false},
      {kAsync, 999, false, 10, false},  {settings::kSync, 320, false, 10, false},
      {kAsync, 120, false, -1, false},
  };
  for (const auto& c : cases) {
    GeneratorOptions o = Options(c.records, c.protocol, c.model);
    o.logic = c.logic;
    EXPECT_EQ(!CheckGeneratorOptions(o).has_value(), c.ok)
        << c.protocol << " " << c.model << " " << c.logic << " " << c.records;
  }
  // ProtocolFromName matches the lowercase name only; a different case gives an empty result.
  EXPECT_EQ(ProtocolFromName("modbus"), kModbus);
  EXPECT_FALSE(ProtocolFromName("MODBUS"));
}

}  // namespace
}  // namespace lmr::capture
