// lumarest-cli settings show|convert|new|set: settings files (.vks) without a window.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "SettingsJson.h"
#include "StderrPrompter.h"
#include "settings/FieldAssign.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPages.h"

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
  // Defaults are set before loading, so any field the file does not set keeps the QM-12A value.
  s.ResetToDefaults(settings::kModel12A);
  settings::LoadSettingsFile(s, path, prompter, &report);
  if (report.status == SettingsReadStatus::NewerReset) {
    // The program would silently fall back to its defaults; a tool must not
    // pass those off as the file's contents.
    Complain(fmt::format("\"{}\" は新しいバージョン ({:04d}) の設定ファイルです。読み込めません。",
                         path, report.version));
    return false;
  }
  // Every status other than Loaded fails as well; the loader's prompter is expected to have
  // printed the reason.
  return report.status == SettingsReadStatus::Loaded;
}

int Show(const std::string& in, bool normalize) {
  MeasurementSettings s;
  SettingsReadReport report;
  if (!ReadForTool(in, s, report)) return kExitFailed;
  // Without --normalize, out-of-range values are shown as read.
  if (normalize) s.Normalize();
  // The line table and line availability are built before conversion, so the JSON shows them for
  // the file's model.
  s.BuildLineTable(s.signalNameStyle);
  s.BuildLineAvailability();
  // ordered_json keeps the keys in the order written here.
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
  // Convert always normalises before saving, so repaired values are what gets written.
  s.Normalize();
  return Save(s, out);
}

int New(const std::string& out, int model) {
  MeasurementSettings s;
  // The model was already checked against the four known codes at registration.
  s.ResetToDefaults(model);
  return Save(s, out);
}

// Keeps the pages' messages; the first one is the reason a value was refused.
class RecordingPrompter final : public platform::Prompter {
 public:
  platform::Answer Message(const std::string& text, const std::string&, platform::Icon,
                           platform::Buttons) override {
    // Every message is recorded and answered Ok, so the pages never wait for input.
    messages.push_back(text);
    return platform::Answer::Ok;
  }
  void Busy(bool) override {}
  void Pump() override {}
  std::vector<std::string> messages;
};

// Changes fields the way a user would on the dialog's pages after "ファイル読出",
// then stores the pages as "ファイル保存" does; a refused value writes nothing.
int Set(const std::string& in, const std::string& out, const std::vector<std::string>& fields) {
  auto pages = std::make_unique<settings::SettingsPages>();
  SettingsReadReport report;
  if (!ReadForTool(in, pages->settings, report)) return kExitFailed;
  // The settings are normalised before LoadPages, as after a load in the dialog.
  pages->settings.Normalize();
  pages->LoadPages();
  RecordingPrompter prompter;
  for (const std::string& field : fields) {
    // The split is at the first '=', so the value part may itself contain '='.
    size_t eq = field.find('=');
    if (eq == std::string::npos) {
      Complain(fmt::format("\"{}\": FIELD=VALUE の形で指定してください。", field));
      return kExitUsage;
    }
    // When AssignField gives no reason, the first message the pages recorded is shown instead.
    auto result = settings::AssignField(*pages, field.substr(0, eq), field.substr(eq + 1), prompter);
    if (!result.ok) {
      Complain(result.reason.empty() ? prompter.messages.front() : result.reason);
      return kExitFailed;
    }
  }
  // A value refused when collecting the pages ends the command before Save, so the output file is
  // not written.
  if (!pages->CollectPages(prompter)) {
    Complain(prompter.messages.front());
    return kExitFailed;
  }
  return Save(pages->settings, out);
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  auto* group = app.add_subcommand("settings", "Settings files (.vks)");
  group->require_subcommand(1);

  struct Args {
    std::string in;
    std::string out;
    std::vector<std::string> fields;
    bool normalize = false;
    int model = settings::kModel12A;
  };
  // static lets the capture-free callbacks reach the parsed values after registration returns; all
  // four subcommands share these fields.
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

  auto* set = group->add_subcommand(
      "set", "Change fields as the settings dialog's pages would, with their checks and messages");
  set->add_option("IN", args.in, "settings file to read")->required();
  set->add_option("OUT", args.out, "settings file to write")->required();
  set->add_option("FIELD=VALUE", args.fields,
                  "a path into \"settings\" of settings show (baudRate, timers[0].setValue, "
                  "triggers[2].action) and a number")
      ->required();
  registry.Bind(set, [] { return Set(args.in, args.out, args.fields); });
});

}  // namespace
}  // namespace lmr::cli
