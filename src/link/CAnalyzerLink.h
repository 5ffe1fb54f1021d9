// The link to the instrument: the D2XX device, the reader thread that copies
// everything the device sends into the receive ring, timed writes, the reply
// frame buffer, the state shared by the command sets, and the two command
// dialects themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/CommandSet.h"
#include "link/D2xxApi.h"
#include "link/Framing.h"
#include "link/RxRing.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {

// The USB description the instrument's bridge carries.
inline constexpr const char* kDeviceDescription = "Vornak USB Device 232H";

// Reader modes.
inline constexpr int kReadFixed = 0;   // fixed 1000-byte reads (polling)
inline constexpr int kReadQueued = 1;  // reads sized by the driver's queue (blocking exchanges)

// Monitor states shared with the live polling.
inline constexpr int kMonitorDisconnected = 0;
inline constexpr int kMonitorIdle = 1;
inline constexpr int kMonitorStarted = 2;

// Run states.
inline constexpr int kRunMeasuring = 10;
inline constexpr int kRunStopped = 11;

// Why the last opening failed.
enum class OpenFailure {
  kNone,
  kNoDevice,      // no instrument answered to the description (or it is in use)
  kNoPermission,  // an instrument is attached but this user may not open it
  kNoLibrary,     // no D2XX library could be loaded (already reported)
};

inline constexpr const char* kMsgNoPermission =
    "アナライザーを開く権限がありません。udev 規則 70-lumarest.rules を "
    "/etc/udev/rules.d にインストールして、アナライザーを接続し直してください";

// The libraries the link should try now, in order (D2xxCandidates), asked
// for before each opening: a change takes effect at the next connect.
using LibraryChoice = std::function<std::vector<std::string>()>;

class CAnalyzerLink {
public:
  // A link with a receive ring of its own.
  CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                platform::Clock& clock);
  // A link whose reader fills `ring`, which outlives it (tests that feed or
  // watch the ring themselves).
  CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                platform::Clock& clock, RxRing& ring);
  // A link that loads its library at the first opening, and again whenever
  // `choice` names other candidates or the last load failed.
  CAnalyzerLink(LibraryChoice choice, platform::Prompter& prompter, platform::Clock& clock);
  CAnalyzerLink(LibraryChoice choice, platform::Prompter& prompter, platform::Clock& clock,
                RxRing& ring);
  ~CAnalyzerLink();
  CAnalyzerLink(const CAnalyzerLink&) = delete;
  CAnalyzerLink& operator=(const CAnalyzerLink&) = delete;

  // (Re)opens the device and starts the reader; false when it cannot be opened.
  bool Open();
  // Stops the reader, resets and closes the device.
  void Close();
  // Discards what the driver still holds, then empties the ring.
  void DrainInput();
  // Discards every unread byte of the ring; safe while the reader runs.
  void EmptyRing() { ring_.Discard(); }
  // Sends within the 500 ms write budget; a write that runs out of time is
  // noticed only through the missing reply.
  void WriteBytes(const uint8_t* data, size_t length);
  void WriteText(std::string_view text);
  // Whether an attached device carries exactly the instrument's description.
  bool IsDeviceAttached();
  // The descriptions of the attached devices (at most 63), asked for without
  // touching the link (a device that is open may be listed without its
  // description); nothing when the driver's listing fails.
  std::optional<std::vector<std::string>> ListDescriptions();
  // Drives the bridge's CBUS line 1 high for 200 ms (the firmware loader's reset).
  void PulseCbusLine();

  bool IsOpen() const { return open_; }
  OpenFailure LastOpenFailure() const { return openFailure_; }
  // Tells the user why the last opening failed ("確認", warning), unless the
  // loader has told it already.
  void ReportOpenFailure();
  int ReadMode() const { return readMode_.load(std::memory_order_relaxed); }
  void SetReadMode(int mode) { readMode_.store(mode, std::memory_order_relaxed); }

  // Reply frame buffer and its fill position.
  uint8_t* Frame() { return frame_.get(); }
  const uint8_t* Frame() const { return frame_.get(); }
  uint32_t framePosition = 0;
  RxRing& Ring() { return ring_; }

  // State shared by both command sets and the polling. The model code is the
  // instrument's (120 until an instrument reports its own, kept after a
  // disconnect; 100 selects the text dialect). The link worker writes them
  // while the window reads them for its commands.
  std::atomic<int32_t> modelCode{settings::kModel12A};
  std::atomic<uint8_t> remoteMode{0};
  std::atomic<int32_t> monitorState{kMonitorDisconnected};
  std::atomic<int32_t> runState{kRunStopped};
  std::atomic<int32_t> screenState{0};
  std::atomic<uint8_t> transferFlag{0};

  CTextCommandSet& Text() { return *text_; }
  CFramedCommandSet& Framed() { return *framed_; }
  // The set the model code selects: 100 text, anything else framed.
  CommandSet& CommandsFor(int32_t model);
  // Clears the frame position and every set's length-header flag.
  void ResetFrame();

  platform::Prompter& Prompter() { return *prompter_; }
  // Replaces the prompter (the link worker puts its own in while it runs).
  void SetPrompter(platform::Prompter& prompter) { prompter_ = &prompter; }
  // A cancelled conversation: every exchange fails at once and shows no
  // failure message until the flag is cleared (the link worker's cancel).
  void SetCancelled(bool on) { cancelled_.store(on, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  platform::Clock& Clock() { return clock_; }
  const D2xxApi& Api() const { return library_->Api(); }
  const std::shared_ptr<D2xxLibrary>& Library() const { return library_; }
  // How the link picks its library; empty for a link made over a fixed one.
  const LibraryChoice& Choice() const { return choice_; }
  // Hands over the libraries the next openings try, as values: a link that
  // a worker runs then never asks the choice (which reads the program's
  // options) on that worker. Until then the choice is asked at each opening.
  void ChooseLibraries(std::vector<std::string> candidates);
  // The libraries handed over last; nothing when none were.
  std::optional<std::vector<std::string>> ChosenLibraries() const;
  const std::string& Description() const { return description_; }
  // Receives the diagnostic lines of the device listing.
  std::function<void(const std::string&)> debugOutput;

private:
  CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                platform::Clock& clock, std::unique_ptr<RxRing> own, RxRing* lent);
  // An empty entry point shows "<name> is not valid!" and the call is skipped.
  template <typename Fn>
  bool Usable(Fn entry, const char* shownName) {
    if (entry != nullptr) return true;
    ReportInvalid(shownName);
    return false;
  }
  void ReportInvalid(const char* shownName);
  void StartReader();
  void StopReader();
  void ReaderLoop();
  // Takes the library the choice names, when it differs from the one held.
  void FollowLibraryChoice();

  std::shared_ptr<D2xxLibrary> library_;
  LibraryChoice choice_;
  std::vector<std::string> chosen_;
  mutable std::mutex handedMutex_;
  std::optional<std::vector<std::string>> handed_;
  OpenFailure openFailure_ = OpenFailure::kNone;
  platform::Prompter* prompter_;
  platform::Clock& clock_;
  std::unique_ptr<RxRing> ownRing_;  // none when a test lends the ring
  RxRing& ring_;

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> readMode_{kReadFixed};
  std::string description_;
  bool open_ = false;
  uint32_t writeStart_ = 0;
  uint32_t writeBudget_ = 500;
  FtHandle handle_ = nullptr;
  std::vector<uint8_t> chunk_;
  std::unique_ptr<uint8_t[]> frame_;
  std::unique_ptr<CTextCommandSet> text_;
  std::unique_ptr<CFramedCommandSet> framed_;
};

// Milliseconds since `start`; a tick count below `start` (the counter went
// backwards or wrapped) restarts `start` and counts as 0.
uint32_t ElapsedSince(uint32_t& start, uint32_t now);

}  // namespace lmr::link
