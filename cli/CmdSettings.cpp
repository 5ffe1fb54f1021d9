// lumarest-cli settings show|convert|new: settings files (.vks) without a window.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "Commands.h"
#include "SettingsJson.h"
#include "StderrPrompter.h"
#include "settings/SettingsFile.h"

namespace lmr::cli {
namespace {

using settings::MeasurementSettings;
using settings::SettingsReadReport;
using settings::SettingsReadStatus;

// Reads `path` the way the settings dialog does, onto the QM-12A defaults.
// False (the reason already on standard error) unless a known version was
// read completely.
bool ReadForTool(const std::string& path, MeasurementSettings& s, SettingsReadReport& report) {
  StderrPrompter prompter;
  s.ResetToDefaults(settings::kModel12A);
  settings::LoadSettingsFile(s, path, prompter, &report);
  if (report.status == SettingsReadStatus::NewerReset) {
    // The program would silently fall back to its defaults; a tool must not
    // pass those off as the file's contents.
    Complain(fmt::format("\"{}\" は新しいバージョン ({:04d}) の設定ファイルです。読み込めません。",
                         path, report.version));
    return false;
  }
  return report.status == SettingsReadStatus::Loaded;
}

int Show(const std::string& in, bool normalize) {
  MeasurementSettings s;
  SettingsReadReport report;
  if (!ReadForTool(in, s, report)) return kExitFailed;
  if (normalize) s.Normalize();
  s.BuildLineTable(s.signalNameStyle);
  s.BuildLineAvailability();
  nlohmann::ordered_json out = {{"file", in},
                                {"version", report.version},
                                {"modelName", settings::ModelName(s.model)},
                                {"normalized", normalize},
                                {"settings", SettingsToJson(s)}};
  std::printf("%s\n", out.dump(2).c_str());
  return kExitOk;
}

int Save(const MeasurementSettings& s, const std::string& out) {
  StderrPrompter prompter;
  return settings::SaveSettingsFile(s, out, prompter) ? kExitOk : kExitFailed;
}

int Convert(const std::string& in, const std::string& out) {
  MeasurementSettings s;
  SettingsReadReport report;
  if (!ReadForTool(in, s, report)) return kExitFailed;
  s.Normalize();
  return Save(s, out);
}

int New(const std::string& out, int model) {
  MeasurementSettings s;
  s.ResetToDefaults(model);
  return Save(s, out);
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  auto* group = app.add_subcommand("settings", "Settings files (.vks)");
  group->require_subcommand(1);

  struct Args {
    std::string in;
    std::string out;
    bool normalize = false;
    int model = settings::kModel12A;
  };
  static Args args;

  auto* show = group->add_subcommand("show", "Print every field of a settings file as JSON");
  show->add_option("IN", args.in, "settings file")->required();
  show->add_flag("--normalize", args.normalize,
                 "repair out-of-range values first, as the program does after loading");
  registry.Bind(show, [] { return Show(args.in, args.normalize); });

  auto* convert = group->add_subcommand(
      "convert", "Read a settings file of any accepted version and write it as version 0202");
  convert->add_option("IN", args.in, "settings file to read")->required();
  convert->add_option("OUT", args.out, "settings file to write")->required();
  registry.Bind(convert, [] { return Convert(args.in, args.out); });

  auto* create = group->add_subcommand("new", "Write the default settings of a model");
  create->add_option("OUT", args.out, "settings file to write")->required();
  create->add_option("--model", args.model, "model code")
      ->required()
      ->check(CLI::IsMember(
          {settings::kModel10A, settings::kModel12A, settings::kModel22A, settings::kModel32A}));
  registry.Bind(create, [] { return New(args.out, args.model); });
});

}  // namespace
}  // namespace lmr::cli
