// The export formatter: writes the records of the capture record store, from
// a start position to the newest record, as a text or CSV file laid out like
// the data view (fixed blocks, or one row group per frame row).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/CaptureStore.h"
#include "export/ExportOptions.h"
#include "platform/Progress.h"
#include "settings/MeasurementSettings.h"

namespace lmr::capture {
class CLumarestDoc;
}

namespace lmr::exporter {

// The layout variant a capture is written in.
enum class Variant { kQm10A, kAsync, kSpi, kI2c };

// QM-10A captures use the QM-10A variant whatever their protocol; otherwise
// ASYNC and MODBUS the ASYNC variant, SPI and I2C their own. SYNC on another
// model has no variant.
std::optional<Variant> VariantFor(const settings::MeasurementSettings& capture);

enum class ExportStatus {
  kWritten,
  // Nothing was written and no file created: the display mode is neither
  // continuous nor frame, or the capture is SYNC on a model other than QM-10A.
  kNothingToWrite,
  // The file could not be written; `message` says why. A file that already
  // existed under the name is left as it was.
  kFailed,
  // The options do not fit the capture (start position outside the records
  // held, line length below 10, no file type); nothing was written.
  kRefused,
  // The cancel request was set: no file was created, and a file that already
  // existed under the name is left as it was.
  kCancelled,
};

struct ExportResult {
  ExportStatus status = ExportStatus::kWritten;
  std::string message;  // UTF-8; empty when written
  int64_t records = 0;  // records written
};

// Writes the file named in `options`. `title` is the document's title (UTF-8),
// `info` the capture header with the capture's settings snapshot, `live` the
// document's live settings (display mode and display lines). The layout
// follows live.displayMode: 0 continuous, 1 frame. `cancel`, when given, is
// looked at every percent of the records (it may be set from another thread).
ExportResult ExportCapture(const std::string& title, const capture::CaptureInfo& info,
                           const settings::MeasurementSettings& live, const ExportOptions& options,
                           platform::Progress* progress = nullptr,
                           const std::atomic<bool>* cancel = nullptr);
ExportResult ExportCapture(const capture::CLumarestDoc& document, const ExportOptions& options,
                           platform::Progress* progress = nullptr,
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace lmr::exporter
