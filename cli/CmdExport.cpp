// lumarest-cli export: writes a capture file's records as a text or CSV
// export, with the export dialog's checks and messages.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "CaptureInput.h"
#include "Commands.h"
#include "capture/Document.h"
#include "export/ExportCapture.h"
#include "platform/HexDigits.h"

namespace lmr::cli {
namespace {

// Holds the parsed command line. Line length and start stay strings here, so the export checks
// below parse them and give the dialog's own messages.
struct ExportArgs {
  std::string in, out;
  bool partial = false;
  bool frame = false;
  std::string lineLength = "50";
  bool halfWidth = false;
  bool controlLines = false;
  std::string start = "1";
  bool time = false;
  std::string displayLines = "0x00AA5555";
  std::optional<std::string> title;
};

int RunExport(const ExportArgs& a) {
  // Parsed before the capture is opened, so a malformed value is a usage error and no capture file
  // is read.
  auto displayLines = platform::ParseHex(a.displayLines, {.prefix = true});
  if (!displayLines) {
    Complain("--display-lines takes a hexadecimal number such as 0x00AA5555");
    return kExitUsage;
  }
  CommandCapture input;
  if (!input.Open(a.in, a.partial)) return kExitFailed;
  const capture::CLumarestDoc& doc = *input.doc;

  // The export dialog's checks, in its order.
  exporter::ExportOptions options;
  options.fileName = a.out;
  // Each check returns a message on failure, and the command stops there. On success a check fills
  // its option; CheckLineLength, for example, writes options.lineLength.
  if (auto m = exporter::CheckFileName(a.out)) {
    Complain(m->text);
    return kExitFailed;
  }
  options.fileType = exporter::FileTypeOf(a.out);
  if (auto m = exporter::CheckLineLength(a.lineLength, options.lineLength)) {
    Complain(m->text);
    return kExitFailed;
  }
  const capture::CaptureInfo& info = input.Info();
  // The number of records the capture holds from info.first to info.last; the start number is
  // checked against this count.
  const int64_t held = capture::RecordCount(info, info.first, info.last);
  if (auto m = exporter::CheckStartPosition(a.start, held, options.startPosition)) {
    Complain(m->text);
    return kExitFailed;
  }
  // The options take 1 or 0 rather than bool.
  options.halfWidth = a.halfWidth ? 1 : 0;
  options.time = a.time ? 1 : 0;
  // The dialog offers control lines only for captures that carry them.
  options.controlLines = a.controlLines && info.settings.lineCorrelation != 0 ? 1 : 0;

  // A copy, so the layout and display lines chosen on the command line reach the export without
  // changing the document's settings.
  settings::MeasurementSettings live = doc.settings;
  live.displayMode = a.frame ? 1 : 0;
  live.displayLines = *displayLines;
  // Without --title the document's title is used.
  const std::string title = a.title ? *a.title : doc.Title();
  exporter::ExportResult r = exporter::ExportCapture(title, info, live, options);
  // Only kWritten succeeds. Every other listed status leaves the switch, prints the export's own
  // message and fails.
  switch (r.status) {
    case exporter::ExportStatus::kWritten:
      return kExitOk;
    case exporter::ExportStatus::kNothingToWrite:
    case exporter::ExportStatus::kFailed:
    case exporter::ExportStatus::kRefused:
    case exporter::ExportStatus::kCancelled:
      break;
  }
  Complain(r.message);
  return kExitFailed;
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  // Shared, so the storage that CLI11 parses into stays alive inside the bound run function after
  // registration returns.
  auto a = std::make_shared<ExportArgs>();
  auto* cmd = app.add_subcommand("export", "Write a capture as a text (.txt) or CSV (.csv) export");
  cmd->add_option("IN", a->in, "Capture file (.VKD)")->required();
  cmd->add_option("OUT", a->out, "Export file; its extension (txt or csv) picks the type")
      ->required();
  cmd->add_flag("--frame", a->frame, "Frame layout instead of the continuous layout");
  cmd->add_option("--line-length", a->lineLength, "Records per block / cells per row (>= 10)");
  cmd->add_flag("--half-width", a->halfWidth, "Half-width character cells");
  cmd->add_flag("--control-lines", a->controlLines, "Also write the control-line lines");
  cmd->add_option("--start", a->start, "Number of the first record, from 1");
  cmd->add_flag("--time", a->time,
                "Lead each block or row with its first record's time (CSV: a first column)");
  cmd->add_option("--display-lines", a->displayLines,
                  "Display-line slots (hex, default 0x00AA5555)");
  // Stays empty unless given, which makes RunExport fall back to the document's title.
  cmd->add_option("--title", a->title, "Title in the file's first line (default: IN's name)");
  AddPartialFlag(cmd, a->partial);
  registry.Bind(cmd, [a] { return RunExport(*a); });
});

}  // namespace
}  // namespace lmr::cli
