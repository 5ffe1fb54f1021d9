// lumarest-cli instrument receive | monitor | files | screen | firmware: the
// instrument's captured data, a live measurement, its stored files, its
// screen and its firmware, without a window. Registers under the
// "instrument" group of CmdInstrument.cpp and uses its --d2xx option.
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Commands.h"
#include "StderrPrompter.h"
#include "capture/AutoSave.h"
#include "capture/Document.h"
#include "link/ConnectSequence.h"
#include "link/Firmware.h"
#include "link/FirmwareFile.h"
#include "link/Monitor.h"
#include "link/Reception.h"
#include "link/ScreenCapture.h"
#include "link/StoredFiles.h"
#include "platform/Archive.h"
#include "platform/Cp932.h"

namespace lmr::cli {
namespace {

// Questions are answered yes when the user said so on the command line.
class AnsweringPrompter final : public platform::Prompter {
 public:
  // yes_ decides whether confirmation questions are answered automatically; only Firmware passes
  // its --yes value here, and every other command builds its Session with false.
  explicit AnsweringPrompter(bool yes) : yes_(yes) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override {
    // Plain notices (an Ok button only) and every question when yes_ is false are passed to the
    // StderrPrompter, which decides the answer there.
    if (buttons == platform::Buttons::Ok || !yes_)
      return stderr_.Message(text, caption, icon, buttons);
    // The question is echoed to standard error with " -> yes" so the log shows what was agreed to.
    Complain(text + " -> yes");
    // An OK/Cancel question gets Answer::Ok and any other button set gets Answer::Yes; for
    // example, OkCancel with yes_ true returns Ok without reading any input.
    return buttons == platform::Buttons::OkCancel ? platform::Answer::Ok : platform::Answer::Yes;
  }
  // Busy and Pump do nothing in this prompter.
  void Busy(bool) override {}
  void Pump() override {}

 private:
  bool yes_;
  // Receives every message that Message does not answer itself.
  StderrPrompter stderr_;
};

// A progress bar on standard error when it is a terminal; nothing otherwise.
class TerminalProgress final : public platform::Progress {
 public:
  // Standard error (descriptor 2) is tested once; when it is not a terminal, SetPosition draws
  // nothing at all.
  TerminalProgress() : tty_(::isatty(2) != 0) {}
  // The newline is written only after a bar was drawn, so the next line on standard error does not
  // start on the bar's line.
  ~TerminalProgress() override {
    if (drawn_) std::fputc('\n', stderr);
  }
  void SetRange(int low, int high) override { low_ = low, high_ = high; }
  void SetPosition(int pos) override {
    // An empty or inverted range would divide by zero or by a negative span, so nothing is drawn
    // for it.
    if (!tty_ || high_ <= low_) return;
    // The product is formed in 64 bits so that large ranges cannot overflow; for example, low 0,
    // high 200 and pos 50 give 25, and positions outside the range are clamped to 0 or 100.
    int percent = static_cast<int>(100LL * (pos - low_) / (high_ - low_));
    percent = std::clamp(percent, 0, 100);
    // Redrawing happens only when the whole percent changes, so a long run of positions does not
    // rewrite the terminal each time.
    if (percent == shown_) return;
    shown_ = percent;
    drawn_ = true;
    // One '#' stands for each 2 percent, and the bar is padded with '.' to 50 columns; 37% gives
    // 18 '#' and 32 '.'. The leading '\r' draws over the previous bar.
    std::string bar(static_cast<std::size_t>(percent / 2), '#');
    bar.resize(50, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
  }

 private:
  bool tty_;
  bool drawn_ = false;
  // shown_ starts at -1 so that the first position is drawn, even when it is 0%.
  int low_ = 0, high_ = 100, shown_ = -1;
};

// Members are initialised in declaration order, and prompter is declared first because doc and
// link take it by reference in the initialiser list. The D2xx library is loaded from the --d2xx
// path, which is an empty string when the option was not given.
struct Session {
  Session(const std::string& d2xx, bool yes)
      : prompter(yes),
        doc(prompter),
        link(link::D2xxLibrary::Load(d2xx, prompter), prompter, platform::SystemClock()) {}
  AnsweringPrompter prompter;
  capture::CLumarestDoc doc;
  link::CAnalyzerLink link;
};

// A connected session that leaves remote mode when it ends.
struct Connected : Session {
  // Confirmations are never answered automatically for receive and monitor.
  explicit Connected(const std::string& d2xx) : Session(d2xx, false) {}
  // Runs on every return from Receive and Monitor, including the early failure returns.
  ~Connected() { link::Disconnect(link); }
  // Only the connected flag of the connect sequence's result is used.
  bool Connect() { return link::Connect(doc, link).connected; }
};

// Both view interfaces are implemented with empty bodies, so one object can serve reception and
// monitoring with nothing displayed.
struct NoView final : link::ReceptionView, link::MonitorView {
  void Relayout() override {}
  void RefreshPanes() override {}
  void Invalidate() override {}
  void ReloadLogic() override {}
  void DrawNewRows() override {}
  void DrawLiveIdle(uint32_t) override {}
  void RefreshStatus() override {}
  void RefreshFrame() override {}
  void SetScrollEnabled(bool) override {}
  void AdvanceModbusTracking(const link::ModbusRedraws&) override {}
  void ResetModbusTracking() override {}
};

// Connects, receives the captured records with a progress bar, writes them to out and prints the
// record count.
int Receive(const std::string& d2xx, const std::string& out) {
  Connected s(d2xx);
  if (!s.Connect()) return kExitFailed;
  TerminalProgress progress;
  NoView view;
  link::BlockDecoder decoder;
  // complete is false when the transfer broke off before the end.
  bool complete = link::ReceiveOnlineDataCommand(s.link, s.doc, progress, view, decoder);
  // What arrived is kept even when the transfer broke off.
  if (s.doc.captureInfo.Empty()) return kExitFailed;
  // A capture that cannot be written fails before the count is printed.
  if (!s.doc.SaveCapture(out)) return kExitFailed;
  // last is the index of the last record, so last = 99 prints "100 records".
  std::printf("%lld records\n", static_cast<long long>(s.doc.captureInfo.last + 1));
  // A partial transfer still leaves its file written, but it exits with failure.
  return complete ? kExitOk : kExitFailed;
}

int Monitor(const std::string& d2xx, double seconds, const std::string& out,
            const std::string& autoSaveFolder, int fileSize) {
  // The order is connect, start, wait for measuring, measure, stop, then save. Failing to connect
  // or start ends the command before anything is saved.
  Connected s(d2xx);
  if (!s.Connect()) return kExitFailed;
  NoView view;
  capture::AutoSaveSetup setup;
  setup.folder = autoSaveFolder;
  setup.prompter = &s.prompter;
  link::CMonitor monitor(s.link, s.doc, view, setup);
  // Automatic saving is enabled only when --auto-save named a folder; fileSize is one of 1, 2, 4,
  // 8, 16 or 32, as checked at registration.
  monitor.options = {!autoSaveFolder.empty(), autoSaveFolder, fileSize};
  // A block the instrument could not send again leaves a hole: it is named,
  // and the run fails.
  monitor.onRecordsLost = [](const link::LostRecords& lost) {
    Complain(link::LostRecordsMessage(lost));
  };
  // If the start request is refused, the command ends before any polling.
  if (!monitor.RequestStart()) return kExitFailed;
  using Clock = std::chrono::steady_clock;
  // Each tick advances the monitor by one timer step and sleeps 1 ms so the loop does not spin. It
  // returns false once the link reports kMonitorFailed.
  auto tick = [&] {
    monitor.OnTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.link.monitorState != link::kMonitorFailed;
  };
  // The wait for the measurement to start is capped at 10 seconds.
  auto started = Clock::now();
  // The start happens at the next idle reply; then measure for the time asked.
  while (s.link.runState != link::kRunMeasuring &&
         Clock::now() - started < std::chrono::seconds(10))
    if (!tick()) return kExitFailed;
  // This is reached when the 10 seconds passed without the run state becoming kRunMeasuring.
  if (s.link.runState != link::kRunMeasuring) {
    Complain("The measurement did not start.");
    return kExitFailed;
  }
  // A double duration keeps fractional values, so --seconds 2.5 measures for two and a half
  // seconds.
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  // The loop ends early if the instrument stops measuring by itself. A failing tick uses break
  // rather than return, so what was captured is still saved.
  while (Clock::now() < until && s.link.runState == link::kRunMeasuring)
    if (!tick()) break;
  // A stop is requested only while the run is still measuring, and the wait for it to take effect
  // is capped at a further 10 seconds.
  if (s.link.runState == link::kRunMeasuring) {
    monitor.RequestStop();
    auto limit = Clock::now() + std::chrono::seconds(10);
    while (s.link.runState == link::kRunMeasuring && Clock::now() < limit)
      if (!tick()) break;
  }
  capture::WaitForAutoSave(s.doc.captureInfo);
  // The capture is written even when the run failed or records were lost; only the exit code
  // tells.
  bool saved = s.doc.SaveCapture(out);
  std::printf("%lld records\n", static_cast<long long>(s.doc.captureInfo.last + 1));
  // Success needs the file saved, the run no longer measuring and no lost records reported.
  return saved && s.link.runState != link::kRunMeasuring && monitor.lost.empty() ? kExitOk
                                                                                 : kExitFailed;
}

// Answers the overwrite question from --overwrite without asking the user; status text and button
// changes are ignored.
struct FilesView final : link::StoredFilesView {
  explicit FilesView(bool overwrite) : overwrite_(overwrite) {}
  void SetStatus(const std::string&) override {}
  void SetReceiveEnabled(bool) override {}
  // Without --overwrite the name is reported as skipped and SkipAll is returned; with it,
  // OverwriteAll is returned.
  link::OverwriteAnswer AskOverwrite(const std::string& name) override {
    if (!overwrite_) Complain(name + " exists: skipped (--overwrite replaces it)");
    return overwrite_ ? link::OverwriteAnswer::OverwriteAll : link::OverwriteAnswer::SkipAll;
  }

 private:
  bool overwrite_;
};

// A null wanted prints the listing as JSON. Otherwise the named or numbered files are fetched into
// the folder to.
int Files(const std::string& d2xx, const std::vector<std::string>* wanted, const std::string& to,
          bool overwrite) {
  // A Session is used here, not Connected, so no connect sequence runs. Remote mode is left only
  // by the guard below, once Begin has succeeded.
  Session s(d2xx, false);
  FilesView view(overwrite);
  TerminalProgress progress;
  // The listing's layout depends on the model, which the version reply tells.
  int32_t version = 0, model = 0;
  // The version is read through the commands for the current modelCode; a failed read is reported
  // as no instrument found.
  if (!s.link.CommandsFor(s.link.modelCode).ReadVersion(version, model)) {
    Complain(link::kMsgNoAnalyzer);
    return kExitFailed;
  }
  // The model from the reply replaces modelCode before CStoredFiles reads the listing.
  s.link.modelCode = model;
  link::CStoredFiles files(s.link, view, progress);
  if (!files.Begin()) return kExitFailed;
  // The guard is declared after Begin succeeds, so Disconnect runs on every return from this point
  // on, but not when Begin fails.
  struct LeaveRemote {
    link::CAnalyzerLink& l;
    ~LeaveRemote() { link::Disconnect(l); }
  } leave{s.link};
  // A listing that broke off has said why; a part of the list is no answer.
  if (files.LastListing() != link::kStoredDone) return kExitFailed;
  const auto& rows = files.List().rows();
  // Each row becomes an object with four string fields, printed as a JSON array indented by 2.
  if (!wanted) {
    // The instrument's texts are cp932: shown as UTF-8, never as raw bytes.
    auto text = [](const std::string& t) { return platform::FromCp932(t); };
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : rows)
      list.push_back({{"number", text(r.number)},
                      {"name", text(r.name)},
                      {"created", text(r.created)},
                      {"size", text(r.size)}});
    std::printf("%s\n", list.dump(2).c_str());
    return kExitOk;
  }
  // Every row that matches an argument is added, so one argument may select several rows. An
  // argument that matches nothing fails the whole command before anything is fetched.
  std::vector<std::size_t> selected;
  for (const auto& w : *wanted) {
    bool found = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Stored names can carry trailing spaces; after trimming, "DATA1" matches "DATA1   ".
      std::string name = rows[i].name;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // Only an argument of one to four decimal digits is tried as a number. It is compared as an
      // integer, so "007" matches a row numbered 7.
      const bool number =
          !w.empty() && w.size() <= 4 && w.find_first_not_of("0123456789") == std::string::npos;
      if (w == name || (number && std::stoi(w) == std::stoi(rows[i].number))) {
        selected.push_back(i);
        found = true;
      }
    }
    if (!found) {
      Complain("No stored file " + w);
      return kExitFailed;
    }
  }
  // A file that could not be written (or whose name was refused) fails the
  // command even though the others were fetched.
  const int result = files.ReceiveSelectedFiles(selected, to);
  return result == link::kStoredDone && files.FilesNotWritten() == 0 ? kExitOk : kExitFailed;
}

// Writes the screen as an 8-bit RGB PNG of kScreenWidth by kScreenHeight pixels. It returns false
// if the file cannot be opened, encoding fails or closing fails.
bool WritePng(const std::string& path, const link::ScreenPicture& picture) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng jumps back here on an error: ok becomes false, and execution continues to the cleanup
  // below.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, link::kScreenWidth, link::kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(3 * link::kScreenWidth);
    for (int y = 0; y < link::kScreenHeight; ++y) {
      for (int x = 0; x < link::kScreenWidth; ++x) {
        // Each pixel holds red in bits 0-7, green in bits 8-15 and blue in bits 16-23; 0x00FF8000
        // gives R 0x00, G 0x80 and B 0xFF.
        uint32_t c = picture.At(x, y);
        row[3 * x] = static_cast<png_byte>(c), row[3 * x + 1] = static_cast<png_byte>(c >> 8);
        row[3 * x + 2] = static_cast<png_byte>(c >> 16);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  // Runs on the success and failure paths alike, so the libpng structures are always released.
  png_destroy_write_struct(&png, &info);
  // fclose is checked as well, so a failure while flushing fails the write even when encoding
  // succeeded.
  return std::fclose(f) == 0 && ok;
}

// No connect sequence runs here. scroll selects the scrolled screen, and any result other than
// Complete fails without writing a file.
int Screen(const std::string& d2xx, const std::string& out, bool scroll) {
  Session s(d2xx, false);
  link::CScreenCapture screen(s.link);
  if (screen.CaptureScreen(scroll) != link::CScreenCapture::Result::Complete) return kExitFailed;
  if (!WritePng(out, screen.Picture())) {
    Complain("Cannot write " + out);
    return kExitFailed;
  }
  return kExitOk;
}

struct UpdateView final : link::FirmwareView {
  // Status text goes to standard error; the changes to controls and to the cancel button are
  // ignored.
  void SetStatus(const std::string& text) override { Complain(text); }
  void SetControlsEnabled(bool) override {}
  void SetCancelEnabled(bool) override {}
  void CancelBecomesFinish() override {}
};

int Firmware(const std::string& d2xx, const std::string& file, bool yes, bool powerCycle) {
  // yes is passed on, so confirmations during the update are answered automatically when --yes was
  // given.
  Session s(d2xx, yes);
  UpdateView view;
  TerminalProgress progress;
  link::CFirmwareUpdate update(s.link, view, progress);
  // file and powerCycle are set only after Begin succeeds. End is called whatever the outcome, and
  // only Finished counts as success.
  if (!update.Begin()) return kExitFailed;
  update.file = file;
  update.powerCycle = powerCycle;
  auto outcome = update.StartFirmwareUpdate();
  update.End();
  return outcome == link::CFirmwareUpdate::Outcome::Finished ? kExitOk : kExitFailed;
}

int MakeFirmware(int version, const std::string& lines, const std::string& out) {
  // Only a regular file: a FIFO would keep the command waiting for a writer.
  const auto bytes = link::ReadWholeFile(lines);
  if (!bytes) {
    Complain("\"" + lines + "\" を読み込めませんでした。");
    return kExitFailed;
  }
  // Lines are split on '\n' and a trailing '\r' is removed, so CRLF and LF files give the same
  // lines; empty lines are dropped.
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  std::vector<std::string> text;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) text.push_back(line);
  }
  std::vector<uint8_t> file;
  try {
    // MakeVkyFile reports bad input with std::invalid_argument, and its text is printed after the
    // input path.
    file = link::MakeVkyFile(version, text);
  } catch (const std::invalid_argument& e) {
    Complain(std::string(lines) + ": " + e.what());
    return kExitFailed;
  }
  std::ofstream o(out, std::ios::binary);
  o.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // good() covers both opening and writing the output; either failure is reported as a write
  // failure for out.
  if (o.good()) return kExitOk;
  Complain(platform::SaveErrorMessage(platform::ArchiveError::WriteFailed, 0, out));
  return kExitFailed;
}

// Order 1: these subcommands join the "instrument" group, which must exist first.
const Registrar registrar(
    [](CLI::App& app, Registry& registry) {
      CLI::App* group = app.get_subcommand("instrument");
      // --d2xx is read when the bound command runs, not at registration, so the parsed value is
      // seen; it gives an empty string when the option was not given.
      auto d2xx = [group] {
        auto* o = group->get_option("--d2xx");
        return o->empty() ? std::string() : o->as<std::string>();
      };

      // Option targets live in shared_ptrs that the callbacks capture by value, so they outlive
      // this registration lambda.
      auto receiveOut = std::make_shared<std::string>();
      auto* receive = group->add_subcommand(
          "receive", "Receive the instrument's captured data into a .VKD file");
      receive->add_option("file", *receiveOut, "Capture file to write")->required();
      registry.Bind(receive, [=] { return Receive(d2xx(), *receiveOut); });

      // The defaults are 10 seconds of measuring and a file-size option of 32.
      auto seconds = std::make_shared<double>(10);
      auto monitorOut = std::make_shared<std::string>();
      auto autoSave = std::make_shared<std::string>();
      auto fileSize = std::make_shared<int>(32);
      auto* monitor =
          group->add_subcommand("monitor", "Connect, measure for N seconds, stop and save");
      monitor->add_option("--seconds", *seconds, "How long to measure")->check(CLI::PositiveNumber);
      monitor
          ->add_option("--auto-save", *autoSave,
                       "Folder for automatic saving (periodic and trigger files)")
          ->check(CLI::ExistingDirectory);
      monitor
          ->add_option("--file-size", *fileSize, "Automatic-save size option: 1, 2, 4, 8, 16 or 32")
          ->check(CLI::IsMember({1, 2, 4, 8, 16, 32}));
      monitor->add_option("file", *monitorOut, "Capture file to write")->required();
      registry.Bind(monitor,
                    [=] { return Monitor(d2xx(), *seconds, *monitorOut, *autoSave, *fileSize); });

      auto* files = group->add_subcommand("files", "Files stored on the instrument");
      // "files" on its own is a usage error: exactly one of list or fetch must follow.
      files->require_subcommand(1);
      auto* list = files->add_subcommand("list", "List the stored files as JSON");
      // A null wanted list selects the listing branch of Files.
      registry.Bind(list, [=] { return Files(d2xx(), nullptr, "", false); });
      auto wanted = std::make_shared<std::vector<std::string>>();
      auto to = std::make_shared<std::string>();
      auto overwrite = std::make_shared<bool>(false);
      auto* fetch = files->add_subcommand("fetch", "Fetch stored files by number or name");
      fetch->add_option("files", *wanted, "Numbers or names")->required();
      fetch->add_option("--to", *to, "Folder to write into")
          ->required()
          ->check(CLI::ExistingDirectory);
      fetch->add_flag("--overwrite", *overwrite, "Replace files that exist");
      // The non-null pointer to the parsed names selects the fetch branch.
      registry.Bind(fetch, [=] { return Files(d2xx(), wanted.get(), *to, *overwrite); });

      auto screenOut = std::make_shared<std::string>();
      auto scroll = std::make_shared<bool>(false);
      auto* screen =
          group->add_subcommand("screen", "Capture the instrument's screen into a PNG file");
      screen->add_option("file", *screenOut, "PNG file to write")->required();
      screen->add_flag("--scroll", *scroll, "The scrolled screen");
      registry.Bind(screen, [=] { return Screen(d2xx(), *screenOut, *scroll); });

      auto* firmware = group->add_subcommand("firmware", "Firmware update files and updates");
      // As with files, "firmware" requires exactly one of update or make.
      firmware->require_subcommand(1);
      auto updateFile = std::make_shared<std::string>();
      auto yes = std::make_shared<bool>(false);
      auto powerCycle = std::make_shared<bool>(false);
      auto* update = firmware->add_subcommand("update", "Replace the instrument's firmware");
      update->add_option("file", *updateFile, "Update file (.vky)")
          ->required()
          ->check(CLI::ExistingFile);
      update->add_flag("--yes", *yes, "Answer the confirmations with yes");
      update->add_flag("--power-cycle", *powerCycle,
                       "The instrument no longer starts: wait for it to be switched off and on");
      registry.Bind(update, [=] { return Firmware(d2xx(), *updateFile, *yes, *powerCycle); });
      auto version = std::make_shared<int>(0);
      auto lines = std::make_shared<std::string>();
      auto makeOut = std::make_shared<std::string>();
      auto* make = firmware->add_subcommand("make", "Write an update file from text lines");
      make->add_option("--version", *version, "Firmware version (up to 19999 first generation)")
          ->required();
      make->add_option(
              "lines", *lines,
              "Text file: one loader line per line, an \"MK\" record ending the first section")
          ->required()
          ->check(CLI::ExistingFile);
      make->add_option("file", *makeOut, "Update file to write")->required();
      registry.Bind(make, [=] { return MakeFirmware(*version, *lines, *makeOut); });
    },
    1);

}  // namespace
}  // namespace lmr::cli
