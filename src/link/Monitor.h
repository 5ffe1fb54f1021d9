// Live monitoring: the 10 ms polling state machine that asks for the
// instrument's status while idle and fetches data blocks while a measurement
// runs, with its start and stop, trigger saves and automatic saving.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/AutoSave.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/DataBlock.h"
#include "link/LinkWorker.h"
#include "link/MonitorReplies.h"
#include "link/TriggerSaves.h"

namespace lmr::link {

inline constexpr int32_t kMonitorFailed = 100;

// The polling's steps, kept in the link's monitor state.
enum class MonitorState : int32_t {
  Disconnected = kMonitorDisconnected,
  Idle = kMonitorIdle,        // connected: the idle cycle begins
  SendStatus = 10,            // idle: ask for the status block ("BL")
  AwaitStatus = 11,           // idle: wait for it
  Started = kMonitorStarted,  // a measurement began: the measuring cycle begins
  SendFirstBlock = 20,        // ask for the first data block ("BS")
  AwaitFirstBlock = 21,       // wait for it
  SendNextBlock = 30,         // ask for the next data block ("BN")
  AwaitNextBlock = 31,        // wait for it
  Failed = kMonitorFailed,    // communication failed: idle until the next connect
};

// Records of a live measurement that never arrived: the instrument's
// addresses jumped from `address` by `count` between two data blocks, after
// record number `after` (counted from 1; 0 before the first record).
struct LostRecords {
  int64_t after = 0;
  uint32_t address = 0;
  uint32_t count = 0;
};
// The message that names them.
std::string LostRecordsMessage(const LostRecords& lost);
// One message for every gap of a measurement: each gap's message on a line
// of its own, the first ten of them and then how many more there were.
std::string LostRecordsSummary(const std::vector<LostRecords>& gaps);
inline constexpr const char* kMsgNoAutoSaveFolder = "自動ファイル保存先が存在しません";

// The cells a MODBUS frame mark has recoloured: per direction up to two
// record indices whose frame code the decoder set after the view may already
// have drawn them; -1 for none.
struct ModbusRedraws {
  std::array<int32_t, 2> sd{-1, -1};
  std::array<int32_t, 2> rd{-1, -1};
  bool Any() const { return sd[0] >= 0 || sd[1] >= 0 || rd[0] >= 0 || rd[1] >= 0; }
  bool operator==(const ModbusRedraws&) const = default;
};

// Takes each direction's pending mark from the decoder as redraw requests and
// clears it (mark state 0, both indices -1), so that the decoder records the
// next frame mark of that direction again.
ModbusRedraws TakeModbusRedraws(ModbusMarks& marks);

// What the data view does for the polling (the desktop's view implements it).
class MonitorView {
 public:
  virtual ~MonitorView() = default;
  // Draws the records from the first not drawn to `last`.
  virtual void DrawNewRows() = 0;
  // Draws the current idle time after the last record until new rows come.
  virtual void DrawLiveIdle(uint32_t idle10ms) = 0;
  // Redraws the status-bar line panes and the device status pane.
  virtual void RefreshStatus() = 0;
  // Refreshes the main frame's panes (and the window).
  virtual void RefreshFrame() = 0;
  // Lays the view out afresh for the capture's protocol.
  virtual void Relayout() = 0;
  virtual void SetScrollEnabled(bool enabled) = 0;
  // MODBUS captures, first thing on every measuring tick: redraws the cells
  // of `redraws` (when still on screen) in the colours their frame codes now
  // give.
  virtual void AdvanceModbusTracking(const ModbusRedraws& redraws) = 0;
  // MODBUS captures, at the start of a measurement: forgets the remembered
  // cells and requests.
  virtual void ResetModbusTracking() = 0;
  virtual void ReloadLogic() = 0;
  virtual void Invalidate() = 0;
  // Before a step writes records or replaces the capture: whatever reads them
  // on a thread of its own (the row count) stops first.
  virtual void ReleaseRecords() {}
};

// The environment settings the polling uses.
struct MonitorOptions {
  bool autoSave = false;
  std::filesystem::path autoSaveFolder;
  // File-size option 1, 2, 4, 8, 16 or 32 (250,000 to 8,000,000 records per file).
  int autoSaveFileSize = 32;
};

class CMonitor {
 public:
  CMonitor(CAnalyzerLink& link, capture::CLumarestDoc& doc, MonitorView& view,
           capture::AutoSaveSetup saveSetup);

  MonitorOptions options;
  // Where the polling's steps on the document and the view run. The default
  // runs them in place; on a link worker they go to the window thread, while
  // the exchanges stay on the worker.
  void SetWindowThread(WindowThread& window) { window_ = &window; }
  void SetAutoSaveSetup(capture::AutoSaveSetup setup) { saveSetup_ = std::move(setup); }

  // One step; 0, or 100 when communication has just failed.
  int MonitorTick();
  // The view's timer: one step, and the failure message when it returns 100.
  void OnTimer();

  // The "開始" command's checks; true when a start was requested.
  bool RequestStart();
  // The "停止" command: asks for a stop unless none is running.
  void RequestStop();
  void StartMeasurement();
  void StopMeasurement();
  // A start or a stop was asked for and has not been carried out yet.
  bool Pending() const { return startRequested || stopRequested; }

  MonitorState State() const { return static_cast<MonitorState>(link_.monitorState.load()); }

  // Set by the window, carried out by the polling.
  std::atomic<bool> startRequested{false};
  std::atomic<bool> stopRequested{false};
  int attempts = 0;
  int ticks = 0;
  uint32_t liveIdle = 0;
  TriggerSaveSlots slots{};
  BlockDecoder decoder;
  // Every gap of the current measurement, oldest first (window thread).
  std::vector<LostRecords> lost;
  // Told of each gap as it is found (on the window thread).
  std::function<void(const LostRecords&)> onRecordsLost;
  // Told when a measurement has ended, by a stop of the user or the
  // instrument or because the link failed (on the window thread).
  std::function<void()> onMeasurementEnded;

 private:
  // What became of a data block.
  enum class Block { Taken, Repeated, Damaged };

  void SetState(MonitorState state) { link_.monitorState = static_cast<int32_t>(state); }
  int IdleTick(CommandSet& set);
  int MeasuringTick(CommandSet& set);
  int AwaitFirstBlock(CommandSet& set, ReplyCode code);
  int AwaitNextBlock(CommandSet& set, ReplyCode code);
  void Send(CommandSet& set, const char* body);
  // Decodes the status block in the frame and refreshes the view (with the
  // line's current idle time after the last record when `showLiveIdle`);
  // true with a good checksum.
  bool TakeStatus(bool showLiveIdle);
  void HandleStopReport();
  // A failed attempt; true (state 100) once the attempts exceed `limit`.
  bool GiveUp(int limit);
  // Asks for the block of the last request again ("BB"): the instrument
  // answers with the same block. True (state 100) when the attempts ran out.
  bool Repeat(CommandSet& set, int limit);
  // Decodes the data block in the frame (with automatic saving) and draws
  // it, unless it is the block taken last once more; a jump in the
  // instrument's addresses is reported as lost records.
  Block TakeBlock();
  // After a good reply while measuring: stop when asked, else the next block.
  void Continue(CommandSet& set);
  // While the polling cannot run (the link failed or left remote mode): a
  // start asked for is dropped with the failure message, a stop ends the
  // measurement here.
  void SettleWithoutPolling();
  int32_t AutoSave(int kind, int32_t from, int32_t to);
  // Runs `work` where the document and the view may be touched.
  void OnWindow(const std::function<void()>& work) { window_->Call(work); }

  CAnalyzerLink& link_;
  capture::CLumarestDoc& doc_;
  MonitorView& view_;
  capture::AutoSaveSetup saveSetup_;
  SameThread sameThread_;
  WindowThread* window_ = &sameThread_;
  // The instrument address the next data block should start at.
  bool addressKnown_ = false;
  uint32_t nextAddress_ = 0;
  uint32_t lastBlockAddress_ = 0;
};

}  // namespace lmr::link
