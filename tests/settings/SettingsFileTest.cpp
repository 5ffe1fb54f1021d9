// Settings files: the "0202" layout, the older versions built byte by byte
// from the format description, damaged and foreign files, and lmr2.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/Paths.h"
#include "settings/SettingsFile.h"
#include "support/Doubles.h"

namespace lmr::settings {
namespace {

using platform::Icon;

// A little-endian byte builder for hand-made fixtures.
struct Bytes {
  // Accumulated fixture bytes; every builder method appends to this vector and returns *this, so
  // calls chain, as in Bytes{}.text(...).i32(...).v.
  std::vector<uint8_t> v;
  // The narrowing cast keeps only the low 8 bits, so u8(0x1FF) appends 0xFF; the wider helpers
  // rely on this after masking.
  Bytes& u8(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  // Low byte first, then high byte: i16(0x1234) appends 0x34, 0x12, and i16(-1) appends 0xFF,
  // 0xFF.
  Bytes& i16(int32_t x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
  // Takes int64_t so both unsigned 32-bit values such as 0x00A5A5A5 and negative int32 values can
  // be passed; only the low 32 bits are written, least significant byte first.
  Bytes& i32(int64_t x) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint32_t>(x >> (8 * i)) & 0xFF);
    return *this;
  }
  // A one-byte length prefix followed by the characters with no terminator; the prefix holds only
  // the size's low 8 bits. The start marker is 22 characters, so marker plus a 4-character version
  // takes 23 + 5 = 28 bytes.
  Bytes& text(std::string_view s) {
    u8(static_cast<uint32_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  // Copies the array's in-memory bytes exactly as they are (sizeof(a) bytes) rather than encoding
  // each element, so elements appear in their in-memory layout; the fixtures use it for arrays of
  // bytes and small byte structs.
  template <typename T, size_t N>
  Bytes& raw(const std::array<T, N>& a) {
    const auto* p = reinterpret_cast<const uint8_t*>(a.data());
    v.insert(v.end(), p, p + sizeof(a));
    return *this;
  }
};

// Binary mode, so nothing is translated; an existing file is truncated and replaced by exactly
// these bytes.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file through stream-buffer iterators; if the file cannot be opened, the range is
// empty and the result is an empty vector.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every stored field set to a value that differs from its default and from its
// neighbours, so a field written or read in the wrong place shows.
MeasurementSettings Filled() {
  MeasurementSettings s;
  // A fixed seed makes every call return the same record, so tests can call Filled() again and
  // compare against it.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // A linear congruential step that wraps modulo 2^32 in uint32_t; the shift below drops the
    // weakest low bits before callers truncate the value.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  s.model = kModel22A;
  s.variant = 3;
  s.protocol = kSync;  // offered by no page, still kept
  s.lineInterface = kRs422;
  s.operatingMode = 2;
  s.baudRate = 1234567;
  s.charFormat = 0xA2D7;
  s.lineOptions = 0x8035;
  s.ttlLevel = 25;
  s.spiOptions = 0x1234;
  s.i2cOptions = 0x4321;
  s.modbusOptions = 0x5A5A;
  s.i2cAddress = 1023;
  s.outputType = 2;
  s.simulationRole = 1;
  s.idleDisplay = 4;
  s.idleDisplayKind = 1;
  s.timeStampDisplay = 5;
  s.lineCorrelation = 1;
  s.lineDrawStyle = 1;
  s.displayMode = 1;
  s.keyMode = 1;
  s.colorCodes = {0x01, 0x82, 0x43, 0xC4};
  s.charSize = 1;
  s.backlightOff = 250;
  s.backlightDim = 4;
  s.signalNameStyle = 1;
  s.touchBuzzer = 1;
  s.frameGapTime = 54321;
  // Each frame code gets 1 as its first member and two pseudo-random bytes.
  for (auto& fc : s.frameCodes)
    fc = {1, static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
  s.displayLines = 0x00A5A5A5;
  for (auto& t : s.timers) {
    t.setValue = static_cast<int32_t>(next() % 100000000);
    t.unit = static_cast<int16_t>(next() % 4);
    t.autoStart = -1;
  }
  for (auto& c : s.counters) {
    c.setValue = static_cast<int32_t>(next() % 100000000);
    c.resetAtStart = 0;
  }
  for (auto& t : s.triggers) {
    t.enabled = 0xFF;
    // The modulos keep codes inside small ranges: condition 0..5, line conditions 0..4, action
    // 0..9, txNumber 0..49, matchLines 0..3, historyExtra 0..2.
    t.condition = static_cast<uint8_t>(next() % 6);
    t.spare1 = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
    for (auto& l : t.lineConditions) l = static_cast<uint8_t>(next() % 5);
    for (auto& b : t.spare2) b = static_cast<uint8_t>(next());
    t.action = static_cast<uint8_t>(next() % 10);
    t.errorMask = static_cast<uint8_t>(next());
    t.conditionValue = static_cast<int32_t>(next());
    t.actionValue1 = static_cast<int16_t>(next());
    t.actionValue2 = static_cast<int16_t>(next());
    t.actionValue3 = static_cast<int16_t>(next());
    t.txNumber = static_cast<uint8_t>(next() % 50);
    t.matchLines = static_cast<uint8_t>(next() % 4);
    for (auto& c : t.pattern) c = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
    for (auto& m : t.masks) m = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
    for (auto& r : t.ranges) {
      r = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
           static_cast<uint8_t>(next())};
    }
    t.historyEnabled = 0xFF;
    t.historyNumber = static_cast<int32_t>(next());
    t.historyExtra = static_cast<uint8_t>(next() % 3);
  }
  // Starts are running sums of the earlier counts, so the entries lie back to back in the cell
  // pool. For example, counts 5 and 7 give starts 0, 5 and 12.
  int16_t start = 0;
  for (auto& e : s.txEntries) {
    e.start = start;
    // Count is 0..256.
    e.count = static_cast<int16_t>(next() % 257);
    start = static_cast<int16_t>(start + e.count);
    for (auto& o : e.options) o = static_cast<uint8_t>(next());
    e.crcStart = static_cast<int16_t>(next() % 256);
    e.crcEnd = static_cast<int16_t>(next() % 256);
  }
  for (auto& c : s.txCells) c = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
  s.laEnabled = 0xFF;
  s.laSpare = 0x5A;
  s.laSampleRate = 20000000;
  s.laRange = 2;
  s.laTriggerSource = 7;
  s.laTriggerCount = 999999;
  for (auto& c : s.laLineConditions) c = static_cast<uint8_t>(next() % 5);
  return s;
}

// The fields a settings file does not hold, taken from `from`.
MeasurementSettings WithUnstoredOf(MeasurementSettings s, const MeasurementSettings& from) {
  s.lineTable = from.lineTable;
  s.lineAvailability = from.lineAvailability;
  s.backlightLevel = from.backlightLevel;
  for (int i = 0; i < kTimerCount; ++i) {
    const auto& f = from.timers[i];
    auto& t = s.timers[i];
    t.currentValue = f.currentValue;
    t.spare1 = f.spare1;
    t.reserved12 = f.reserved12;
    t.spare2 = f.spare2;
    t.reserved20 = f.reserved20;
    t.reserved22 = f.reserved22;
  }
  for (int i = 0; i < kCounterCount; ++i) {
    s.counters[i].currentValue = from.counters[i].currentValue;
    s.counters[i].spare = from.counters[i].spare;
  }
  for (int i = 0; i < kTriggerCount; ++i) {
    s.triggers[i].spare3 = from.triggers[i].spare3;
    s.triggers[i].spare4 = from.triggers[i].spare4;
  }
  return s;
}

// A record with unstored fields that differ from Filled()'s, to load into.
MeasurementSettings LoadTarget() {
  // Starts from the QM-12A defaults with the line tables built, then changes a few unstored
  // values. A loader that overwrote them with Filled()'s values or with zeros would make the
  // comparison fail.
  MeasurementSettings s;
  s.ResetToDefaults(kModel12A);
  s.BuildLineTable(0);
  s.BuildLineAvailability();
  // Other tests expect 6 here after a load, showing that the loaded backlight level comes from the
  // target record and not from the file.
  s.backlightLevel = 6;
  s.timers[1].currentValue = 777;
  s.timers[2].spare1 = {1, 2, 3, 4};
  s.counters[3].currentValue = 888;
  s.triggers[4].spare3 = {9, 8, 7};
  return s;
}

// Versions 200 to 202 written from the format description, not by the writer.
std::vector<uint8_t> CurrentLayout(const MeasurementSettings& s, const char* version) {
  Bytes b;
  // The version text goes straight after the marker; "0202" is parsed below as 202 to choose which
  // version-dependent fields are written.
  b.text("<<## Qm TOP Start ##>>").text(version);
  const int v = std::stoi(version);
  // Header fields as 4-byte integers, except the 2-byte option words. Model and variant end at
  // byte 36, which the truncation test uses.
  b.i32(s.model).i32(s.variant).i32(s.protocol).i32(s.lineInterface).i32(s.operatingMode);
  b.i32(s.baudRate).i16(s.charFormat).i16(s.lineOptions).i32(s.ttlLevel);
  b.i16(s.spiOptions).i16(s.i2cOptions).i16(s.modbusOptions).i16(s.i2cAddress);
  b.i32(s.outputType).i32(s.simulationRole).i32(s.idleDisplay);
  // Only version 202 carries the idle display kind.
  if (v >= 202) b.i32(s.idleDisplayKind);
  b.i32(s.timeStampDisplay).i32(s.lineCorrelation).i32(s.lineDrawStyle);
  // backlightOff is the only single-byte scalar in this run.
  b.i32(s.displayMode).i32(s.keyMode).raw(s.colorCodes).i32(s.charSize).u8(s.backlightOff);
  b.i32(s.backlightDim).i32(s.signalNameStyle).i32(s.touchBuzzer).i32(s.frameGapTime);
  // With the timers at 8 bytes each and the counters at 6, the first trigger record starts at byte
  // 201, and each trigger record takes 94 bytes.
  b.raw(s.frameCodes).i32(s.displayLines);
  for (const auto& t : s.timers) b.i32(t.setValue).i16(t.unit).i16(t.autoStart);
  for (const auto& c : s.counters) b.i32(c.setValue).i16(c.resetAtStart);
  for (const auto& t : s.triggers) {
    b.u8(t.enabled).u8(t.condition).raw(t.spare1).raw(t.lineConditions).raw(t.spare2);
    b.u8(t.action).u8(t.errorMask).i32(t.conditionValue).i16(t.actionValue1);
    b.i16(t.actionValue2).i16(t.actionValue3).u8(t.txNumber).u8(t.matchLines);
    b.raw(t.pattern).raw(t.masks).raw(t.ranges).u8(t.historyEnabled).i32(t.historyNumber);
    b.u8(t.historyExtra);
  }
  for (const auto& e : s.txEntries) {
    b.i16(e.start).i16(e.count).raw(e.options);
    // The CRC range exists from version 201 on; for version 200 each entry is 4 bytes plus its
    // options.
    if (v >= 201) b.i16(e.crcStart).i16(e.crcEnd);
  }
  b.raw(s.txCells);
  b.u8(s.laEnabled).u8(s.laSpare).i32(s.laSampleRate).i16(s.laRange).i16(s.laTriggerSource);
  b.i32(s.laTriggerCount).raw(s.laLineConditions);
  // The end marker takes 21 bytes (a length byte plus 20 characters), which the end-marker test
  // cuts off.
  b.text("<<## Qm TOP End ##>>");
  return b.v;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Writes the fixture into the test's temporary folder and returns its path; the same name is
  // overwritten on later calls.
  std::filesystem::path Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto path = dir / name;
    WriteFile(path, bytes);
    return path;
  }
  test::TempDir dir;
  test::ScriptedPrompter prompter;
};

// The writer's output is compared byte for byte with the layout built by hand, so a field written
// in the wrong place or with the wrong width fails here.
TEST_F(SettingsFileTest, WriterProducesTheCurrentLayout) {
  const auto s = Filled();
  const auto path = dir / "a.vks";
  ASSERT_TRUE(SaveSettingsFile(s, path, prompter));
  EXPECT_TRUE(prompter.messages.empty());
  const auto bytes = ReadFile(path);
  // The file size must match kSettingsFileSize exactly.
  EXPECT_EQ(bytes.size(), kSettingsFileSize);
  EXPECT_EQ(bytes, CurrentLayout(s, "0202"));
}

TEST_F(SettingsFileTest, EveryCurrentVersionLoads) {
  struct Case {
    const char* version;
    bool hasIdleKind;
    bool hasCrcRange;
  };
  // The newest version has both optional fields, 0201 lacks the idle kind, and 0200 lacks both the
  // idle kind and the CRC range.
  const Case cases[] = {{"0202", true, true}, {"0201", false, true}, {"0200", false, false}};
  const auto source = Filled();
  for (const auto& c : cases) {
    const auto path = Put(std::string(c.version) + ".vks", CurrentLayout(source, c.version));
    // Each file loads into a fresh LoadTarget(), so each version is checked on its own and its
    // unstored fields must survive.
    MeasurementSettings loaded = LoadTarget();
    SettingsReadReport report;
    ASSERT_TRUE(LoadSettingsFile(loaded, path, prompter, &report)) << c.version;
    EXPECT_EQ(report.status, SettingsReadStatus::Loaded);
    EXPECT_EQ(report.version, std::stoi(c.version));

    MeasurementSettings expected = WithUnstoredOf(source, LoadTarget());
    // A field that the version does not carry is expected to be 0 after the load, not the target's
    // earlier value.
    if (!c.hasIdleKind) expected.idleDisplayKind = 0;
    if (!c.hasCrcRange) {
      for (auto& e : expected.txEntries) e.crcStart = e.crcEnd = 0;
    }
    EXPECT_EQ(loaded, expected) << c.version;
  }
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SettingsFileTest, SaveThenLoadKeepsEveryStoredField) {
  const auto source = Filled();
  const auto path = dir / "round.vks";
  ASSERT_TRUE(SaveSettingsFile(source, path, prompter));
  MeasurementSettings loaded = LoadTarget();
  ASSERT_TRUE(LoadSettingsFile(loaded, path, prompter));
  EXPECT_EQ(loaded, WithUnstoredOf(source, LoadTarget()));
  // Kept on both save and load even though no page offers this protocol.
  EXPECT_EQ(loaded.protocol, kSync);
  EXPECT_EQ(loaded.colorCodes, source.colorCodes);
  // The instrument's backlight report never goes into a file.
  EXPECT_EQ(loaded.backlightLevel, 6);
}

// The QM-10A layouts: a fixture with three transmit entries of 3, 2 and 1 cells.
struct Qm10AFixture {
  // Code 4 reads as RS-422 in operating mode 2, as the line-code test shows.
  int16_t lineCode = 4;
  // Chooses between the "0110" layout and the shorter "0100" layout.
  bool v110 = true;
  // Cell counts of transmit entries 0..2; every later entry gets count 0.
  std::array<int16_t, 3> counts{3, 2, 1};

  std::vector<uint8_t> Build() const {
    Bytes b;
    b.text("<<## Qm TOP Start ##>>").text(v110 ? "0110" : "0100");
    // Line code, baud rate, data bits 7, stop bits 2, parity code 3 (read as ODD), then the 32-bit
    // line options 0x0101.
    b.i16(lineCode).i32(38400).i16(7).i16(2).i32(3).i32(0x0101);
    // Correlation 0x10001 and draw style 0x20000 test that only the low 16 bits are kept, giving 1
    // and 0.
    b.i32(2).i32(4).i32(0x10001).i32(0x20000);  // idle, stamp, correlation, draw style
    if (v110) b.i32(1).i32(1);                  // display mode, key mode
    b.raw(std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44});
    if (v110) {
      // Character size 1, backlight-off time 30 and frame gap 99999.
      b.i32(1).u8(30).i32(99999);
      // 12 bytes as four 3-byte frame codes; the second code loads as {1, 0x03, 0}.
      b.raw(std::array<uint8_t, 12>{1, 0x02, 0, 1, 0x03, 0, 0, 0, 0, 1, 0x0D, 0});
      // Timer k gets set value 1000 + k, unit k and auto start -1; counter k gets 2000 + k and
      // reset flag 0.
      for (int k = 0; k < 4; ++k) b.i32(1000 + k).i16(k).i16(-1);
      for (int k = 0; k < 4; ++k) b.i32(2000 + k).i16(0);
    }
    for (int k = 0; k < kTriggerCount; ++k) {
      // Only trigger 0 is enabled, with condition 2, action 4 and line codes; the other triggers
      // carry zeros and action 1.
      b.u8(k == 0 ? 0xFF : 0).u8(k == 0 ? 2 : 0);
      // Line 0 rising, line 1 falling, line 2 both.
      b.i16(k == 0 ? 0b01'00'01 : 0).i16(k == 0 ? 0b10'10'00 : 0).u8(k == 0 ? 4 : 1);
      b.u8(v110 ? 0xC0 : 3);  // error mask, or the pattern length
      // Condition value 500 + k, action values 10 + k and 20 + k, transmit number k, matching on 2
      // lines; trigger 5's txNumber therefore loads as 5.
      b.i32(500 + k).i16(10 + k).i16(20 + k).u8(k).u8(2);
      if (v110) {
        // Pattern cells 0 and 1 are flagged with 1 and the rest with 0, with operands 0x30 + j;
        // then 8 mask bytes, 16 range bytes, and history enabled, number 2, extra 1.
        for (int j = 0; j < kPatternCells; ++j) b.u8(j < 2 ? 1 : 0).u8(0x30 + j);
        for (int j = 0; j < 8; ++j) b.u8(0x40 + j);
        for (int j = 0; j < 16; ++j) b.u8(0x50 + j);
        b.u8(0xFF).i32(2).u8(1);
      } else {
        // Version 100 has only raw pattern bytes, and the length byte written above decides how
        // many become byte cells.
        for (int j = 0; j < kPatternCells; ++j) b.u8(0x61 + j);
      }
    }
    // Each entry stores its count and then always 128 cells {1, e*16 + i}, whatever the count.
    // Entry 1's first cell is therefore {1, 16} and entry 2's is {1, 32}.
    for (int e = 0; e < kTxEntryCount; ++e) {
      const int16_t count = e < 3 ? counts[e] : 0;
      b.i16(count);
      for (int i = 0; i < 128; ++i) b.u8(1).u8(e * 16 + i);
    }
    return b.v;
  }
};

TEST_F(SettingsFileTest, Qm10AVersion110) {
  const auto path = Put("old110.vks", Qm10AFixture{}.Build());
  // The load runs over Filled(), so a field the loader sets shows a value that differs from
  // Filled(), and a field it keeps shows Filled()'s value.
  MeasurementSettings s = Filled();
  ASSERT_TRUE(LoadSettingsFile(s, path, prompter));
  EXPECT_TRUE(prompter.messages.empty());

  EXPECT_EQ(s.model, kModel10A);
  EXPECT_EQ(s.variant, 1);
  EXPECT_EQ(s.protocol, kAsync);
  EXPECT_EQ(s.lineInterface, kRs422);
  EXPECT_EQ(s.operatingMode, 2);
  EXPECT_EQ(s.simulationRole, 0);
  EXPECT_EQ(s.outputType, 0);
  EXPECT_EQ(s.displayLines, 0x00005550u);
  EXPECT_EQ(s.baudRate, 38400);
  // Data 7, stop 2, parity ODD, straight, normal; the instrument's top bits stay.
  EXPECT_EQ(s.charFormat, (0xA2D7 & 0xF000) | 0x0200 | (3 << 6) | (2 << 4) | 7);
  EXPECT_EQ(s.lineOptions, 0x0101);
  // Not in a QM-10A file; the loader sets the level to 33.
  EXPECT_EQ(s.ttlLevel, 33);
  // Only the low 5, 3 and 2 bits of these option words are cleared; the rest of Filled()'s bits
  // remain.
  EXPECT_EQ(s.spiOptions, 0x1234 & ~0x1F);
  EXPECT_EQ(s.i2cOptions, 0x4321 & ~0x7);
  EXPECT_EQ(s.modbusOptions, 0x5A5A & ~0x3);
  EXPECT_EQ(s.i2cAddress, 0);
  EXPECT_EQ(s.idleDisplay, 2);
  EXPECT_EQ(s.idleDisplayKind, 0);
  EXPECT_EQ(s.timeStampDisplay, 4);
  EXPECT_EQ(s.lineCorrelation, 1);  // low 16 bits
  EXPECT_EQ(s.lineDrawStyle, 0);
  EXPECT_EQ(s.displayMode, 1);
  EXPECT_EQ(s.keyMode, 1);
  EXPECT_EQ(s.colorCodes, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(s.charSize, 1);
  EXPECT_EQ(s.backlightOff, 30);
  EXPECT_EQ(s.frameGapTime, 99999);
  EXPECT_EQ(s.frameCodes[1], (FrameCode{1, 0x03, 0}));
  EXPECT_EQ(s.backlightDim, 1);
  EXPECT_EQ(s.backlightLevel, 6);
  EXPECT_EQ(s.signalNameStyle, 0);
  EXPECT_EQ(s.touchBuzzer, 0);
  EXPECT_EQ(s.timers[2].setValue, 1002);
  EXPECT_EQ(s.timers[2].unit, 2);
  EXPECT_EQ(s.timers[2].autoStart, -1);
  EXPECT_EQ(s.counters[3].setValue, 2003);
  EXPECT_EQ(s.counters[3].resetAtStart, 0);

  const auto& t = s.triggers[0];
  EXPECT_EQ(t.enabled, 0xFF);
  EXPECT_EQ(t.condition, 2);
  // The two packed words from the fixture come out as per-line codes 1, 2 and 3.
  EXPECT_EQ(t.lineConditions, (std::array<uint8_t, 10>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.spare1, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(t.action, 4);
  EXPECT_EQ(t.errorMask, 0xC0);
  EXPECT_EQ(t.conditionValue, 500);
  EXPECT_EQ(t.actionValue1, 10);
  EXPECT_EQ(t.actionValue2, 20);
  // Version 110 has no third action value, yet the loader sets it to 100.
  EXPECT_EQ(t.actionValue3, 100);
  EXPECT_EQ(s.triggers[5].txNumber, 5);
  EXPECT_EQ(t.matchLines, 2);
  EXPECT_EQ(t.pattern[1], (DataCell{1, 0x31}));
  EXPECT_EQ(t.pattern[2], (DataCell{0, 0x32}));
  EXPECT_EQ(t.masks[3], (PatternMask{0x46, 0x47}));
  EXPECT_EQ(t.ranges[0], (PatternRange{0x50, 0x51, 0x52, 0x53}));
  EXPECT_EQ(t.historyEnabled, 0xFF);
  EXPECT_EQ(t.historyNumber, 2);
  EXPECT_EQ(t.historyExtra, 1);

  // Packed at 0, 3 and 5 whatever the pool held before.
  EXPECT_EQ(s.txEntries[0].start, 0);
  EXPECT_EQ(s.txEntries[1].start, 3);
  EXPECT_EQ(s.txEntries[2].start, 5);
  EXPECT_EQ(s.txEntries[3].start, 6);
  EXPECT_EQ(s.txEntries[1].count, 2);
  EXPECT_EQ(s.txEntries[2].crcStart, 0);
  // Entry 0 has 3 cells, so pool cell 3 is entry 1's first cell, taken from the file.
  EXPECT_EQ(s.txCells[3], (DataCell{1, 16}));
  EXPECT_EQ(s.txCells[4], (DataCell{1, 17}));
  EXPECT_EQ(s.txCells[5], (DataCell{1, 32}));
  // Cells past the last used one (3 + 2 + 1 = 6) and the entry options, which a QM-10A file does
  // not hold, keep their earlier values.
  EXPECT_EQ(s.txCells[6], Filled().txCells[6]);  // after the last used cell: kept
  EXPECT_EQ(s.txEntries[1].options, Filled().txEntries[1].options);

  // The logic-analyser block is not in the file and is set to fixed values instead.
  EXPECT_EQ(s.laEnabled, 0);
  EXPECT_EQ(s.laSampleRate, 100000);
  EXPECT_EQ(s.laTriggerCount, 1);
  EXPECT_EQ(s.laLineConditions, (std::array<uint8_t, 16>{}));
}

TEST_F(SettingsFileTest, Qm10AVersion100KeepsWhatItDoesNotHold) {
  Qm10AFixture f;
  f.v110 = false;
  const auto before = Filled();
  MeasurementSettings s = before;
  ASSERT_TRUE(LoadSettingsFile(s, Put("old100.vks", f.Build()), prompter));
  EXPECT_EQ(s.model, kModel10A);
  EXPECT_EQ(s.displayLines, 0x00005550u);
  // Version 100 holds no timers or counters, so the values already loaded stay.
  EXPECT_EQ(s.timers, before.timers);
  EXPECT_EQ(s.counters, before.counters);
  // The display fields missing from version 100 are zeroed and the frame gap becomes 10, rather
  // than kept.
  EXPECT_EQ(s.displayMode, 0);
  EXPECT_EQ(s.keyMode, 0);
  EXPECT_EQ(s.charSize, 0);
  EXPECT_EQ(s.backlightOff, 0);
  EXPECT_EQ(s.frameGapTime, 10);
  EXPECT_EQ(s.frameCodes, (std::array<FrameCode, 4>{}));
  const auto& t = s.triggers[0];
  EXPECT_EQ(t.errorMask, before.triggers[0].errorMask);
  EXPECT_EQ(t.masks, before.triggers[0].masks);
  EXPECT_EQ(t.ranges, before.triggers[0].ranges);
  EXPECT_EQ(t.historyNumber, before.triggers[0].historyNumber);
  // Pattern length 3: cells 0..2 are byte cells, the rest empty; operands are the bytes.
  EXPECT_EQ(t.pattern[0], (DataCell{1, 0x61}));
  EXPECT_EQ(t.pattern[2], (DataCell{1, 0x63}));
  EXPECT_EQ(t.pattern[3], (DataCell{0, 0x64}));
  EXPECT_EQ(t.pattern[15], (DataCell{0, 0x70}));
  // Entry packing is the same in both QM-10A versions.
  EXPECT_EQ(s.txEntries[2].start, 5);
}

TEST_F(SettingsFileTest, Qm10ALineCodes) {
  struct Case {
    int16_t code;
    int32_t lineInterface;
    int32_t mode;
  };
  // Codes 1..4 select the interface and mode; any other code, such as 0 or 9, falls back to
  // RS-232C mode 1.
  const Case cases[] = {{1, kRs232c, 1}, {2, kRs232c, 2}, {3, kRs422, 1},
                        {4, kRs422, 2},  {0, kRs232c, 1}, {9, kRs232c, 1}};
  for (const auto& c : cases) {
    Qm10AFixture f;
    f.lineCode = c.code;
    MeasurementSettings s;
    // A default-constructed record is enough here, because only the line fields are checked.
    ASSERT_TRUE(LoadSettingsFile(s, Put("line.vks", f.Build()), prompter));
    EXPECT_EQ(s.lineInterface, c.lineInterface) << c.code;
    EXPECT_EQ(s.operatingMode, c.mode) << c.code;
  }
}

TEST_F(SettingsFileTest, Qm10AHugeCountsStayInsideThePool) {
  Qm10AFixture f;
  // 300 exceeds the 128 cells an entry carries, 32767 pushes the next start far past the pool, and
  // -5 is negative.
  f.counts = {300, 32767, -5};
  MeasurementSettings s = Filled();
  ASSERT_TRUE(LoadSettingsFile(s, Put("counts.vks", f.Build()), prompter));
  EXPECT_EQ(s.txEntries[0].count, 300);
  EXPECT_EQ(s.txEntries[1].start, 300);
  // Only the 128 carried cells are copied into entry 0's 300-cell range.
  EXPECT_EQ(s.txCells[127], (DataCell{1, 127}));     // only the 128 cells the entry carries
  EXPECT_EQ(s.txCells[128], Filled().txCells[128]);  // the rest of its range is untouched
  // Entry 1 starts at 300, so its first carried cell {1, 16} lands there.
  EXPECT_EQ(s.txCells[300], (DataCell{1, 16}));
  // Entry 3 would start at 33067: nothing lands outside the pool.
  EXPECT_TRUE(TxEntryCells(s, 2).empty());
}

// What the tool's convert does: read any version onto the defaults, repair,
// write "0202"; reading that back gives the same record.
TEST_F(SettingsFileTest, ConvertedFilesReadBackEqual) {
  Qm10AFixture old100;
  old100.v110 = false;
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"0100", old100.Build()},
      {"0110", Qm10AFixture{}.Build()},
      {"0200", CurrentLayout(Filled(), "0200")},
      {"0201", CurrentLayout(Filled(), "0201")},
      {"0202", CurrentLayout(Filled(), "0202")},
  };
  for (const auto& [version, bytes] : files) {
    MeasurementSettings first;
    // Each conversion starts from the QM-12A defaults, so the fields missing from older versions
    // come from those defaults.
    first.ResetToDefaults(kModel12A);
    ASSERT_TRUE(LoadSettingsFile(first, Put("in.vks", bytes), prompter)) << version;
    first.Normalize();
    const auto out = dir / "out.vks";
    ASSERT_TRUE(SaveSettingsFile(first, out, prompter)) << version;
    // Whatever the input version, the output is the full current size.
    EXPECT_EQ(std::filesystem::file_size(out), kSettingsFileSize);
    MeasurementSettings second;
    second.ResetToDefaults(kModel12A);
    SettingsReadReport report;
    ASSERT_TRUE(LoadSettingsFile(second, out, prompter, &report)) << version;
    EXPECT_EQ(report.version, 202);
    // Fields a file does not hold are taken from `second`, so only the stored fields must
    // round-trip unchanged.
    EXPECT_EQ(second, WithUnstoredOf(first, second)) << version;
  }
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SettingsFileTest, RefusedFilesLeaveTheRecordAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty name: the file is not created
    SettingsReadStatus status;
    const char* message;
  };
  // The marker text differs from the expected start marker, so the file is a foreign format.
  const std::vector<uint8_t> wrongMarker = Bytes{}.text("<<## TOP Start ##>>").text("0202").v;
  // Version 150 is numeric but outside the supported ranges, and "abcd" is not a number; both are
  // refused as unsupported versions.
  const std::vector<uint8_t> v150 = Bytes{}.text(kSettingsStartMarker).text("0150").i32(1).v;
  const std::vector<uint8_t> v99 = Bytes{}.text(kSettingsStartMarker).text("abcd").i32(1).v;
  const Case cases[] = {
      {"", {}, SettingsReadStatus::NotFound, kMsgSettingsNotFound},
      {"empty.vks", {}, SettingsReadStatus::WrongFormat, kMsgSettingsWrongFormat},
      {"capture.vks", wrongMarker, SettingsReadStatus::WrongFormat, kMsgSettingsWrongFormat},
      {"v150.vks", v150, SettingsReadStatus::UnsupportedVersion, kMsgSettingsVersion},
      {"text.vks", v99, SettingsReadStatus::UnsupportedVersion, kMsgSettingsVersion},
  };
  for (const auto& c : cases) {
    // An empty name means a path inside the folder that is never created.
    const auto path = *c.name ? Put(c.name, c.bytes) : dir / "missing.vks";
    test::ScriptedPrompter p;
    MeasurementSettings s = Filled();
    SettingsReadReport report;
    EXPECT_FALSE(LoadSettingsFile(s, path, p, &report)) << c.name;
    EXPECT_EQ(report.status, c.status) << c.name;
    // A refused file must leave the record completely untouched.
    EXPECT_EQ(s, Filled()) << c.name;
    ASSERT_EQ(p.messages.size(), 1u) << c.name;
    EXPECT_EQ(p.messages[0].text, c.message);
    EXPECT_EQ(p.messages[0].caption, "確認");
    EXPECT_EQ(p.messages[0].icon, Icon::Warning);
  }
}

// Something that is there but is no file: refused at once (a FIFO's open
// would wait for a writer), with a message that says what it is.
TEST_F(SettingsFileTest, InputThatIsNoFileIsRefusedAtOnce) {
  const auto fifo = dir / "p.vks";
  // A FIFO with mode 0600. A blocking open would wait for a writer, so the loader must refuse it
  // before opening.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir / "folder.vks";
  std::filesystem::create_directory(folder);
  // The FIFO and /dev/null (a character device) both get the "not a regular file" text; a folder
  // gets the "could not open" text instead.
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {fifo, "通常のファイルではない"},
      {"/dev/null", "通常のファイルではない"},
      {folder, "開けませんでした"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path.string());
    test::ScriptedPrompter p;
    MeasurementSettings s = Filled();
    SettingsReadReport report;
    EXPECT_FALSE(LoadSettingsFile(s, path, p, &report));
    // All three cases report NotFound, and the message names the path.
    EXPECT_EQ(report.status, SettingsReadStatus::NotFound);
    EXPECT_EQ(s, Filled());
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].text.find(path.string()), std::string::npos) << p.messages[0].text;
    EXPECT_NE(p.messages[0].text.find(message), std::string::npos) << p.messages[0].text;
  }
}

TEST_F(SettingsFileTest, NewerVersionSilentlyGivesQm12ADefaults) {
  // Version 300 is newer than any supported one; the byte after the version is never read as
  // settings.
  const auto bytes = Bytes{}.text(kSettingsStartMarker).text("0300").i32(320).v;
  MeasurementSettings s = Filled();
  SettingsReadReport report;
  // Treated as success with no message: the record is reset to QM-12A defaults.
  EXPECT_TRUE(LoadSettingsFile(s, Put("v300.vks", bytes), prompter, &report));
  EXPECT_EQ(report.status, SettingsReadStatus::NewerReset);
  EXPECT_TRUE(prompter.messages.empty());
  // The expected record is built the same way, so the fields that ResetToDefaults leaves alone
  // keep Filled()'s values.
  MeasurementSettings expected = Filled();
  expected.ResetToDefaults(kModel12A);
  EXPECT_EQ(s, expected);
}

TEST_F(SettingsFileTest, TruncatedFileKeepsWhatWasReadAndNamesTheFile) {
  const auto source = Filled();
  const auto full = CurrentLayout(source, "0202");
  const MeasurementSettings target = LoadTarget();
  struct Case {
    size_t length;
    std::function<void(const MeasurementSettings&)> check;
  };
  const Case cases[] = {
      // In the version text.
      {26, [&](const auto& s) { EXPECT_EQ(s, target); }},
      // Model and variant read, the protocol cut in half.
      {38,
       [&](const auto& s) {
         EXPECT_EQ(s.model, source.model);
         EXPECT_EQ(s.variant, source.variant);
         EXPECT_EQ(s.protocol, target.protocol);
         EXPECT_EQ(s.baudRate, target.baudRate);
       }},
      // Inside trigger 3.
      {201 + 2 * 94 + 40,
       [&](const auto& s) {
         EXPECT_EQ(s.counters[3].setValue, source.counters[3].setValue);
         EXPECT_EQ(s.triggers[1], WithUnstoredOf(source, target).triggers[1]);
         EXPECT_EQ(s.triggers[2].lineConditions, source.triggers[2].lineConditions);
         EXPECT_EQ(s.triggers[3], target.triggers[3]);
         // The transmit entries come after the triggers, so they stay as in the target.
         EXPECT_EQ(s.txEntries, target.txEntries);
       }},
      // Inside the cell pool: the cells are kept up to the cut.
      {1753 + 1001,
       [&](const auto& s) {
         EXPECT_EQ(s.txEntries, source.txEntries);
         EXPECT_EQ(s.txCells[499], source.txCells[499]);
         EXPECT_EQ(s.laSampleRate, target.laSampleRate);
       }},
  };
  for (const auto& c : cases) {
    const auto path = Put("cut.vks", std::vector<uint8_t>(full.begin(), full.begin() + c.length));
    test::ScriptedPrompter p;
    // Each cut starts from the same target record, so each check sees only what that cut read.
    MeasurementSettings s = target;
    SettingsReadReport report;
    // A damaged file returns false but keeps the fields read before the cut.
    EXPECT_FALSE(LoadSettingsFile(s, path, p, &report)) << c.length;
    EXPECT_EQ(report.status, SettingsReadStatus::Damaged) << c.length;
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].text.find(path.string()), std::string::npos) << p.messages[0].text;
    EXPECT_EQ(p.messages[0].icon, Icon::Warning);
    c.check(s);
  }
}

TEST_F(SettingsFileTest, EndMarkerIsNotNeeded) {
  const auto full = CurrentLayout(Filled(), "0202");
  // Removing exactly the 21 end-marker bytes still loads every field.
  const auto path = Put("noend.vks", std::vector<uint8_t>(full.begin(), full.end() - 21));
  MeasurementSettings s = LoadTarget();
  EXPECT_TRUE(LoadSettingsFile(s, path, prompter));
  EXPECT_EQ(s, WithUnstoredOf(Filled(), LoadTarget()));
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
  // A folder in the target's place: the finished stream cannot replace it.
  const auto blocked = dir / "blocked.vks";
  // The file inside must be unchanged afterwards, showing the folder was not replaced or emptied.
  std::filesystem::create_directory(blocked);
  WriteFile(blocked / "inside", {1, 2, 3});
  EXPECT_FALSE(SaveSettingsFile(Filled(), blocked, prompter));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find(blocked.string()), std::string::npos);
  EXPECT_EQ(ReadFile(blocked / "inside"), (std::vector<uint8_t>{1, 2, 3}));

  // A folder that does not exist: nothing can be created.
  EXPECT_FALSE(SaveSettingsFile(Filled(), dir / "nowhere" / "x.vks", prompter));
  EXPECT_EQ(prompter.messages.size(), 2u);

  // Only blocked.vks may remain: no temporary file and no "nowhere" folder are left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "only the blocking folder remains";

  // Saving over an existing file replaces it completely.
  const auto good = dir / "good.vks";
  // The old file is 40000 bytes of 0xEE; after the save, the exact current layout with no leftover
  // tail must remain.
  WriteFile(good, std::vector<uint8_t>(40000, 0xEE));
  ASSERT_TRUE(SaveSettingsFile(Filled(), good, prompter));
  EXPECT_EQ(ReadFile(good), CurrentLayout(Filled(), "0202"));
}

TEST_F(SettingsFileTest, RememberedSettings) {
  const auto documents = dir / "Documents";
  std::filesystem::create_directory(documents);
  const auto folder = documents / "Vornak" / "Lumarest2";

  // First start: the folder is created and the record keeps the QM-12A defaults.
  MeasurementSettings s = Filled();
  // Returns false when there is no file, but the Vornak/Lumarest2 folder is created under the
  // documents folder.
  EXPECT_FALSE(LoadRememberedSettings(documents, s, prompter));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Expected: Filled() reset to QM-12A defaults with the line table built for name style 0 and the
  // availability rebuilt.
  MeasurementSettings defaults = Filled();
  defaults.ResetToDefaults(kModel12A);
  defaults.BuildLineTable(0);
  defaults.BuildLineAvailability();
  EXPECT_EQ(s, defaults);
  EXPECT_EQ(s.lineTable[0].name, "RXD");

  // Folder present but no file yet: nothing read, nothing shown.
  EXPECT_FALSE(LoadRememberedSettings(documents, s, prompter));

  // Shut-down writes lmr2.ini; the next start reads it back and repairs it.
  MeasurementSettings saved = Filled();
  saved.idleDisplay = 9;  // out of range, repaired on load
  ASSERT_TRUE(SaveRememberedSettings(documents, saved, prompter));
  EXPECT_EQ(RememberedSettingsPath(documents), folder / "lmr2.ini");
  EXPECT_EQ(std::filesystem::file_size(folder / "lmr2.ini"), kSettingsFileSize);

  MeasurementSettings loaded;
  EXPECT_TRUE(LoadRememberedSettings(documents, loaded, prompter));
  // On load, values are repaired by Normalize and the line tables are rebuilt from the loaded name
  // style; the unstored fields come from the loaded record.
  MeasurementSettings expected = WithUnstoredOf(saved, loaded);
  expected.Normalize();
  expected.BuildLineTable(expected.signalNameStyle);
  expected.BuildLineAvailability();
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(loaded.idleDisplay, 0);
  EXPECT_EQ(loaded.protocol, kSync);
  EXPECT_TRUE(prompter.messages.empty());

  // The save creates a missing folder itself.
  std::filesystem::remove_all(documents / "Vornak");
  EXPECT_TRUE(SaveRememberedSettings(documents, saved, prompter));
  EXPECT_TRUE(std::filesystem::exists(folder / "lmr2.ini"));
}

}  // namespace
}  // namespace lmr::settings
