// Program options: defaults, the accepted ranges of stored values, write-back.
#include <gtest/gtest.h>

#include "app/ProgramOptions.h"

namespace lmr::app {
namespace {

// Reading from a store without entries must equal a default-constructed ProgramOptions. The three
// named values pin the defaults themselves, which the equality alone would let drift together with
// the struct.
TEST(ProgramOptions, EmptyProfileGivesDefaults) {
  platform::MemoryOptionsStore store;
  ProgramOptions o = ReadProgramOptions(store);
  EXPECT_EQ(o, ProgramOptions{});
  EXPECT_EQ(o.exportLineLength, 50);
  EXPECT_EQ(o.autoSaveFileSize, 8);
  EXPECT_EQ(o.crcType, 10);
}

// A pointer to an int member lets one table check any integer field after the read.
struct RangeCase {
  const char* key;
  int64_t stored;
  int ProgramOptions::*field;
  int expected;
};

TEST(ProgramOptions, OutOfRangeValuesAreReplaced) {
  // Export line length keeps 10 and 200 but turns 5 or -3 into 10, not the default 50. The two
  // sync values and the auto-save switch turn 7, -1 and 9 into 1, while exportMojiSize 2 and
  // exportLineOut 7 fall to 0. The file size 3 or 64 falls back to 8, while 1 and 32 stay. CRC
  // type 11 and 0 fall back to 10, while 12 stays.
  const RangeCase cases[] = {
      {kKeyExportLineLength, 5, &ProgramOptions::exportLineLength, 10},
      {kKeyExportLineLength, 10, &ProgramOptions::exportLineLength, 10},
      {kKeyExportLineLength, 200, &ProgramOptions::exportLineLength, 200},
      {kKeyExportLineLength, -3, &ProgramOptions::exportLineLength, 10},
      {kKeyExportMojiSize, 1, &ProgramOptions::exportMojiSize, 1},
      {kKeyExportMojiSize, 2, &ProgramOptions::exportMojiSize, 0},
      {kKeyExportLineOut, 7, &ProgramOptions::exportLineOut, 0},
      {kKeyQmSyncRx, 7, &ProgramOptions::qmSyncRx, 1},
      {kKeyQmSyncRx, 0, &ProgramOptions::qmSyncRx, 0},
      {kKeyQmSyncTx, -1, &ProgramOptions::qmSyncTx, 1},
      {kKeyAutoSaveEnable, 9, &ProgramOptions::autoSaveEnable, 1},
      {kKeyAutoSaveFileSize, 3, &ProgramOptions::autoSaveFileSize, 8},
      {kKeyAutoSaveFileSize, 32, &ProgramOptions::autoSaveFileSize, 32},
      {kKeyAutoSaveFileSize, 64, &ProgramOptions::autoSaveFileSize, 8},
      {kKeyAutoSaveFileSize, 1, &ProgramOptions::autoSaveFileSize, 1},
      {kKeyCrcType, 11, &ProgramOptions::crcType, 10},
      {kKeyCrcType, 12, &ProgramOptions::crcType, 12},
      {kKeyCrcType, 0, &ProgramOptions::crcType, 10},
  };
  for (const auto& c : cases) {
    // A fresh store per case leaves every other key absent, so only the named value can differ
    // from its default.
    platform::MemoryOptionsStore store;
    store.ints[c.key] = c.stored;
    EXPECT_EQ(ReadProgramOptions(store).*c.field, c.expected) << c.key << " = " << c.stored;
  }
}

TEST(ProgramOptions, HexViewIsOnOnlyForOne) {
  // Unlike the sync values, the hex view is on only for exactly 1; 2 and -1 read as off.
  for (auto [stored, on] : {std::pair{1, true}, {0, false}, {2, false}, {-1, false}}) {
    platform::MemoryOptionsStore store;
    store.ints[kKeyHexView] = stored;
    EXPECT_EQ(ReadProgramOptions(store).hexView, on) << stored;
  }
}

TEST(ProgramOptions, ReadThenWriteStoresRepairedValues) {
  // Reading turns the stored 5 into 10, the hex view 5 into off and the CRC type 11 into 10. The
  // write then stores these repaired values rather than the raw ones, and the folder string passes
  // through unchanged.
  platform::MemoryOptionsStore store;
  store.ints[kKeyExportLineLength] = 5;
  store.ints[kKeyHexView] = 5;
  store.ints[kKeyCrcType] = 11;
  store.strings[kKeyAutoSaveFolder] = "/data/captures";
  WriteProgramOptions(store, ReadProgramOptions(store));
  EXPECT_EQ(store.ints[kKeyExportLineLength], 10);
  EXPECT_EQ(store.ints[kKeyHexView], 0);
  EXPECT_EQ(store.ints[kKeyCrcType], 10);
  EXPECT_EQ(store.strings[kKeyAutoSaveFolder], "/data/captures");
  // All ten values and the device-library choice are written.
  EXPECT_EQ(store.ints.size() + store.strings.size(), 12u);
}

TEST(ProgramOptions, DeviceLibraryChoiceRoundTrips) {
  // A file-based library choice with its path survives a write and a read. A stored kind of 9 is
  // no known choice and reads as kSystem.
  platform::MemoryOptionsStore store;
  ProgramOptions o;
  o.deviceLibrary = DeviceLibrary::kFile;
  o.deviceLibraryPath = "/opt/vendor/libftd2xx.so";
  WriteProgramOptions(store, o);
  EXPECT_EQ(ReadProgramOptions(store), o);
  store.ints[kKeyDeviceLibrary] = 9;
  EXPECT_EQ(ReadProgramOptions(store).deviceLibrary, DeviceLibrary::kSystem);
}

TEST(ProgramOptions, FileSizeChoices) {
  // Indexes 0 to 5 give sizes doubling from 1 to 32, while -1 and 6 fall outside and give 8. The
  // second loop checks that FileSizeIndex inverts this for every offered size.
  const int indexToSize[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {-1, 8}, {6, 8}};
  for (auto [index, size] : indexToSize) EXPECT_EQ(FileSizeForIndex(index), size) << index;
  for (int size : kFileSizeChoices) EXPECT_EQ(FileSizeForIndex(FileSizeIndex(size)), size);
}

}  // namespace
}  // namespace lmr::app
