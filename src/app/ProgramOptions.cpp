// Reading and writing the program's options with their accepted ranges.
#include "app/ProgramOptions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace lmr::app {

namespace {

// Only a missing value takes the fallback; a stored value comes back as is, and the callers below
// apply the ranges.
int64_t ReadOr(platform::OptionsStore& store, const char* key, int64_t fallback) {
  return store.ReadInt(key).value_or(fallback);
}

// A flag that is 0 or 1; anything else becomes `otherwise`.
int Flag(int64_t v, int otherwise) { return v == 0 || v == 1 ? static_cast<int>(v) : otherwise; }

}  // namespace

// Each option is read with its default and then forced into its accepted range, so a damaged or
// hand-edited store still yields usable options.
ProgramOptions ReadProgramOptions(platform::OptionsStore& store) {
  ProgramOptions o;
  // 5 becomes 10 and a value above INT32_MAX becomes INT32_MAX, so the cast to int never
  // overflows; a missing key gives 50.
  int64_t lineLength = ReadOr(store, kKeyExportLineLength, 50);
  o.exportLineLength =
      lineLength < 10 ? 10 : static_cast<int>(std::min<int64_t>(lineLength, INT32_MAX));
  o.exportMojiSize = Flag(ReadOr(store, kKeyExportMojiSize, 0), 0);
  o.exportLineOut = Flag(ReadOr(store, kKeyExportLineOut, 0), 0);
  // The synchronisation and automatic-save flags turn on for a stray value.
  o.qmSyncRx = Flag(ReadOr(store, kKeyQmSyncRx, 0), 1);
  o.qmSyncTx = Flag(ReadOr(store, kKeyQmSyncTx, 0), 1);
  o.autoSaveEnable = Flag(ReadOr(store, kKeyAutoSaveEnable, 0), 1);
  o.autoSaveFolder = store.ReadString(kKeyAutoSaveFolder).value_or("");
  // The range check runs before the cast, so a huge stored size cannot truncate into 1–32; a size
  // outside 1–32, or one AutoSaveChunkFor answers with 0, falls back to 8 MB.
  int64_t size = ReadOr(store, kKeyAutoSaveFileSize, 8);
  const bool offered =
      size >= 1 && size <= 32 && capture::AutoSaveChunkFor(static_cast<int>(size)) != 0;
  o.autoSaveFileSize = offered ? static_cast<int>(size) : 8;
  // Only exactly 1 turns hex view on; 2 or −1 leave it off.
  o.hexView = ReadOr(store, kKeyHexView, 0) == 1;
  // Only 12 is kept; everything else, including the default 0, becomes 10.
  o.crcType = ReadOr(store, kKeyCrcType, 0) == 12 ? 12 : 10;
  // A value outside 0–3 becomes kSystem, so the cast never produces a value outside those four.
  int64_t lib = ReadOr(store, kKeyDeviceLibrary, 0);
  o.deviceLibrary = lib >= 0 && lib <= 3 ? static_cast<DeviceLibrary>(lib) : DeviceLibrary::kSystem;
  o.deviceLibraryPath = store.ReadString(kKeyDeviceLibraryPath).value_or("");
  return o;
}

// Values are written unchecked; ReadProgramOptions applies the range rules again when they are
// read back.
void WriteProgramOptions(platform::OptionsStore& store, const ProgramOptions& o) {
  store.WriteInt(kKeyExportLineLength, o.exportLineLength);
  store.WriteInt(kKeyExportMojiSize, o.exportMojiSize);
  store.WriteInt(kKeyExportLineOut, o.exportLineOut);
  store.WriteInt(kKeyQmSyncRx, o.qmSyncRx);
  store.WriteInt(kKeyQmSyncTx, o.qmSyncTx);
  store.WriteInt(kKeyAutoSaveEnable, o.autoSaveEnable);
  store.WriteString(kKeyAutoSaveFolder, o.autoSaveFolder);
  store.WriteInt(kKeyAutoSaveFileSize, o.autoSaveFileSize);
  store.WriteInt(kKeyHexView, o.hexView ? 1 : 0);
  store.WriteInt(kKeyCrcType, o.crcType);
  store.WriteInt(kKeyDeviceLibrary, static_cast<int>(o.deviceLibrary));
  store.WriteString(kKeyDeviceLibraryPath, o.deviceLibraryPath);
}

// An index or size outside the table means the 8 MB entry.
constexpr int kDefaultFileSizeIndex = 3;
constexpr int kFileSizeCount = static_cast<int>(std::size(kFileSizeChoices));
// Keeps the default index pointing at 8, the same fallback size ReadProgramOptions uses.
static_assert(kFileSizeChoices[kDefaultFileSizeIndex] == 8);

// A linear search where the first matching entry wins; a size that is not listed gives index 3.
int FileSizeIndex(int sizeMb) {
  for (int i = 0; i < kFileSizeCount; ++i) {
    if (kFileSizeChoices[i] == sizeMb) return i;
  }
  return kDefaultFileSizeIndex;
}

// An index outside the table, such as −1 from an empty selection, gives the 8 MB entry.
int FileSizeForIndex(int index) {
  const bool listed = index >= 0 && index < kFileSizeCount;
  return kFileSizeChoices[listed ? index : kDefaultFileSizeIndex];
}

}  // namespace lmr::app
