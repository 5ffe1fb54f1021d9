// lumarest-cli instrument: the instrument without a window — list the
// attached instruments, connect and report what it is, read its settings into
// a settings file, or write a settings file to it. The D2XX library comes from
// LUMAREST_D2XX, --d2xx, libftd2xx.so on the system's library path, or the
// libftdi1 backend installed with the program.
#include <array>
#include <cstdio>
#include <filesystem>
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
  // The prompter is declared before doc and link, and members are built in declaration order, so
  // it already exists when both of them, and the library load, take it.
  explicit Session(const std::string& d2xxPath)
      : doc(prompter),
        link(link::D2xxLibrary::Load(d2xxPath, prompter), prompter,
             platform::SystemClock()) {}
  // Runs on every return path of a command that holds a Session, so the link is disconnected after
  // failures too.
  ~Session() { link::Disconnect(link); }

  // Connects; false (with the reason on standard error) when it did not.
  bool Connect() {
    // The whole result is kept, so callers can read versionRead, settingsRead and firmwareVersion
    // after connecting.
    result = link::Connect(doc, link);
    return result.connected;
  }

  StderrPrompter prompter;
  capture::CLumarestDoc doc;
  link::CAnalyzerLink link;
  link::ConnectResult result;
};

// Names the link's screen state for the JSON; only the two listed states have their own names.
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
  // modelCode and screenState are atomics, read here with load().
  out["model"] = s.link.modelCode.load();
  out["modelName"] = settings::ModelName(s.link.modelCode);
  // Null in the JSON when the version was not read.
  out["firmwareVersion"] = s.result.versionRead ? nlohmann::json(s.result.firmwareVersion)
                                                : nlohmann::json(nullptr);
  out["screenState"] = s.link.screenState.load();
  out["screen"] = ScreenName(s.link.screenState);
  // The 10A is reported as the text dialect, every other model as framed.
  out["dialect"] = s.link.modelCode == settings::kModel10A ? "text" : "framed";
  out["settingsRead"] = s.result.settingsRead;
  std::printf("%s\n", out.dump(2).c_str());
  return kExitOk;
}

// The attached devices' descriptions or serial numbers, in the library's order.
std::vector<std::string> ListStrings(const link::D2xxApi& api, link::FtDword count,
                                     link::FtDword by) {
  // One zeroed 64-byte buffer per device; the pointer list keeps a null entry after the last
  // buffer.
  std::vector<std::array<char, 64>> names(count);
  std::vector<char*> list(count + 1, nullptr);
  for (size_t i = 0; i < count; ++i) {
    names[i].fill('\0');
    list[i] = names[i].data();
  }
  // Goes in as the number of buffers; the library may report fewer names listed.
  link::FtDword listed = count;
  std::vector<std::string> out(count);
  // On failure the result still holds count empty strings, so List can index both lists with the
  // same i.
  if (api.listDevices(list.data(), &listed, link::kFtListAll | by) != link::kFtOk) return out;
  for (size_t i = 0; i < std::min(listed, count); ++i) {
    // Forces a terminator in case a name filled the whole buffer.
    names[i].back() = '\0';
    out[i] = names[i].data();
  }
  return out;
}

// Whether the device can be opened now, tried and closed at once.
std::string Openable(const link::D2xxApi& api, const std::string& description,
                     const std::string& serial) {
  // Opens by serial when there is one, else by description, and closes at once so the check holds
  // no device open.
  std::string key = serial.empty() ? description : serial;
  link::FtHandle h = nullptr;
  const link::FtStatus status = api.openEx(
      key.data(), serial.empty() ? link::kFtOpenByDescription : link::kFtOpenBySerialNumber, &h);
  if (status == link::kFtOk) {
    api.close(h);
    return "yes";
  }
  if (status == link::kFtAccessDenied) return "no (permission: install 70-lumarest.rules)";
  if (status == link::kFtDeviceNotOpened) return "no (in use)";
  return "no (status " + std::to_string(status) + ")";
}

int List(const std::string& d2xx) {
  StderrPrompter prompter;
  const auto library = link::D2xxLibrary::Load(d2xx, prompter);
  // A library that failed to load, or lacks any of the three calls used below, ends the command
  // with failure and prints no list.
  if (!library->Loaded()) return kExitFailed;
  const link::D2xxApi& api = library->Api();
  if (api.listDevices == nullptr || api.openEx == nullptr || api.close == nullptr)
    return kExitFailed;
  link::FtDword count = 0;
  if (api.listDevices(&count, nullptr, link::kFtListNumberOnly) != link::kFtOk) {
    Complain("The D2XX library could not list the attached devices.");
    return kExitFailed;
  }
  // Bounds the count before ListStrings sizes its buffers from it.
  count = std::min<link::FtDword>(count, 63);
  const auto descriptions = ListStrings(api, count, link::kFtOpenByDescription);
  const auto serials = ListStrings(api, count, link::kFtOpenBySerialNumber);
  const std::string backend = std::filesystem::path(library->Path()).filename().string();
  for (size_t i = 0; i < count; ++i) {
    // Only devices whose description equals kDeviceDescription are printed. Each line is
    // tab-separated: description, serial or -, the library's file name, and whether it can be
    // opened.
    if (descriptions[i] != link::kDeviceDescription) continue;
    std::printf("%s\t%s\t%s\t%s\n", descriptions[i].c_str(),
                serials[i].empty() ? "-" : serials[i].c_str(), backend.c_str(),
                Openable(api, descriptions[i], serials[i]).c_str());
  }
  return kExitOk;
}

int ReadSettings(const std::string& d2xx, const std::string& file) {
  Session s(d2xx);
  if (!s.Connect()) return kExitFailed;
  // Connecting can succeed without the settings being read; in that case no file is written.
  if (!s.result.settingsRead) {
    Complain("The instrument's settings could not be read; nothing was written.");
    return kExitFailed;
  }
  return settings::SaveSettingsFile(s.doc.settings, file, s.prompter) ? kExitOk : kExitFailed;
}

int WriteSettings(const std::string& d2xx, const std::string& file) {
  StderrPrompter filePrompter;
  settings::MeasurementSettings loaded;
  // Starts from the 12A defaults, loads the file over them and normalizes the result. All of this
  // happens before the Session exists, so a bad file fails before the USB device is touched.
  loaded.ResetToDefaults(settings::kModel12A);
  if (!settings::LoadSettingsFile(loaded, file, filePrompter)) return kExitFailed;
  loaded.Normalize();
  Session s(d2xx);
  if (!s.Connect()) return kExitFailed;
  // The QM-10A keeps a different image; settings of the other family would
  // land in the wrong places.
  if ((loaded.model == settings::kModel10A) != (s.link.modelCode == settings::kModel10A)) {
    Complain("The file holds settings for the " + settings::ModelName(loaded.model) +
             ", the instrument is a " + settings::ModelName(s.link.modelCode) +
             "; nothing was written.");
    return kExitFailed;
  }
  // The command line shows no progress during the write.
  platform::NullProgress progress;
  auto& commands = s.link.CommandsFor(s.link.modelCode);
  // Queued read mode is set for the write, and fixed mode is restored afterwards whether the write
  // succeeded or not.
  s.link.SetReadMode(link::kReadQueued);
  const bool ok = commands.WriteSettings(link::Owner::Window, s.link.modelCode, loaded, &progress);
  s.link.SetReadMode(link::kReadFixed);
  return ok ? kExitOk : kExitFailed;
}

const Registrar registrar([](CLI::App& app, Registry& registry) {
  auto* group = app.add_subcommand("instrument", "The QM instrument over USB");
  // Given alone, instrument is rejected; one of list, info or settings must follow it.
  group->require_subcommand(1);
  // One path, shared by every subcommand, set by --d2xx on the instrument group.
  auto d2xx = std::make_shared<std::string>();
  group->add_option("--d2xx", *d2xx, "D2XX library to load (LUMAREST_D2XX takes precedence)");

  auto* list = group->add_subcommand(
      "list", "Print the attached instruments: description, serial, library, can be opened");
  registry.Bind(list, [d2xx] { return List(*d2xx); });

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
  // CLI11 checks that the file exists before WriteSettings runs.
  write->add_option("file", *writeFile, "Settings file to send")->required()->check(CLI::ExistingFile);
  registry.Bind(write, [d2xx, writeFile] { return WriteSettings(*d2xx, *writeFile); });
});

}  // namespace
}  // namespace lmr::cli
