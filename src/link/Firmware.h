// The firmware-update dialog's work without its window: the update file is
// checked against the instrument, the instrument restarts into its loader, the
// file goes over as acknowledged text lines and blocks, and the loader writes
// and re-initialises. Two generations: up to version 19999 the restart is a
// command and the write ends with a report line; above it the restart is a
// pulse on the bridge's CBUS line and the write has a second phase.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "link/CAnalyzerLink.h"
#include "platform/Progress.h"

namespace lmr::link {

inline constexpr uint32_t kLoaderTimeoutMs = 5000;
inline constexpr std::size_t kLoaderLineBuffer = 1024;
inline constexpr int kFirstGenerationLimit = 19999;
// How often a wait without time-out asks whether the instrument is still on
// the bus (link clock).
inline constexpr uint32_t kPresenceCheckMs = 200;

// What the dialog shows and enables; the desktop's dialog implements it.
class FirmwareView {
 public:
  virtual ~FirmwareView() = default;
  virtual void SetStatus(const std::string& text) = 0;
  // "ファイル選択", "更新" and the check box.
  virtual void SetControlsEnabled(bool enabled) = 0;
  virtual void SetCancelEnabled(bool enabled) = 0;
  // "キャンセル" becomes "終了" after a finished update.
  virtual void CancelBecomesFinish() = 0;
};

// Where an update is; the dialog shows no step, but refuses to close while
// one runs.
enum class FirmwareStep {
  kIdle,
  kCheckFile,       // the file's version, read again as the file is now
  kConfirm,         // the user's go-ahead
  kCheckVersion,    // the instrument's version against the file's
  kRestart,         // the instrument restarts into its loader
  kPowerCycle,      // the user switches an instrument off and on
  kAwaitLoader,     // the loader's "POW" line
  kSendFirst,       // "XWPD" and the first section, line by line
  kSendBlocks,      // the rest in blocks of ten lines
  kSendEnd,         // "XEND"
  kWriting,         // the loader writes its program memory
  kSecondWrite,     // the second write phase of the second generation
  kInitialise,      // "INI"
  kFinished,
};

class CFirmwareUpdate {
 public:
  enum class Outcome { Finished, Cancelled, Failed, NotStarted };

  CFirmwareUpdate(CAnalyzerLink& link, FirmwareView& view, platform::Progress& progress)
      : link_(link), view_(view), progress_(progress) {}

  // Dialog start: opens the link; false after the connection message.
  bool Begin();
  // The chosen file ("未選択" until one is chosen) and the check box for an
  // instrument that no longer starts.
  std::filesystem::path file;
  bool powerCycle = false;

  Outcome StartFirmwareUpdate();
  // "キャンセル" while busy (from any thread).
  void RequestCancel() { cancelRequested_ = true; }
  bool Busy() const { return busy_; }
  FirmwareStep Step() const { return step_; }
  // Ends the dialog: closes the link.
  void End() { link_.Close(); }

  // How the last update ended: the error code (0 none).
  int errorCode = 0;

 private:
  struct Abort {
    Outcome outcome;
  };
  enum class Wait { Line, TimedOut, Gone };
  // How a loader reply ends: with a line feed (dropped) or the terminator.
  enum class Ending { kLineFeed, kTerminator };
  // The one wait for the loader: collects the next reply (without its
  // ending). With `timeout` the wait ends 5000 ms after `since`; without, it
  // lasts while the instrument stays on the bus and ends with Gone once it
  // has left it. Cancel requests are noticed while waiting.
  Wait NextReply(std::string& reply, Ending ending, bool timeout, uint32_t since);
  // Adds one received byte to the reply being collected; true when it ends it.
  bool Collect(uint8_t b, Ending ending, std::string& reply);
  Wait NextLine(std::string& line, bool timeout, uint32_t since) {
    return NextReply(line, Ending::kLineFeed, timeout, since);
  }
  Wait NextTerminated(std::string& reply, bool timeout, uint32_t since) {
    return NextReply(reply, Ending::kTerminator, timeout, since);
  }

  // The phases of StartFirmwareUpdate, in their order.
  struct FileFacts {
    bool second = false;  // second-generation file
    int version = 0;
  };
  FileFacts CheckFile();
  void Confirm();
  void CheckInstrumentVersion(const FileFacts& facts);
  void RestartIntoLoader(bool second);
  void AwaitPowerCycle();
  void ReopenWhenBack();
  void AwaitLoader(bool second);
  void SendFile(const std::vector<uint8_t>& bytes);
  void AwaitWriteReport();
  void SecondWritePhase();
  void Initialise();
  void Finish(bool second);
  // Sends a plain command and waits for a terminated reply beginning with
  // `prefix`; more than 10 other replies end with `otherCode` (a write
  // failure when `otherIsWrite`), more than 3 time-outs with `timeoutCode`.
  void SendCommandAwait(const char* command, const char* prefix, int otherCode,
                        bool otherIsWrite, int timeoutCode);
  // Whether a wait without time-out should give up: the instrument is no
  // longer on the bus, asked every kPresenceCheckMs of the link clock.
  bool GoneSinceLastCheck(uint32_t& lastCheck);
  // Whether the instrument has left the bus, asked without closing the link.
  bool DeviceGone();
  void SendLoader(const std::string& text);
  // Sends `text` and waits for "ACK\n", repeating; the codes end the update.
  void SendAcknowledged(const std::string& text, int wrongCode, int timeoutCode,
                        bool wrongIsTimeout = false);
  void CheckCancel();
  [[noreturn]] void FileError(int code);
  [[noreturn]] void TimeoutError(int code);
  [[noreturn]] void WriteError(int code);
  [[noreturn]] void Fail(const std::string& status, const std::string& message, int code);
  [[noreturn]] void Stop(const std::string& message, platform::Icon icon);
  void Pump();

  CAnalyzerLink& link_;
  FirmwareView& view_;
  platform::Progress& progress_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelRequested_{false};
  bool cancelAllowed_ = true;
  std::atomic<FirmwareStep> step_{FirmwareStep::kIdle};
  std::string pending_;  // bytes of a line not yet ended
  bool overlong_ = false;  // the line being collected outgrew the buffer
};

}  // namespace lmr::link
