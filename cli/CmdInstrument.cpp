// lumarest-cli instrument: the instrument without a window — connect and
// report what it is, read its settings into a settings file, or write a
// settings file to it. The D2XX library comes from LUMAREST_D2XX, --d2xx, or
// libftd2xx.so on the system's library path.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Commands.h"
#include "StderrPrompter.h"
#include "capture/Document.h"
#include "link/ConnectSequence.h"
#include "platform/Clock.h"
#include "settings/SettingsFile.h"

namespace lmr::cli {
namespace {

// A document and a link for one command; disconnects when it ends.
struct Session {
  explicit Session(const std::string& d2xxPath)
      : doc(prompter),
        link(link::D2xxLibrary::Load(d2xxPath, prompter), prompter,
             platform::SystemClock()) {}
  ~Session() { link::Disconnect(link); }

  // Connects; false (with the reason on standard error) when it did not.
  bool Connect() {
    result = link::Connect(doc, link);
    return result.connected;
  }

  StderrPrompter prompter;
  capture::CLumarestDoc doc;
  link::CAnalyzerLink link;
  link::ConnectResult result;
};

const char* ScreenName(int state) {
  switch (state) {
    case 10:
      return "start-up";
    case 15:
      return "screen 15";
    default:
      return "other";
  }
}

int Info(const std::string& d2xx) {
  Session s(d2xx);
  if (!s.Connect()) return kExitFailed;
  nlohmann::json out;
  out["model"] = link::g_modelCode;
  out["modelName"] = settings::ModelName(link::g_modelCode);
  out["firmwareVersion"] = s.result.versionRead ? nlohmann::json(s.result.firmwareVersion)
                                                : nlohmann::json(nullptr);
  out["screenState"] = s.link.screenState;
  out["screen"] = ScreenName(s.link.screenState);
  out["dialect"] = link::g_modelCode == settings::kModel10A ? "text" : "framed";
  out["settingsRead"] = s.result.settingsRead;
  std::printf("%s\n", out.dump(2).c_str());
  return kExitOk;
}

int ReadSettings(const std::string& d2xx, const std::string& file) {
  Session s(d2xx);
  if (!s.Connect()) return kExitFailed;
  if (!s.result.settingsRead) {
    Complain("The instrument's settings could not be read; nothing was written.");
    return kExitFailed;
  }
  return settings::SaveSettingsFile(s.doc.settings, file, s.prompter) ? kExitOk : kExitFailed;
}

int WriteSettings(const std::string& d2xx, const std::string& file) {
  StderrPrompter filePrompter;
  settings::MeasurementSettings loaded;
  loaded.ResetToDefaults(settings::kModel12A);
  if (!settings::LoadSettingsFile(loaded, file, filePrompter)) return kExitFailed;
  loaded.Normalize();
  Session s(d2xx);
  if (!s.Connect()) return kExitFailed;
  // The QM-10A keeps a different image; settings of the other family would
  // land in the wrong places.
  if ((loaded.model == settings::kModel10A) != (link::g_modelCode == settings::kModel10A)) {
    Complain("The file holds settings for the " + settings::ModelName(loaded.model) +
             ", the instrument is a " + settings::ModelName(link::g_modelCode) +
             "; nothing was written.");
    return kExitFailed;
  }
  platform::NullProgress progress;
  auto& commands = s.link.CommandsFor(link::g_modelCode);
  s.link.SetReadMode(link::kReadQueued);
  const bool ok = commands.WriteSettings(link::Owner::Window, link::g_modelCode, loaded, &progress);
  s.link.SetReadMode(link::kReadFixed);
  return ok ? kExitOk : kExitFailed;
}

const Registrar registrar([](CLI::App& app, Registry& registry) {
  auto* group = app.add_subcommand("instrument", "The QM instrument over USB");
  group->require_subcommand(1);
  auto d2xx = std::make_shared<std::string>();
  group->add_option("--d2xx", *d2xx, "D2XX library to load (LUMAREST_D2XX takes precedence)");

  auto* info = group->add_subcommand("info", "Connect and print version, model and screen as JSON");
  registry.Bind(info, [d2xx] { return Info(*d2xx); });

  auto* settingsGroup = group->add_subcommand("settings", "The instrument's measurement settings");
  settingsGroup->require_subcommand(1);
  auto readFile = std::make_shared<std::string>();
  auto* read = settingsGroup->add_subcommand("read", "Read the settings into a .vks file");
  read->add_option("file", *readFile, "Settings file to write")->required();
  registry.Bind(read, [d2xx, readFile] { return ReadSettings(*d2xx, *readFile); });
  auto writeFile = std::make_shared<std::string>();
  auto* write = settingsGroup->add_subcommand("write", "Write a .vks file to the instrument");
  write->add_option("file", *writeFile, "Settings file to send")->required()->check(CLI::ExistingFile);
  registry.Bind(write, [d2xx, writeFile] { return WriteSettings(*d2xx, *writeFile); });
});

}  // namespace
}  // namespace lmr::cli
