// Live monitoring: status polling, data polling, start, stop, trigger saves.
#include "link/Monitor.h"

#include <fmt/format.h>

#include <memory>

#include "link/Reception.h"
#include "platform/Archive.h"

namespace lmr::link {

using capture::CaptureInfo;
using capture::kCaptureCapacity;

ModbusRedraws TakeModbusRedraws(ModbusMarks& marks) {
  ModbusRedraws out;
  for (std::size_t d = 0; d < marks.dir.size(); ++d) {
    ModbusDirectionMarks& m = marks.dir[d];
    if (m.state == 0) continue;
    (d == 0 ? out.sd : out.rd) = m.remembered;
    m.state = 0;
    m.remembered = {-1, -1};
  }
  return out;
}

std::string LostRecordsMessage(const LostRecords& lost) {
  return fmt::format("{} 件のデータを受信できませんでした（{} 件目の後、アドレス {:08X}）",
                     lost.count, lost.after, lost.address);
}

std::string LostRecordsSummary(const std::vector<LostRecords>& gaps) {
  constexpr std::size_t kListed = 10;
  std::string text;
  for (std::size_t i = 0; i < gaps.size() && i < kListed; ++i) {
    if (i > 0) text += '\n';
    text += LostRecordsMessage(gaps[i]);
  }
  if (gaps.size() > kListed) text += fmt::format("\nほか {} 箇所", gaps.size() - kListed);
  return text;
}

namespace {
// Repeats that a damaged or refused reply may cost before the link counts as
// failed: each is answered, so the line still works.
constexpr int kDamagedRepeats = 8;
}  // namespace

CMonitor::CMonitor(CAnalyzerLink& link, capture::CLumarestDoc& doc, MonitorView& view,
                   capture::AutoSaveSetup saveSetup)
    : link_(link), doc_(doc), view_(view), saveSetup_(std::move(saveSetup)) {
  decoder.requestAutoSave = [this](int kind, int32_t from, int32_t to) {
    return AutoSave(kind, from, to);
  };
}

int32_t CMonitor::AutoSave(int kind, int32_t from, int32_t to) {
  // A request that found the previous save still writing would be dropped and
  // its records never saved: wait for that save instead.
  capture::WaitForAutoSave(doc_.captureInfo);
  return capture::RequestAutoSave(doc_.captureInfo, kind, from, to, saveSetup_);
}

void CMonitor::Send(CommandSet& set, const char* body) {
  ticks = 0;
  SendPlain(link_, set, body);
}

bool CMonitor::TakeStatus(bool showLiveIdle) {
  bool good = false;
  OnWindow([&] {
    good =
        DecodeStatusBlock(link_.modelCode == settings::kModel10A, link_.Frame(),
                          link_.framePosition, doc_.captureInfo.device, doc_.lineState, liveIdle);
    if (!good) return;
    view_.RefreshStatus();
    const auto& live = doc_.settings;
    if (showLiveIdle && live.displayMode == 0 && live.idleDisplay != 0 &&
        live.protocol != settings::kSync)
      view_.DrawLiveIdle(liveIdle);
  });
  return good;
}

void CMonitor::HandleStopReport() {
  if (DecodeStopReport(link_.Frame(), link_.framePosition) == kRunStopped) {
    RequestStop();
    OnWindow([&] { view_.RefreshFrame(); });
  }
}

int CMonitor::MonitorTick() {
  if (link_.remoteMode != 1) {
    attempts = ticks = 0;
    if (!link_.transferFlag) {
      SetState(MonitorState::Disconnected);
      SettleWithoutPolling();
    }
    return 0;
  }
  if (link_.transferFlag) {
    attempts = ticks = 0;
    return 0;
  }
  if (State() == MonitorState::Failed || State() == MonitorState::Disconnected) {
    SettleWithoutPolling();
    return 0;
  }
  CommandSet& set = link_.CommandsFor(link_.modelCode);
  if (link_.runState != kRunMeasuring) return IdleTick(set);
  // The marks the previous block set reach the cells already drawn.
  OnWindow([&] {
    if (doc_.captureInfo.settings.protocol == settings::kModbus)
      view_.AdvanceModbusTracking(TakeModbusRedraws(decoder.marks));
  });
  int result = MeasuringTick(set);
  OnWindow([&] { CheckTriggerSaves(doc_.captureInfo, slots, decoder.requestAutoSave); });
  return result;
}

int CMonitor::IdleTick(CommandSet& set) {
  switch (State()) {
    case MonitorState::Idle:
      link_.ResetFrame();
      SetState(MonitorState::SendStatus);
      return 0;
    case MonitorState::SendStatus:
      Send(set, "BL");
      SetState(MonitorState::AwaitStatus);
      return 0;
    case MonitorState::AwaitStatus:
      break;
    default:
      // A state of the measuring cycle after the run ended elsewhere.
      SetState(MonitorState::SendStatus);
      return 0;
  }
  ReplyCode code = set.PollReply();
  if (code == kReplyNak || code == kReplyBl) {
    if (code == kReplyBl) TakeStatus(false);
    attempts = 0;
    if (startRequested)
      StartMeasurement();
    else
      SetState(MonitorState::SendStatus);
    return 0;
  }
  if (++ticks >= 200) {
    Send(set, "BL");
    if (GiveUp(3)) return kMonitorFailed;
  }
  return 0;
}

void CMonitor::SettleWithoutPolling() {
  // Nothing would carry these out until the next connect, and the window
  // would wait for them: the link is told to have failed, and a measurement
  // ends with the records that arrived.
  if (startRequested) {
    startRequested = false;
    link_.Prompter().Message(kMsgCommFailed, platform::kCaptionConfirm, platform::Icon::Warning);
  }
  if (stopRequested) StopMeasurement();
}

bool CMonitor::GiveUp(int limit) {
  if (++attempts <= limit) return false;
  SetState(MonitorState::Failed);
  return true;
}

bool CMonitor::Repeat(CommandSet& set, int limit) {
  Send(set, "BB");
  return GiveUp(limit);
}

CMonitor::Block CMonitor::TakeBlock() {
  Block result = Block::Damaged;
  OnWindow([&] {
    view_.ReleaseRecords();
    CaptureInfo& info = doc_.captureInfo;
    const int32_t model = link_.modelCode;
    const uint8_t* frame = link_.Frame();
    const uint32_t n = link_.framePosition;
    uint32_t address = 0;
    if (!DataBlockAddress(model, frame, n, address)) return;
    if (addressKnown_ && address != nextAddress_ && address == lastBlockAddress_) {
      // The block taken last, sent again for a repeat request that followed
      // a refusal of the next one: its records are in the store already.
      const bool intact =
          model == settings::kModel10A ? TextChecksumOk(frame, n) : FrameChecksumOk(frame, n);
      if (intact) result = Block::Repeated;
      return;
    }
    const int32_t before = info.last;
    const int64_t held = info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last);
    if (!DecodeDataBlock(model, info, true, frame, n, decoder)) return;
    const uint32_t capacity = InstrumentCapacity(model, info.wideRecords);
    if (addressKnown_ && address != nextAddress_) {
      const LostRecords gap{
          held, nextAddress_,
          static_cast<uint32_t>((int64_t{address} - nextAddress_ + capacity) % capacity)};
      lost.push_back(gap);
      if (onRecordsLost) onRecordsLost(gap);
    }
    const int64_t added = (static_cast<int64_t>(info.last) - before + capture::kCaptureCapacity) %
                          capture::kCaptureCapacity;
    lastBlockAddress_ = address;
    nextAddress_ = static_cast<uint32_t>((address + added) % capacity);
    addressKnown_ = true;
    view_.DrawNewRows();
    result = Block::Taken;
  });
  return result;
}

void CMonitor::Continue(CommandSet& set) {
  attempts = 0;
  if (stopRequested)
    StopMeasurement();
  else
    Send(set, "BN");
}

int CMonitor::MeasuringTick(CommandSet& set) {
  switch (State()) {
    case MonitorState::Started:
      attempts = 0;
      link_.ResetFrame();
      SetState(MonitorState::SendFirstBlock);
      return 0;
    case MonitorState::SendFirstBlock:
      Send(set, "BS");
      SetState(MonitorState::AwaitFirstBlock);
      return 0;
    case MonitorState::SendNextBlock:
      Send(set, "BN");
      SetState(MonitorState::AwaitNextBlock);
      return 0;
    case MonitorState::AwaitFirstBlock:
      return AwaitFirstBlock(set, set.PollReply());
    case MonitorState::AwaitNextBlock:
      return AwaitNextBlock(set, set.PollReply());
    default:
      SetState(MonitorState::SendFirstBlock);
      return 0;
  }
}

// The instrument has made the first block when it refuses or garbles the
// answer to "BS": the repeat request "BB" fetches that block, where a second
// "BS" would skip it.
int CMonitor::AwaitFirstBlock(CommandSet& set, ReplyCode code) {
  switch (code) {
    case kReplyNak:
    case kReplyUnusable:
      return Repeat(set, kDamagedRepeats) ? kMonitorFailed : 0;
    case kReplyPss:
      HandleStopReport();
      break;
    case kReplyBd:
      if (TakeBlock() == Block::Damaged) return Repeat(set, kDamagedRepeats) ? kMonitorFailed : 0;
      attempts = 0;
      SetState(MonitorState::SendNextBlock);
      return 0;
    case kReplyBl:
      if (TakeStatus(false)) attempts = 0;
      SetState(MonitorState::SendNextBlock);
      return 0;
    default:
      break;
  }
  if (++ticks >= 200) return Repeat(set, 3) ? kMonitorFailed : 0;
  return 0;
}

// A refused, damaged or missing block is asked for again ("BB"); the
// instrument answers with the same block, so none is lost.
int CMonitor::AwaitNextBlock(CommandSet& set, ReplyCode code) {
  switch (code) {
    case kReplyNak:
    case kReplyUnusable:
      return Repeat(set, kDamagedRepeats) ? kMonitorFailed : 0;
    case kReplyPss:
      HandleStopReport();
      break;
    case kReplyPtr: {
      TriggerReport report;
      if (DecodeTriggerReport(link_.Frame(), link_.framePosition, report))
        OnWindow([&] { RecordTriggerRange(doc_.captureInfo, report, slots); });
      Send(set, "BN");
      return 0;
    }
    case kReplyBd:
      if (TakeBlock() == Block::Damaged) return Repeat(set, kDamagedRepeats) ? kMonitorFailed : 0;
      Continue(set);
      return 0;
    case kReplyBl:
      if (TakeStatus(true)) {
        Continue(set);
        return 0;
      }
      break;
    case kReplyBo:
      // The instrument's buffer overflowed: one SD overrun record marks the
      // gap, and the addresses after it start afresh.
      OnWindow([&] {
        capture::Append(doc_.captureInfo, 0x30040000u, 0);
        capture::FinishBatch(doc_.captureInfo);
        view_.DrawNewRows();
      });
      addressKnown_ = false;
      attempts = 0;
      Send(set, "BN");
      return 0;
    default:
      break;
  }
  if (++ticks >= 50) return Repeat(set, 2) ? kMonitorFailed : 0;
  return 0;
}

void CMonitor::OnTimer() {
  if (MonitorTick() == kMonitorFailed) {
    link_.Prompter().Message(kMsgCommFailed, platform::kCaptionConfirm, platform::Icon::Warning);
    OnWindow([&] { view_.RefreshFrame(); });
  }
}

bool CMonitor::RequestStart() {
  if (options.autoSave) {
    std::error_code ec;
    if (!std::filesystem::is_directory(options.autoSaveFolder, ec)) {
      link_.Prompter().Message(kMsgNoAutoSaveFolder, "メッセージ", platform::Icon::Error);
      return false;
    }
  }
  startRequested = true;
  return true;
}

void CMonitor::RequestStop() {
  if (link_.runState != kRunStopped) stopRequested = true;
}

void CMonitor::StartMeasurement() {
  platform::BusyScope busy(link_.Prompter());
  const int32_t model = link_.modelCode;
  // The instrument's settings are read into a copy: the window may be
  // showing the document's meanwhile.
  auto settings = std::make_unique<settings::MeasurementSettings>();
  bool formatRead = false, settingsRead = false, started = false;
  int headerVersion = 0;
  if (link_.runState != kRunMeasuring) {
    OnWindow([&] { *settings = doc_.settings; });
    CommandSet& set = link_.CommandsFor(model);
    link_.SetReadMode(kReadQueued);
    std::string format;
    if (set.ReadFormatVersion(format)) {
      formatRead = true;
      headerVersion = static_cast<int>(platform::VersionNumber(format));
      if (set.ReadSettings(Owner::Window, model, *settings, nullptr, false)) {
        settingsRead = true;
        started = set.SetRunState(Owner::Window, kRunMeasuring);
      }
    }
    link_.SetReadMode(kReadFixed);
  }
  OnWindow([&] {
    view_.ReleaseRecords();
    CaptureInfo& info = doc_.captureInfo;
    if (formatRead) info.headerVersion = headerVersion;
    if (settingsRead) {
      doc_.settings = *settings;
      capture::TakeOverSettings(info, doc_.settings);
    }
    if (started) {
      link_.runState = kRunMeasuring;
      SetState(MonitorState::Started);
      view_.SetScrollEnabled(false);
    }
    capture::WaitForAutoSave(info);
    doc_.OnNewDocument();
    info.autoSaveFrom = 0;
    if (int32_t chunk = capture::AutoSaveChunkFor(options.autoSaveFileSize))
      info.autoSaveChunk = chunk;
    decoder.autoSaveOption = options.autoSave;
    view_.Relayout();
    if (info.settings.protocol == settings::kModbus) {
      view_.ResetModbusTracking();
      decoder.marks.Reset();
    }
    slots = {};
    lost.clear();
    view_.Invalidate();
    view_.RefreshFrame();
  });
  addressKnown_ = false;
  startRequested = false;
}

void CMonitor::StopMeasurement() {
  platform::BusyScope busy(link_.Prompter());
  const int32_t model = link_.modelCode;
  CommandSet& set = link_.CommandsFor(model);
  // After the link failed the instrument is asked once more (in remote
  // mode); whatever it answers, the measurement ends here with the records
  // that arrived, so that the window can disconnect and close.
  const bool linkFailed = link_.remoteMode != 1 || State() == MonitorState::Failed ||
                          State() == MonitorState::Disconnected;
  const bool stopped = link_.remoteMode == 1 && set.SetRunState(Owner::Window, kRunStopped);
  if (stopped || linkFailed) {
    link_.SetReadMode(kReadQueued);
    std::unique_ptr<capture::CLogiAna> samples;
    OnWindow([&] {
      // An instrument that answered is polled again.
      if (stopped) SetState(MonitorState::Idle);
      link_.runState = kRunStopped;
      CaptureInfo& info = doc_.captureInfo;
      if (!info.Empty()) {
        if (options.autoSave) AutoSave(2, info.autoSaveFrom, info.last);
        // The samples come from an instrument that answered.
        if (info.settings.laEnabled == 0xFF && stopped) {
          info.captureFlags |= 1;
          if (model != settings::kModel10A)
            samples = std::make_unique<capture::CLogiAna>(info.logic);
        } else {
          info.captureFlags &= static_cast<uint8_t>(~1u);
        }
      }
      // Laid out (and counted) once the capture's flags are final.
      view_.Relayout();
    });
    if (samples) {
      link_.Framed().ReadLogicSamples(Owner::Window, *samples);
      OnWindow([&] {
        doc_.captureInfo.logic = *samples;
        view_.ReloadLogic();
      });
    }
    link_.SetReadMode(kReadFixed);
    OnWindow([&] {
      view_.Invalidate();
      if (onMeasurementEnded) onMeasurementEnded();
    });
  }
  stopRequested = false;
}

}  // namespace lmr::link
