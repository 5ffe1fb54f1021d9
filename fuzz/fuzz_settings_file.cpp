// Settings files from anywhere: any bytes must load without a crash or a leak,
// stay inside the record, and a record read completely must write and read
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/Archive.h"
#include "settings/SettingsFile.h"

using lmr::settings::MeasurementSettings;
using lmr::settings::SettingsReadStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto s = std::make_unique<MeasurementSettings>();
  s->ResetToDefaults(lmr::settings::kModel12A);
  lmr::platform::ArchiveReader in(std::span<const uint8_t>(data, size));
  const auto report = lmr::settings::ReadSettingsStream(*s, in);

  // What the program does next with a loaded record.
  s->Normalize();
  s->BuildLineTable(s->signalNameStyle);
  s->BuildLineAvailability();
  unsigned sum = 0;
  for (int e = 0; e < lmr::settings::kTxEntryCount; ++e) {
    for (const auto& cell : lmr::settings::TxEntryCells(*s, e)) sum += cell.code;
  }
  (void)sum;

  if (report.status == SettingsReadStatus::Loaded) {
    std::vector<uint8_t> bytes;
    {
      lmr::platform::ArchiveWriter out(bytes);
      lmr::settings::WriteSettingsStream(*s, out);
      if (!out.Close()) std::abort();
    }
    if (bytes.size() != lmr::settings::kSettingsFileSize) std::abort();
    auto back = std::make_unique<MeasurementSettings>(*s);
    lmr::platform::ArchiveReader again(bytes);
    if (lmr::settings::ReadSettingsStream(*back, again).status != SettingsReadStatus::Loaded) {
      std::abort();
    }
    if (!(*back == *s)) std::abort();
  }
  return 0;
}
