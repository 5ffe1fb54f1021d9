// The measurement settings record: defaults, protocol and interface rules,
// derived line tables and the repair of loaded values.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "settings/MeasurementSettings.h"

namespace lmr::settings {
namespace {

// Slot codes SD, RD, RS, ER, CS, DR, CD, CI, EX1..EX4 from a list.
uint32_t Slots(std::initializer_list<uint32_t> codes) {
  // Each code is written into the next slot in list order, starting from slot 0. Slots past the
  // end of the list keep the bits of the zero starting field, so Slots({1}) sets SD alone.
  uint32_t field = 0;
  int slot = 0;
  for (uint32_t c : codes) field = WithSlotCode(field, slot++, c);
  return field;
}

// A record with nothing left at its defaults, to see what a rule touches.
MeasurementSettings Scrambled() {
  // Derived fields, bit fields and single array entries are all set here. A test that resets this
  // record and compares it field by field therefore catches any member the reset fails to
  // overwrite.
  MeasurementSettings s;
  s.model = 999;
  s.protocol = kModbus;
  s.variant = 7;
  s.lineInterface = kTtl;
  s.operatingMode = 2;
  s.simulationRole = 1;
  s.outputType = 2;
  s.baudRate = 12345;
  // All-ones bit fields show which bits a reset rewrites and which it leaves set.
  s.charFormat = 0xFFFF;
  s.lineOptions = 0xFFFF;
  s.ttlLevel = 18;
  s.spiOptions = 0xFFFF;
  s.i2cOptions = 0xFFFF;
  s.modbusOptions = 0xFFFF;
  s.i2cAddress = 77;
  s.idleDisplay = 3;
  s.idleDisplayKind = 1;
  s.timeStampDisplay = 5;
  s.frameGapTime = 500;
  s.frameCodes[2] = {1, 0x41, 9};
  s.laEnabled = 0xFF;
  s.laSpare = 3;
  s.laSampleRate = 1000;
  s.laRange = 2;
  s.laTriggerSource = 4;
  s.laTriggerCount = 99;
  s.laLineConditions[5] = 3;
  s.lineCorrelation = 1;
  s.signalNameStyle = 1;
  s.lineDrawStyle = 1;
  s.displayLines = 0x00123456;
  s.displayMode = 1;
  s.keyMode = 1;
  s.charSize = 1;
  s.backlightDim = 5;
  s.backlightOff = 200;
  s.backlightLevel = 7;
  s.colorCodes = {1, 2, 3, 4};
  s.touchBuzzer = 1;
  s.triggers[3].enabled = 0xFF;
  s.triggers[3].errorMask = 0x12;
  s.triggers[7].pattern[0] = {1, 0x30};
  s.timers[1].setValue = 5;
  s.timers[2].reserved22 = 0;
  s.counters[0].resetAtStart = 0;
  s.txEntries[4] = {3, 4, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 2};
  s.txCells[100] = {1, 0x55};
  return s;
}

// For each of the four models, a scrambled record is reset and compared whole against a
// default-constructed record. This makes the member initializers the reference for every default.
TEST(ResetToDefaults, EveryFieldForEachModel) {
  for (int32_t model : {kModel10A, kModel12A, kModel22A, kModel32A}) {
    MeasurementSettings s = Scrambled();
    s.ResetToDefaults(model);

    MeasurementSettings expected;  // the record's initial values are the defaults
    expected.model = model;
    // Bits outside the defined fields of the bit fields are kept.
    expected.charFormat = 0xF218;
    expected.lineOptions = 0xF881;
    expected.spiOptions = 0xFFE0;
    expected.i2cOptions = 0xFFF8;
    expected.modbusOptions = 0xFFE0;
    // Derived fields and the instrument's backlight report are not defaults.
    expected.backlightLevel = s.backlightLevel;
    // The comparison can then cover only the fields a reset is expected to restore.
    expected.lineTable = s.lineTable;
    expected.lineAvailability = s.lineAvailability;
    EXPECT_EQ(s, expected) << model;
    // These are checked apart from the whole-record comparison. Since expected is
    // default-constructed too, a changed initializer would move both sides at once and still
    // compare equal.
    EXPECT_EQ(s.displayLines, 0x00AA5555u);
    EXPECT_EQ(s.triggers[3].condition, 1);
    EXPECT_EQ(s.triggers[3].errorMask, 0xFF);
    EXPECT_EQ(s.triggers[3].actionValue3, 100);
    EXPECT_EQ(s.triggers[3].matchLines, 3);
    // The scrambled record set these to 0, so reading -1 shows the reset writes them rather than
    // leaving them.
    EXPECT_EQ(s.timers[2].reserved22, -1);
    EXPECT_EQ(s.counters[0].resetAtStart, -1);
  }
}

// A model outside the four known ones still gets every ordinary default and keeps its number 500.
// displayLines stays at the scrambled 0x00123456, so the slot default is chosen per model.
TEST(ResetToDefaults, UnknownModelKeepsDisplayLines) {
  MeasurementSettings s = Scrambled();
  s.ResetToDefaults(500);
  EXPECT_EQ(s.model, 500);
  EXPECT_EQ(s.displayLines, 0x00123456u);
  EXPECT_EQ(s.baudRate, 9600);
  EXPECT_EQ(s.colorCodes, kDefaultColorCodes);
}

TEST(ApplyProtocolDefaults, Table) {
  struct Case {
    int32_t protocol;
    int32_t lineInterface;
    int32_t expInterface;
    int32_t expMode;
    int32_t expBaud;
    uint32_t expLowSlots;
  };
  // Starting point: TTL, simulation, 12345 bit/s, slots SD..CI all 3.
  const uint32_t start = 0x00AAFFFF;
  // lineInterface stays TTL in every case except SYNC, which gives RS232C, and the low slot codes
  // follow the interface argument rather than the field. ASYNC keeps mode 2. SPI and I2C set mode
  // 1 and 100000 bit/s. MODBUS sets mode 1 and 9600. SYNC writes 1 only to SD and RD and leaves
  // the other six at the starting 3.
  const Case cases[] = {
      {kAsync, kRs232c, kTtl, 2, 9600, Slots({1, 1, 1, 1, 1, 1, 1, 1})},
      {kAsync, kRs422, kTtl, 2, 9600, Slots({1, 1, 2, 2, 2, 2, 2, 2})},
      {kAsync, kTtl, kTtl, 2, 9600, Slots({1, 1, 1, 2, 1, 2, 2, 2})},
      {kSync, kTtl, kRs232c, 2, 9600, Slots({1, 1, 3, 3, 3, 3, 3, 3})},
      {kSpi, kTtl, kTtl, 1, 100000, Slots({1, 1, 1, 2, 1, 2, 2, 2})},
      {kI2c, kTtl, kTtl, 1, 100000, Slots({1, 2, 2, 2, 1, 2, 2, 2})},
      {kModbus, kRs422, kTtl, 1, 9600, Slots({1, 1, 2, 2, 2, 2, 2, 2})},
      {kModbus, kRs232c, kTtl, 1, 9600, Slots({1, 1, 1, 1, 1, 1, 1, 1})},
  };
  for (const auto& c : cases) {
    // Each case resets a QM-32A and then forces TTL, mode 2, 12345 bit/s and all-3 slots, so every
    // value the rule writes differs from what was there.
    MeasurementSettings s;
    s.ResetToDefaults(kModel32A);
    s.lineInterface = kTtl;
    s.operatingMode = 2;
    s.baudRate = 12345;
    s.displayLines = start;
    s.protocol = c.protocol;
    s.ApplyProtocolDefaults(kModel32A, c.protocol, c.lineInterface);
    EXPECT_EQ(s.lineInterface, c.expInterface) << c.protocol << "/" << c.lineInterface;
    EXPECT_EQ(s.operatingMode, c.expMode) << c.protocol << "/" << c.lineInterface;
    EXPECT_EQ(s.baudRate, c.expBaud) << c.protocol << "/" << c.lineInterface;
    EXPECT_EQ(s.displayLines & 0xFFFFu, c.expLowSlots) << c.protocol << "/" << c.lineInterface;
    EXPECT_EQ(s.displayLines >> 16, 0x00AAu) << "EX1..EX4 untouched";
  }
}

TEST(ApplyProtocolDefaults, AsyncToSpiOnQm22A) {
  MeasurementSettings s;
  s.ResetToDefaults(kModel22A);
  s.operatingMode = 2;
  // One EX slot is changed first so that the check below proves the upper half survives the switch
  // to SPI, not just that it equals the default.
  s.displayLines = WithSlotCode(s.displayLines, kSlotEx2, 1);
  const uint32_t ex = s.displayLines >> 16;
  // The dialog switches the interface to TTL and the protocol before the defaults.
  s.lineInterface = kTtl;
  s.protocol = kSpi;
  s.ApplyProtocolDefaults(kModel22A, kSpi, kTtl);
  EXPECT_EQ(s.lineInterface, kTtl);
  EXPECT_EQ(s.operatingMode, 1);
  EXPECT_EQ(s.baudRate, 100000);
  EXPECT_EQ(s.displayLines & 0xFFFFu, Slots({1, 1, 1, 2, 1, 2, 2, 2}));
  EXPECT_EQ(s.displayLines >> 16, ex);
}

// Every case requests mode 2, and only the QM-12A on TTL comes back with 1. The QM-22A on TTL
// keeps 2 with the same slot codes.
TEST(ApplyInterfaceDefaults, SlotsAndTheQm12ATtlRule) {
  struct Case {
    int32_t model;
    int32_t protocol;
    int32_t lineInterface;
    uint32_t expLowSlots;
    int32_t expMode;
  };
  // 0xFFFF is the all-3 starting low half, so "untouched" means the rule writes no SD..CI slot for
  // SPI or I2C.
  const uint32_t untouched = 0xFFFF;
  const Case cases[] = {
      {kModel12A, kAsync, kRs232c, Slots({1, 1, 1, 1, 1, 1, 1, 1}), 2},
      {kModel12A, kAsync, kRs422, Slots({1, 1, 2, 2, 2, 2, 2, 2}), 2},
      {kModel12A, kAsync, kTtl, Slots({1, 1, 1, 2, 1, 2, 2, 2}), 1},  // cannot simulate on TTL
      {kModel22A, kAsync, kTtl, Slots({1, 1, 1, 2, 1, 2, 2, 2}), 2},
      {kModel32A, kModbus, kRs422, Slots({1, 1, 2, 2, 2, 2, 2, 2}), 2},
      {kModel32A, kSpi, kRs232c, untouched, 2},  // only ASYNC and MODBUS follow the interface
      {kModel32A, kI2c, kTtl, untouched, 2},
  };
  for (const auto& c : cases) {
    MeasurementSettings s;
    s.ResetToDefaults(c.model);
    s.protocol = c.protocol;
    s.operatingMode = 2;
    s.displayLines = 0x00AAFFFF;
    s.lineInterface = c.lineInterface;
    s.ApplyInterfaceDefaults(c.model, 2, c.lineInterface);
    EXPECT_EQ(s.displayLines & 0xFFFFu, c.expLowSlots) << c.model << "/" << c.lineInterface;
    EXPECT_EQ(s.displayLines >> 16, 0x00AAu);
    EXPECT_EQ(s.operatingMode, c.expMode) << c.model << "/" << c.lineInterface;
  }
}

// The table covers how the available-line codes for all twelve slots depend on model, protocol and
// interface.
TEST(BuildLineAvailability, ByInterfaceProtocolAndModel) {
  struct Case {
    int32_t model;
    int32_t protocol;
    int32_t lineInterface;
    uint32_t expected;
  };
  // Every slot is preset to 3, so a slot the build does not change stays 3. The SYNC case shows
  // SD..CI equal that preset while EX1..EX4 become 1.
  const uint32_t previous = Slots({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
  // The QM-10A, whose traits report no external lines, gets 2 in EX1..EX4 where the other models
  // give 1. I2C differs from SPI on TTL only in RD, which turns 2.
  const Case cases[] = {
      {kModel12A, kAsync, kRs232c, Slots({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
      {kModel10A, kAsync, kRs232c, Slots({1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2})},
      {kModel10A, kAsync, kRs422, Slots({1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2})},
      {kModel22A, kSpi, kTtl, Slots({1, 1, 1, 2, 1, 2, 2, 2, 1, 1, 1, 1})},
      {kModel22A, kI2c, kTtl, Slots({1, 2, 2, 2, 1, 2, 2, 2, 1, 1, 1, 1})},
      {kModel32A, kModbus, kTtl, Slots({1, 1, 1, 2, 1, 2, 2, 2, 1, 1, 1, 1})},
      {kModel32A, kSync, kTtl, Slots({3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1})},
  };
  for (const auto& c : cases) {
    MeasurementSettings s;
    s.ResetToDefaults(c.model);
    s.protocol = c.protocol;
    s.lineInterface = c.lineInterface;
    s.lineAvailability = previous;
    s.BuildLineAvailability();
    EXPECT_EQ(s.lineAvailability, c.expected)
        << c.model << "/" << c.protocol << "/" << c.lineInterface;
  }
}

// For each case, all twelve names are checked along with the twoLetter flag, which must be 1
// exactly when a name is two characters wide. Blank names are padded with spaces, so the RI slot's
// "  " still counts as two wide. Style 1 is not two letters everywhere: SPI gives SDI, SDO and EX1
// with only SS two wide.
TEST(BuildLineTable, NamesAndWidths) {
  using Names = std::array<const char*, kLineCount>;
  struct Case {
    int32_t protocol;
    int32_t lineInterface;
    int32_t style;
    Names names;
  };
  const Case cases[] = {
      {kAsync,
       kRs232c,
       0,
       {"RXD", "TXD", "RTS", "CTS", "DTR", "DSR", "DCD", "RI", "EX1", "EX2", "EX3", "EX4"}},
      {kModbus,
       kRs232c,
       1,
       {"RD", "SD", "RS", "CS", "ER", "DR", "CD", "CI", "E1", "E2", "E3", "E4"}},
      {kAsync,
       kRs422,
       0,
       {"RXD", "TXD", "   ", "   ", "   ", "   ", "   ", "  ", "EX1", "EX2", "EX3", "EX4"}},
      {kAsync, kRs422, 1, {"RD", "SD", "  ", "  ", "  ", "  ", "  ", "  ", "E1", "E2", "E3", "E4"}},
      {kSync,
       kTtl,
       0,
       {"RXD", "TXD", "RTS", "CTS", "   ", "   ", "   ", "  ", "EX1", "EX2", "EX3", "EX4"}},
      {kAsync, kTtl, 1, {"RD", "SD", "RS", "CS", "  ", "  ", "  ", "  ", "E1", "E2", "E3", "E4"}},
      {kSpi,
       kTtl,
       1,
       {"SDI", "SDO", "SS", "SCK", "   ", "   ", "   ", "   ", "EX1", "EX2", "EX3", "EX4"}},
      {kI2c,
       kTtl,
       0,
       {"   ", "SDA", "   ", "SCL", "   ", "   ", "   ", "   ", "EX1", "EX2", "EX3", "EX4"}},
  };
  for (const auto& c : cases) {
    MeasurementSettings s;
    s.protocol = c.protocol;
    s.lineInterface = c.lineInterface;
    // BuildLineTable also records the style it was given in signalNameStyle.
    s.BuildLineTable(c.style);
    EXPECT_EQ(s.signalNameStyle, c.style);
    for (int i = 0; i < kLineCount; ++i) {
      const std::string name = c.names[i];
      EXPECT_EQ(s.lineTable[i].name, name) << c.protocol << "/" << c.lineInterface << " #" << i;
      EXPECT_EQ(s.lineTable[i].twoLetter, name.size() == 2 ? 1 : 0) << name;
    }
  }
}

// Protocol 9 matches no case, so the names built for style 0 stay, yet signalNameStyle still takes
// the new value 1.
TEST(BuildLineTable, UnknownProtocolLeavesTheTable) {
  MeasurementSettings s;
  s.BuildLineTable(0);
  const auto before = s.lineTable;
  s.protocol = 9;
  s.BuildLineTable(1);
  EXPECT_EQ(s.lineTable, before);
  EXPECT_EQ(s.signalNameStyle, 1);
}

// Each case spoils some fields on a reset QM-12A record and applies the expected repair to a copy.
// Normalize must produce exactly that copy, so it may change nothing else. Cases marked "kept"
// hold valid values that must pass through unchanged.
TEST(Normalize, RepairsEachRuleAndKeepsGoodValues) {
  struct Case {
    const char* what;
    std::function<void(MeasurementSettings&)> spoil;
    std::function<void(MeasurementSettings&)> repaired;  // expected changes from the defaults
  };
  const Case cases[] = {
      {"model", [](auto& s) { s.model = 130; }, [](auto& s) { s.model = kModel12A; }},
      {"protocol", [](auto& s) { s.protocol = 5; }, [](auto& s) { s.protocol = kAsync; }},
      {"negative protocol", [](auto& s) { s.protocol = -1; }, [](auto& s) { s.protocol = kAsync; }},
      {"variant", [](auto& s) { s.variant = 2; }, [](auto& s) { s.variant = 1; }},
      {"interface", [](auto& s) { s.lineInterface = 4; }, [](auto& s) { s.lineInterface = 1; }},
      {"mode", [](auto& s) { s.operatingMode = 0; }, [](auto& s) { s.operatingMode = 1; }},
      {"data bits", [](auto& s) { s.charFormat = 0xF21F; }, [](auto& s) { s.charFormat = 0xF218; }},
      {"7 data bits kept", [](auto& s) { s.charFormat = 0x0217; },
       [](auto& s) { s.charFormat = 0x0217; }},
      {"stop bits", [](auto& s) { s.charFormat = 0x0238; }, [](auto& s) { s.charFormat = 0x0218; }},
      {"parity 1", [](auto& s) { s.charFormat = 0x0258; }, [](auto& s) { s.charFormat = 0x0218; }},
      {"parity MP kept", [](auto& s) { s.charFormat = 0x0318; },
       [](auto& s) { s.charFormat = 0x0318; }},
      {"line options", [](auto& s) { s.lineOptions = 0x0016; },
       [](auto& s) { s.lineOptions = 0x0014; }},
      {"modbus mode and parity", [](auto& s) { s.modbusOptions = 0x0106; },
       [](auto& s) { s.modbusOptions = 0x0100; }},
      {"modbus odd kept", [](auto& s) { s.modbusOptions = 0x000D; },
       [](auto& s) { s.modbusOptions = 0x000D; }},
      {"idle", [](auto& s) { s.idleDisplay = 5; }, [](auto& s) { s.idleDisplay = 0; }},
      {"stamp", [](auto& s) { s.timeStampDisplay = 6; }, [](auto& s) { s.timeStampDisplay = 0; }},
      {"flags",
       [](auto& s) {
         // Every flag is out of range and the expected side is empty, so each returns to its reset
         // value.
         s.idleDisplayKind = 2;
         s.lineCorrelation = 2;
         s.lineDrawStyle = 3;
         s.displayMode = -1;
         s.keyMode = 2;
         s.charSize = 9;
         s.signalNameStyle = 2;
         s.touchBuzzer = 2;
       },
       [](auto&) {}},
      {"backlight",
       [](auto& s) {
         // backlightLevel 10 is clamped to 9, while backlightOff 251 and backlightDim 6 go back to
         // their defaults. The next case clamps 0 up to 1.
         s.backlightOff = 251;
         s.backlightDim = 6;
         s.backlightLevel = 10;
       },
       [](auto& s) { s.backlightLevel = 9; }},
      {"backlight level 0", [](auto& s) { s.backlightLevel = 0; },
       [](auto& s) { s.backlightLevel = 1; }},
      {"frame gap", [](auto& s) { s.frameGapTime = 60001; },
       [](auto& s) { s.frameGapTime = 60000; }},
      {"frame gap negative", [](auto& s) { s.frameGapTime = -5; },
       [](auto& s) { s.frameGapTime = 0; }},
      {"frame codes",
       [](auto& s) {
         // The first entry's flag 2 is out of range and becomes 0 with its code byte 0x41 kept.
         // The second entry, with flag 1, passes untouched.
         s.frameCodes[0] = {2, 0x41, 0};
         s.frameCodes[1] = {1, 0x42, 0};
       },
       [](auto& s) {
         s.frameCodes[0] = {0, 0x41, 0};
         s.frameCodes[1] = {1, 0x42, 0};
       }},
      {"RS422 hides RS..CI", [](auto& s) { s.lineInterface = kRs422; },
       [](auto& s) {
         // Changing only the interface makes Normalize rewrite the low slots: RS422 gives SD and
         // RD 1 and RS..CI 2, while EX1..EX4 keep the default 2.
         s.lineInterface = kRs422;
         s.displayLines = Slots({1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
       }},
      {"TTL hides ER DR CD CI only", [](auto& s) { s.lineInterface = kTtl; },
       [](auto& s) {
         s.lineInterface = kTtl;
         s.displayLines = Slots({1, 1, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2});
       }},
      {"trigger",
       [](auto& s) {
         // Trigger 2 with condition 6 returns to its defaults, enabled flag included. Trigger 5
         // keeps pattern entries 0..2, but from the {7, 9} entry at index 3 on, entries 4 and 15
         // also revert to defaults.
         s.triggers[2].enabled = 1;
         s.triggers[2].condition = 6;
         s.triggers[5].enabled = 0xFF;
         s.triggers[5].condition = 5;
         s.triggers[5].pattern[0] = {1, 0x41};
         s.triggers[5].pattern[1] = {50, 3};
         s.triggers[5].pattern[2] = {61, 1};
         s.triggers[5].pattern[3] = {7, 9};
         s.triggers[5].pattern[4] = {1, 0x42};
         s.triggers[5].pattern[15] = {1, 0x43};
       },
       [](auto& s) {
         s.triggers[5].enabled = 0xFF;
         s.triggers[5].condition = 5;
         s.triggers[5].pattern[0] = {1, 0x41};
         s.triggers[5].pattern[1] = {50, 3};
         s.triggers[5].pattern[2] = {61, 1};
       }},
  };
  for (const auto& c : cases) {
    MeasurementSettings s;
    s.ResetToDefaults(kModel12A);
    // The reset does not set backlightLevel, so it is pinned to 5 on both records before copying.
    s.backlightLevel = 5;
    MeasurementSettings expected = s;
    c.spoil(s);
    c.repaired(expected);
    s.Normalize();
    EXPECT_EQ(s, expected) << c.what;
  }
}

// The QM-10A's gap limit is 99999, so 99999 stays and 100000 is clamped to it.
TEST(Normalize, Qm10AFrameGapAndLines) {
  MeasurementSettings s;
  s.ResetToDefaults(kModel10A);
  s.backlightLevel = 5;
  s.frameGapTime = 99999;
  // Under RS232C the slots come back as 1, 0, then 1 for RS..CI, and EX1..EX4 go from 1 to 2.
  // After switching to RS422, RS..CI become 2. RD's 0 survives both passes.
  s.displayLines = Slots({1, 0, 2, 2, 0, 2, 0, 2, 1, 1, 1, 1});
  s.Normalize();
  EXPECT_EQ(s.frameGapTime, 99999);
  EXPECT_EQ(s.displayLines, Slots({1, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
  s.frameGapTime = 100000;
  s.lineInterface = kRs422;
  s.Normalize();
  EXPECT_EQ(s.frameGapTime, 99999);
  EXPECT_EQ(s.displayLines, Slots({1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

// Model numbers are 100, 120, 220 and 320. An unknown number such as 121 is named NON_MODEL, and
// TraitsOf an unknown number falls back to the QM-12A row.
TEST(ModelNameAndTraits, PerModelTable) {
  EXPECT_EQ(ModelName(100), "QM-10A");
  EXPECT_EQ(ModelName(120), "QM-12A");
  EXPECT_EQ(ModelName(220), "QM-22A");
  EXPECT_EQ(ModelName(320), "QM-32A");
  EXPECT_EQ(ModelName(121), "NON_MODEL");

  const auto& t10 = TraitsOf(kModel10A);
  EXPECT_EQ(std::vector<int32_t>(t10.protocols.begin(), t10.protocols.end()),
            std::vector<int32_t>{kAsync});
  EXPECT_EQ(t10.lineInterfaces.size(), 2u);
  EXPECT_EQ(t10.parities.size(), 3u);
  EXPECT_EQ(t10.maxArbitrarySpeed, 460800);
  EXPECT_EQ(t10.frameGapLimit, 99999);
  EXPECT_FALSE(t10.logicAnalyzer || t10.externalLines || t10.framedImage || t10.dataPlusIdle);
  EXPECT_EQ(t10.triggerLineConditions, 6);

  const auto& t12 = TraitsOf(kModel12A);
  EXPECT_FALSE(t12.simulationOnTtl);
  EXPECT_EQ(t12.laMaxSampleRate, 20000000);
  EXPECT_FALSE(t12.idleTenthMillisecond);

  const auto& t22 = TraitsOf(kModel22A);
  EXPECT_EQ(std::vector<int32_t>(t22.protocols.begin(), t22.protocols.end()),
            (std::vector<int32_t>{kAsync, kSpi, kI2c}));
  EXPECT_EQ(t22.maxArbitrarySpeed, 1024000);
  EXPECT_FALSE(t22.spiI2cOneMegabit);
  EXPECT_TRUE(t22.idleTenthMillisecond);

  const auto& t32 = TraitsOf(kModel32A);
  EXPECT_EQ(t32.protocols.size(), 4u);
  EXPECT_EQ(t32.maxArbitrarySpeed, 3150000);
  EXPECT_EQ(t32.maxListedAsyncSpeed, 921600);
  EXPECT_TRUE(t32.spiI2cOneMegabit);
  EXPECT_EQ(t32.laMaxSampleRate, 50000000);

  EXPECT_EQ(TraitsOf(500).model, kModel12A);
}

// Masks taken from one trigger are written onto a second trigger filled with condition 4 and
// spare1 {7, 7}. The first six conditions come back as they were, the last four become 0 and
// spare1 is cleared.
TEST(EdgeMasks, RoundTripAndClearing) {
  TriggerSetting t;
  t.lineConditions = {1, 2, 3, 0, 3, 1, 4, 4, 4, 4};
  t.spare1 = {9, 9};
  const EdgeMasks m = EdgeMasksOf(t);
  EXPECT_EQ(m.rising, (1u << 0) | (1u << 4) | (1u << 8) | (1u << 10));
  EXPECT_EQ(m.falling, (1u << 3) | (1u << 5) | (1u << 9));
  TriggerSetting back;
  back.lineConditions.fill(4);
  back.spare1 = {7, 7};
  SetEdgeLineConditions(back, m);
  EXPECT_EQ(back.lineConditions, (std::array<uint8_t, 10>{1, 2, 3, 0, 3, 1, 0, 0, 0, 0}));
  EXPECT_EQ(back.spare1, (std::array<uint8_t, 2>{0, 0}));
}

// Each entry's first two values are a start and a count into txCells. A range running past the
// pool is cut at its end, so start 13820 with count 10 yields 4 cells. A negative start, a start
// beyond the pool, a negative count or entry index 50 each yield an empty span.
TEST(TxEntryCells, StaysInsideThePool) {
  MeasurementSettings s;
  s.txEntries[0] = {0, 3, {}, 0, 0};
  s.txEntries[1] = {13820, 10, {}, 0, 0};
  s.txEntries[2] = {-4, 10, {}, 0, 0};
  s.txEntries[3] = {20000, 1, {}, 0, 0};
  s.txEntries[4] = {5, -1, {}, 0, 0};
  EXPECT_EQ(TxEntryCells(s, 0).size(), 3u);
  EXPECT_EQ(TxEntryCells(s, 1).size(), 4u);
  EXPECT_EQ(TxEntryCells(s, 1).data(), s.txCells.data() + 13820);
  EXPECT_TRUE(TxEntryCells(s, 2).empty());
  EXPECT_TRUE(TxEntryCells(s, 3).empty());
  EXPECT_TRUE(TxEntryCells(s, 4).empty());
  EXPECT_TRUE(TxEntryCells(s, 50).empty());
}

}  // namespace
}  // namespace lmr::settings
