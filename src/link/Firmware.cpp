// The firmware update as one step sequence over the link.
#include "link/Firmware.h"

#include <fmt/format.h>

#include <string_view>

#include "link/FirmwareFile.h"
#include "link/StoredFiles.h"
#include "platform/Archive.h"

namespace lmr::link {

namespace {
constexpr const char* kNotSelected = "未選択";
constexpr const char* kMsgOtherModelFile = "別機種のファイルです。更新を中断します";
constexpr const char* kMsgOtherModel = "別機種です。更新を中断します";
constexpr const char* kMsgCancelRestart = "キャンセルしました\nアナライザーを再起動してください";
constexpr char kBlockSeparator = 0x0B;
constexpr int kLinesPerBlock = 10;

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool CFirmwareUpdate::Begin() {
  powerCycle = false;
  if (link_.Open()) return true;
  link_.ReportOpenFailure();
  return false;
}

void CFirmwareUpdate::Pump() {
  link_.Prompter().Pump();
  CheckCancel();
}

void CFirmwareUpdate::CheckCancel() {
  if (!cancelRequested_ || !cancelAllowed_) return;
  cancelRequested_ = false;
  link_.Close();
  view_.SetStatus(kMsgCancelled);
  link_.Prompter().Message(kMsgCancelRestart, platform::kCaptionConfirm, platform::Icon::Warning);
  throw Abort{Outcome::Cancelled};
}

void CFirmwareUpdate::Stop(const std::string& message, platform::Icon icon) {
  link_.Close();
  view_.SetStatus(kMsgCancelled);
  link_.Prompter().Message(message, platform::kCaptionConfirm, icon);
  throw Abort{Outcome::Failed};
}

void CFirmwareUpdate::Fail(const std::string& status, const std::string& message, int code) {
  errorCode = code;
  link_.Close();
  view_.SetStatus(status);
  link_.Prompter().Message(fmt::format("{} {:03d}", message, code), platform::kCaptionConfirm,
                           platform::Icon::Warning);
  throw Abort{Outcome::Failed};
}

void CFirmwareUpdate::FileError(int code) {
  Fail(kMsgCancelled, "転送ファイルに誤りがあります", code);
}
void CFirmwareUpdate::TimeoutError(int code) { Fail(kMsgCancelled, "通信タイムアウトです", code); }
void CFirmwareUpdate::WriteError(int code) {
  Fail("書き込みに失敗しました", "書き込みに失敗しました、再度転送してください", code);
}

bool CFirmwareUpdate::DeviceGone() {
  // The usual test, `IsDeviceAttached`, closes the device first; that would
  // lose what the loader is about to send, so the listing is taken with the
  // link open. An open device may be listed without its description: only a
  // bus with no device, or with other devices by name only, means the
  // instrument has gone. Anything unclear (a failed listing) keeps the wait
  // going.
  const auto names = link_.ListDescriptions();
  if (!names) return false;
  for (const std::string& name : *names)
    if (name.empty() || name == kDeviceDescription) return false;
  return true;
}

bool CFirmwareUpdate::GoneSinceLastCheck(uint32_t& lastCheck) {
  if (ElapsedSince(lastCheck, link_.Clock().NowMs()) < kPresenceCheckMs) return false;
  lastCheck = link_.Clock().NowMs();
  return DeviceGone();
}

bool CFirmwareUpdate::Collect(uint8_t b, Ending ending, std::string& reply) {
  if (ending == Ending::kTerminator) {
    if (pending_.size() >= kLoaderLineBuffer) pending_.clear();
    pending_ += static_cast<char>(b);
    const std::size_t n = pending_.size();
    if (n < 5 || !EndsWithTerminator(reinterpret_cast<const uint8_t*>(pending_.data()),
                                     static_cast<uint32_t>(n)))
      return false;
    reply = pending_.substr(0, n - 4);
    pending_.clear();
    return true;
  }
  if (b != '\n') {
    // A line longer than the buffer is not a loader line: dropped whole.
    if (pending_.size() < kLoaderLineBuffer)
      pending_ += static_cast<char>(b);
    else
      overlong_ = true;
    return false;
  }
  if (overlong_) {
    overlong_ = false;
    pending_.clear();
    return false;
  }
  reply.swap(pending_);
  pending_.clear();
  return true;
}

CFirmwareUpdate::Wait CFirmwareUpdate::NextReply(std::string& reply, Ending ending, bool timeout,
                                                 uint32_t since) {
  overlong_ = false;
  uint32_t lastCheck = link_.Clock().NowMs();
  for (;;) {
    Pump();
    uint8_t b;
    while (link_.Ring().Pop(b))
      if (Collect(b, ending, reply)) return Wait::Line;
    if (timeout && ElapsedSince(since, link_.Clock().NowMs()) > kLoaderTimeoutMs)
      return Wait::TimedOut;
    if (!timeout && GoneSinceLastCheck(lastCheck)) return Wait::Gone;
    link_.Clock().SleepMs(1);
  }
}

void CFirmwareUpdate::SendLoader(const std::string& text) {
  link_.EmptyRing();
  pending_.clear();
  link_.WriteText(text);
}

void CFirmwareUpdate::SendAcknowledged(const std::string& text, int wrongCode, int timeoutCode,
                                       bool wrongIsTimeout) {
  int wrong = 0, timeouts = 0;
  for (;;) {
    SendLoader(text);
    std::string line;
    if (NextLine(line, true, link_.Clock().NowMs()) == Wait::Line) {
      if (line == "ACK") return;
      if (++wrong > 3) wrongIsTimeout ? TimeoutError(wrongCode) : FileError(wrongCode);
    } else if (++timeouts > 3) {
      TimeoutError(timeoutCode);
    }
  }
}

void CFirmwareUpdate::SendCommandAwait(const char* command, const char* prefix, int otherCode,
                                       bool otherIsWrite, int timeoutCode) {
  std::string reply;
  for (int other = 0, timeouts = 0;;) {
    SendLoader(PlainCommand(command));
    const uint32_t since = link_.Clock().NowMs();
    while (NextTerminated(reply, true, since) == Wait::Line) {
      if (StartsWith(reply, prefix)) return;
      if (++other > 10) otherIsWrite ? WriteError(otherCode) : TimeoutError(otherCode);
    }
    if (++timeouts > 3) TimeoutError(timeoutCode);
  }
}

CFirmwareUpdate::FileFacts CFirmwareUpdate::CheckFile() {
  step_ = FirmwareStep::kCheckFile;
  FileFacts facts;
  auto bytes = ReadWholeFile(file);
  if (!bytes) Stop("ファイルが開けません", platform::Icon::Warning);
  auto fileVersion = VkyVersion(*bytes);
  if (!fileVersion) {
    Stop("転送ファイルに誤りがあります－０", platform::Icon::Warning);
  }
  facts.second = *fileVersion > kFirstGenerationLimit;
  // The version again, as the file is now.
  Pump();
  bytes = ReadWholeFile(file);
  if (!bytes || !VkyVersion(*bytes)) Stop("ファイルが開けません", platform::Icon::Warning);
  facts.version = *VkyVersion(*bytes);
  // A file that breaks off, or is no update file at all, would stop the
  // transfer halfway with the instrument already in its loader: it is
  // refused before anything is asked or sent.
  if (!VkyComplete(*bytes)) FileError(102);
  return facts;
}

void CFirmwareUpdate::Confirm() {
  step_ = FirmwareStep::kConfirm;
  Pump();
  if (link_.Prompter().Message("更新しますか？\n更新にて全データが初期化されます",
                               platform::kCaptionConfirm, platform::Icon::Information,
                               platform::Buttons::OkCancel) != platform::Answer::Ok)
    throw Abort{Outcome::Cancelled};
  view_.SetStatus("更新準備中");
}

void CFirmwareUpdate::CheckInstrumentVersion(const FileFacts& facts) {
  step_ = FirmwareStep::kCheckVersion;
  Pump();
  if (!link_.IsOpen() && !link_.Open()) Stop(kMsgNoAnalyzer, platform::Icon::Warning);
  // The instrument's own version decides whether the file fits it.
  view_.SetCancelEnabled(false);
  cancelAllowed_ = false;
  link_.SetReadMode(kReadQueued);
  int32_t version = 0, model = 0;
  const bool read = link_.CommandsFor(link_.modelCode).ReadVersion(version, model);
  link_.Close();
  view_.SetCancelEnabled(true);
  cancelAllowed_ = true;
  if (!read) Stop(kMsgCommFailed, platform::Icon::Warning);
  if ((!facts.second && version >= 20000) || (facts.second && version < 20000))
    Stop(kMsgOtherModelFile, platform::Icon::Warning);
  if (version == facts.version &&
      link_.Prompter().Message("アナライザーとプログラムバージョンが同じです\n再更新しますか？",
                               platform::kCaptionConfirm, platform::Icon::Information,
                               platform::Buttons::OkCancel) != platform::Answer::Ok) {
    view_.SetStatus(kMsgCancelled);
    throw Abort{Outcome::Cancelled};
  }
}

void CFirmwareUpdate::ReopenWhenBack() {
  while (!link_.IsDeviceAttached()) Pump();
  while (!link_.Open()) Pump();
}

void CFirmwareUpdate::RestartIntoLoader(bool second) {
  step_ = FirmwareStep::kRestart;
  Pump();
  view_.SetStatus("アナライザーを再起動しています");
  while (!link_.Open()) Pump();
  if (!second) {
    link_.WriteText(PlainCommand("WSTOP"));
    return;
  }
  link_.PulseCbusLine();
  link_.Close();
  // The instrument comes back as its loader.
  ReopenWhenBack();
}

void CFirmwareUpdate::AwaitPowerCycle() {
  step_ = FirmwareStep::kPowerCycle;
  link_.Close();
  link_.Prompter().Message(
      "アナライザーの電源を切ってから、「ＯＫ」をクリックしてください。\nクリック後、再び電源を"
      "入れてください。",
      platform::kCaptionConfirm, platform::Icon::Warning);
  view_.SetStatus("アナライザー再起動待ち");
  ReopenWhenBack();
}

void CFirmwareUpdate::AwaitLoader(bool second) {
  step_ = FirmwareStep::kAwaitLoader;
  // The loader announces itself with its "POW" line. The wait has no limit,
  // as the loader may take long to start, but it ends when the instrument
  // leaves the bus: nothing would ever come then.
  for (;;) {
    std::string line;
    if (NextLine(line, false, 0) == Wait::Gone) TimeoutError(101);
    if (!StartsWith(line, "POW")) {
      link_.EmptyRing();
      continue;
    }
    const int power =
        line.size() >= 13 ? static_cast<int>(platform::VersionNumber(line.substr(9, 4))) : -1;
    if (power < 0 || (second ? power < 200 : power >= 200))
      Stop(kMsgOtherModel, platform::Icon::Warning);
    break;
  }
  view_.SetStatus("プログラム転送中、電源を切らないでください");
}

void CFirmwareUpdate::SendFile(const std::vector<uint8_t>& bytes) {
  step_ = FirmwareStep::kSendFirst;
  SendAcknowledged("XWPD\n", 100, 101);

  // The first section, line by line.
  VkyCursor cursor(bytes);
  std::string line;
  for (;;) {
    Pump();
    if (cursor.Next(line) != VkyCursor::Result::Line) FileError(102);
    if (VkyCursor::IsSectionEnd(line)) break;
    SendAcknowledged(line + "\n", 103, 104);
  }

  // The rest in blocks of ten lines.
  step_ = FirmwareStep::kSendBlocks;
  int blocks = 0;
  for (bool atEnd = false; !atEnd;) {
    Pump();
    std::string block;
    int lines = 0;
    while (lines < kLinesPerBlock) {
      const auto r = cursor.Next(line);
      if (r == VkyCursor::Result::EndOfFile) {
        atEnd = true;
        break;
      }
      if (r == VkyCursor::Result::Broken) FileError(102);
      block += line;
      block += kBlockSeparator;
      ++lines;
    }
    if (lines == 0) break;
    ++blocks;
    block += '\n';
    progress_.SetPosition(blocks);
    SendAcknowledged(block, 105, 106);
  }

  step_ = FirmwareStep::kSendEnd;
  SendAcknowledged("XEND\n", 107, 108, /*wrongIsTimeout=*/true);
}

void CFirmwareUpdate::AwaitWriteReport() {
  // The write takes as long as it takes; the wait ends only with the report
  // line or when the instrument has left the bus.
  std::string line;
  for (int failed = 0;;) {
    if (NextLine(line, false, 0) == Wait::Gone) TimeoutError(110);
    if (StartsWith(line, "UP_")) {
      SendLoader("ACK\n");
      return;
    }
    if (StartsWith(line, "W_E")) {
      SendLoader("ACK\n");
      WriteError(109);
    }
    SendLoader("NAK\n");
    if (++failed > 3) TimeoutError(110);
  }
}

void CFirmwareUpdate::SecondWritePhase() {
  step_ = FirmwareStep::kSecondWrite;
  view_.SetStatus("プログラム書込中２、電源を切らないください");
  SendCommandAwait("MPW", "MPW00", 114, /*otherIsWrite=*/true, 115);
  // The second phase ends with "MPW02", however long it takes, unless the
  // instrument leaves the bus meanwhile.
  std::string reply;
  if (NextTerminated(reply, false, 0) == Wait::Gone || !StartsWith(reply, "MPW02"))
    WriteError(116);
}

void CFirmwareUpdate::Initialise() {
  step_ = FirmwareStep::kInitialise;
  SendCommandAwait("INI", "ACK", 112, /*otherIsWrite=*/false, 113);
}

void CFirmwareUpdate::Finish(bool second) {
  if (second) link_.PulseCbusLine();
  link_.Close();
  step_ = FirmwareStep::kFinished;
  view_.SetStatus("更新が終了しました");
  link_.Prompter().Message(
      second ? "更新完了、アナライザー再起動中\n再起動完了までお待ちください"
             : "更新完了、アナライザー初期化中\n初期化終了まで１分ほどお待ちください",
      platform::kCaptionConfirm, platform::Icon::Information);
  view_.CancelBecomesFinish();
}

CFirmwareUpdate::Outcome CFirmwareUpdate::StartFirmwareUpdate() {
  errorCode = 0;
  if (file.empty() || file == kNotSelected) {
    link_.Prompter().Message("ファイルが選択されていません", platform::kCaptionConfirm,
                             platform::Icon::Warning);
    return Outcome::NotStarted;
  }
  busy_ = true;
  cancelRequested_ = false;
  cancelAllowed_ = true;
  view_.SetControlsEnabled(false);
  Outcome outcome = Outcome::Finished;
  try {
    const FileFacts facts = CheckFile();
    Confirm();
    if (powerCycle) {
      AwaitPowerCycle();
    } else {
      CheckInstrumentVersion(facts);
      RestartIntoLoader(facts.second);
    }
    link_.SetReadMode(kReadQueued);

    Pump();
    const auto bytes = ReadWholeFile(file);
    if (!bytes) FileError(102);
    progress_.SetRange(0, static_cast<int>(bytes->size() / 250));
    progress_.SetPosition(0);
    AwaitLoader(facts.second);
    SendFile(*bytes);

    // The instrument writes its program memory; it must not be interrupted.
    step_ = FirmwareStep::kWriting;
    view_.SetCancelEnabled(false);
    cancelAllowed_ = false;
    view_.SetStatus(facts.second ? "プログラム書込中、電源を切らないください"
                                 : "データ書込中、電源を切らないください");
    AwaitWriteReport();
    if (facts.second) SecondWritePhase();
    Initialise();
    Finish(facts.second);
  } catch (const Abort& a) {
    outcome = a.outcome;
    view_.SetControlsEnabled(true);
  }
  link_.SetReadMode(kReadFixed);
  view_.SetCancelEnabled(true);
  step_ = FirmwareStep::kIdle;
  busy_ = false;
  return outcome;
}

}  // namespace lmr::link
