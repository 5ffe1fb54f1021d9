// Live monitoring: the 10 ms polling state machine that asks for the
// instrument's status while idle and fetches data blocks while a measurement
// runs, with its start and stop, trigger saves and automatic saving.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "capture/AutoSave.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/DataBlock.h"

namespace lmr::link {

inline constexpr int32_t kMonitorFailed = 100;
inline constexpr const char* kMsgNoAutoSaveFolder = "自動ファイル保存先が存在しません";

// Decodes a "BL" status block into the device status and the line-state
// record; false (nothing changed) when its checksum or length is wrong.
// `idle` receives the line's current idle time in units of 10 ms.
bool DecodeStatusBlock(bool textDialect, const uint8_t* reply, uint32_t n, capture::CDevice& device,
                       capture::LineState& lines, uint32_t& idle);
// The stop report's two digits ("PSS"): 11 ended, 10 measuring; -1 when damaged.
int DecodeStopReport(const uint8_t* reply, uint32_t n);
struct TriggerReport {
  int trigger = 0;
  uint32_t start = 0;
  uint32_t end = 0;
};
// A "PTR" trigger report; false when damaged.
bool DecodeTriggerReport(const uint8_t* reply, uint32_t n, TriggerReport& out);

// One trigger's pending save range.
struct TriggerSaveSlot {
  int32_t start = -1;
  int32_t end = -1;
  bool ready = false;
  bool Free() const { return start < 0; }
};
using TriggerSaveSlots = std::array<TriggerSaveSlot, 8>;

// Places a trigger report's range in the ring; a slot in use ignores it.
void RecordTriggerRange(const capture::CaptureInfo& info, const TriggerReport& report,
                        TriggerSaveSlots& slots);
// Hands every slot whose range the store has reached to `save` (kind 1) and frees it.
void CheckTriggerSaves(const capture::CaptureInfo& info, TriggerSaveSlots& slots,
                       const AutoSaveRequest& save);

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
};

// The environment settings the polling uses.
struct MonitorOptions {
  bool autoSave = false;
  std::filesystem::path autoSaveFolder;
  // File-size option 1, 2, 4, 8, 16 or 32 (250,000 to 8,000,000 records per file).
  int autoSaveFileSize = 32;
};

// Records per periodic file for a file-size option; 0 for an unknown value.
int32_t AutoSaveChunkFor(int fileSizeOption);

class CMonitor {
 public:
  CMonitor(CAnalyzerLink& link, capture::CLumarestDoc& doc, MonitorView& view,
           capture::AutoSaveSetup saveSetup);

  MonitorOptions options;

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

  bool startRequested = false;
  bool stopRequested = false;
  int attempts = 0;
  int ticks = 0;
  uint32_t liveIdle = 0;
  TriggerSaveSlots slots{};
  BlockDecoder decoder;

 private:
  int IdleTick(CommandSet& set);
  int MeasuringTick(CommandSet& set);
  void Send(CommandSet& set, const char* body);
  // Decodes the status block in the frame; true with a good checksum.
  bool TakeStatus();
  void HandleStopReport();
  // A failed attempt; true (state 100) once the attempts exceed `limit`.
  bool GiveUp(int limit);
  // Decodes the data block in the frame, with automatic saving.
  bool TakeBlock();
  // After a good reply while measuring: stop when asked, else the next block.
  void Continue(CommandSet& set);
  int32_t AutoSave(int kind, int32_t from, int32_t to);

  CAnalyzerLink& link_;
  capture::CLumarestDoc& doc_;
  MonitorView& view_;
  capture::AutoSaveSetup saveSetup_;
};

}  // namespace lmr::link
