// The one rule by which every command reads its capture file.
#include "CaptureInput.h"

#include <fmt/format.h>

#include "Commands.h"
#include "settings/MeasurementSettings.h"

namespace lmr::cli {

// `read` keeps the reader's result even after a refusal, so a caller such as Convert can still
// look at its status. Each status either returns false here or goes on to the protocol check
// below.
bool CommandCapture::Open(const std::string& in, bool partial, platform::Progress* progress) {
  read = doc->OpenCapture(in, progress);
  switch (read.status) {
    case capture::CaptureReadStatus::kOk:
      break;
    case capture::CaptureReadStatus::kTruncated:
      // The reader has said where the file ends.
      if (!partial) {
        Complain(fmt::format("「{}」は途中で切れています。読み込めた所までを使うには --partial を"
                             "付けてください。",
                             in));
        return false;
      }
      break;
    case capture::CaptureReadStatus::kWrongFormat:
      Complain(fmt::format("「{}」はキャプチャファイルではありません。", in));
      return false;
    case capture::CaptureReadStatus::kUnsupportedVersion:
    // For these two statuses nothing is written by this function; it only refuses.
    case capture::CaptureReadStatus::kCannotOpen:
      return false;
  }
  // This check is reached for a complete file and for a cut-short one accepted with --partial, so
  // both are refused when the protocol code lies outside kAsync..kModbus.
  const int32_t protocol = doc->captureInfo.settings.protocol;
  if (protocol < settings::kAsync || protocol > settings::kModbus) {
    Complain(fmt::format("「{}」のプロトコル番号 {} はこのプログラムでは扱えません"
                         "（0: ASYNC、1: SYNC、2: SPI、3: I2C、4: MODBUS）。",
                         in, protocol));
    return false;
  }
  return true;
}

// The flag writes into `partial` by reference, so the caller's bool must outlive parsing and the
// command's run.
void AddPartialFlag(CLI::App* command, bool& partial) {
  command->add_flag("--partial", partial,
                    "Use what a capture file cut short still holds (with a warning)");
}

}  // namespace lmr::cli
