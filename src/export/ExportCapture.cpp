// The export formatter's entry: variant choice, checks, the file frame.
#include "export/ExportCapture.h"

#include <cerrno>
#include <cstring>

#include "capture/Document.h"
#include "export/ExportWriter.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"

namespace lmr::exporter {

// The 10A model takes its own variant whatever the protocol; async and MODBUS share one layout,
// and any other protocol has no variant and is not written.
std::optional<Variant> VariantFor(const settings::MeasurementSettings& capture) {
  if (capture.model == settings::kModel10A) return Variant::kQm10A;
  switch (capture.protocol) {
    case settings::kAsync:
    case settings::kModbus:
      return Variant::kAsync;
    case settings::kSpi:
      return Variant::kSpi;
    case settings::kI2c:
      return Variant::kI2c;
    default:
      return std::nullopt;
  }
}

namespace {

ExportResult Refused(std::string message) {
  return {ExportStatus::kRefused, std::move(message), 0};
}

}  // namespace

ExportResult ExportCapture(const std::string& title, const capture::CaptureInfo& info,
                           const settings::MeasurementSettings& live, const ExportOptions& options,
                           platform::Progress* progress, const std::atomic<bool>* cancel) {
  const settings::MeasurementSettings& cap = info.settings;
  // Display mode 0 writes the continuous layout and 1 the frames; it comes from the live settings,
  // while the variant comes from the captured ones.
  if (live.displayMode != 0 && live.displayMode != 1)
    return {ExportStatus::kNothingToWrite, "表示モードが連続でもフレームでもないため、出力しません",
            0};
  const std::optional<Variant> variant = VariantFor(cap);
  if (!variant)
    return {ExportStatus::kNothingToWrite, "この機種の SYNC のデータはファイル出力できません", 0};

  if (options.fileType != kFileText && options.fileType != kFileCsv)
    return Refused(kMsgWrongExtension);
  if (options.lineLength < kMinLineLength) return Refused(kMsgLineLengthTooSmall);
  const int64_t held = capture::RecordCount(info, info.first, info.last);
  // The start position counts held records from 1: with held 500 and start 4, writing begins at
  // the ring index three after first, modulo the capacity, and covers 497 records.
  if (options.startPosition < 1) return Refused(kMsgStartTooSmall);
  if (options.startPosition > held) return Refused(StartTooLargeMessage(held));

  detail::Range range;
  range.startIndex = static_cast<int32_t>(
      (static_cast<int64_t>(info.first) + options.startPosition - 1) % capture::kCaptureCapacity);
  range.count = held - options.startPosition + 1;
  range.firstNumber = options.startPosition;
  const bool csv = options.fileType == kFileCsv;

  std::string reason;
  bool cancelled = false;
  // Writes into a temporary file, setting `reason` on every failure it reports; the name line and
  // an empty line come before the body.
  auto write = [&](const std::filesystem::path& temp) {
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
      reason = std::strerror(errno);
      return false;
    }
    bool ok = false;
    {
      detail::Sink out(file);
      out.Put(csv ? "FileName," : "FileName:");
      out.Put(platform::ToCp932(title));
      out.EndLine();
      out.EndLine();
      detail::ProgressTicker ticker(progress, cancel, range.count);
      const detail::Job job{info, cap, live, options, *variant, csv, range, out, ticker};
      if (live.displayMode == 0) {
        detail::WriteContinuous(job);
      } else {
        detail::WriteFrames(job);
      }
      cancelled = ticker.Cancelled();
      // A cancel makes the write fail without taking a reason from errno.
      ok = !cancelled && out.Flush() && std::fflush(file) == 0;
      if (!ok && !cancelled) reason = std::strerror(errno);
    }
    // A close error counts only when all before it succeeded, so an earlier reason is kept.
    if (std::fclose(file) != 0 && ok) {
      ok = false;
      reason = std::strerror(errno);
    }
    return ok;
  };
  bool written = false;
  try {
    written = platform::WriteFileAtomically(options.fileName, write);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // Checked before `written`, so a cancel is never reported as a failure.
  if (cancelled) return {ExportStatus::kCancelled, {}, 0};
  if (!written) {
    // With no reason found, asks why the target refused the file.
    if (reason.empty()) {
      switch (platform::SaveTargetRefusal(options.fileName)) {
        case platform::SaveRefusal::Folder:
          reason = "保存先がフォルダーです";
          break;
        case platform::SaveRefusal::ReadOnly:
          reason = "読み取り専用です";
          break;
        case platform::SaveRefusal::None:
          reason = "名前を変更できません";
          break;
      }
    }
    return {ExportStatus::kFailed,
            "ファイル「" + options.fileName.string() + "」に書き込めませんでした。(" + reason + ")",
            0};
  }
  if (progress) progress->SetPosition(100);
  return {ExportStatus::kWritten, {}, range.count};
}

ExportResult ExportCapture(const capture::CLumarestDoc& document, const ExportOptions& options,
                           platform::Progress* progress, const std::atomic<bool>* cancel) {
  return ExportCapture(document.Title(), document.captureInfo, document.settings, options,
                       progress, cancel);
}

}  // namespace lmr::exporter
