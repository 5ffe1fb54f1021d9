// The program's own options kept in the user's profile: export, automatic-save,
// remote-synchronisation, display and device-library choices, with the ranges
// each value accepts when it is read back.
#pragma once

#include <cstdint>
#include <string>

#include "capture/AutoSave.h"
#include "platform/OptionsStore.h"

namespace lmr::app {

// Which D2XX library the program loads.
enum class DeviceLibrary : int {
  kSystem = 0,     // the vendor's libftd2xx.so from the system's library path
  kSimulated = 1,  // the simulated instrument built with the program
  kFile = 2,       // a library file the user chose
  kLibftdi = 3,    // the program's own backend over the packaged libftdi1
};

struct ProgramOptions {
  int exportLineLength = 50;
  int exportMojiSize = 0;
  int exportLineOut = 0;
  int qmSyncRx = 0;
  int qmSyncTx = 0;
  int autoSaveEnable = 0;
  std::string autoSaveFolder;
  int autoSaveFileSize = 8;
  bool hexView = false;
  int crcType = 10;
  DeviceLibrary deviceLibrary = DeviceLibrary::kSystem;
  std::string deviceLibraryPath;

  bool operator==(const ProgramOptions&) const = default;
};

// Names of the stored values.
inline constexpr const char* kKeyExportLineLength = "ExportLineLength";
inline constexpr const char* kKeyExportMojiSize = "ExportMojiSize";
inline constexpr const char* kKeyExportLineOut = "ExportLineOut";
inline constexpr const char* kKeyQmSyncRx = "QmSyncRxFlg";
inline constexpr const char* kKeyQmSyncTx = "QmSyncTxFlg";
inline constexpr const char* kKeyAutoSaveEnable = "AutoSaveEnableFlg";
inline constexpr const char* kKeyAutoSaveFolder = "AutoSaveFolder";
inline constexpr const char* kKeyAutoSaveFileSize = "AutoSaveFileSize";
inline constexpr const char* kKeyHexView = "HexView";
inline constexpr const char* kKeyCrcType = "CrcType";
inline constexpr const char* kKeyDeviceLibrary = "DeviceLibrary";
inline constexpr const char* kKeyDeviceLibraryPath = "DeviceLibraryPath";

// Reads every value; a missing value takes its default and a value outside its
// accepted range is replaced the way the program always has (see the .cpp).
ProgramOptions ReadProgramOptions(platform::OptionsStore& store);
// Writes every value back (the hexadecimal flag as 0 or 1).
void WriteProgramOptions(platform::OptionsStore& store, const ProgramOptions& options);

// The file-size entries of the environment dialog: index ↔ megabytes.
inline constexpr const auto& kFileSizeChoices = capture::kAutoSaveFileSizes;
int FileSizeIndex(int sizeMb);
int FileSizeForIndex(int index);

}  // namespace lmr::app
