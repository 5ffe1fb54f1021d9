// The row rendering engine: draws capture records into the rows and cells of
// a ViewLayout on a Surface, with the grid and labels, idle and date/time
// items, selection and search-hit highlighting, control-line charts, and the
// live drawing of new records during a measurement. One renderer per
// protocol (ASYNC, SPI, I2C, MODBUS); SYNC captures have none and show an
// empty view. Renderer.cpp holds the geometry, the grid and continuous rows;
// ProtocolRenderers.cpp the protocols' cells, ItemCells.cpp the idle and stamp
// cells, FrameDrawing.cpp the frame-mode rows and LiveDrawing.cpp the repaint
// and idle item of a running measurement.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/LineState.h"
#include "view/FrameRowPlan.h"
#include "view/Rows.h"
#include "view/Surface.h"
#include "view/ViewLayout.h"

namespace lmr::view {

// The view options that drawing reads.
struct ViewOptions {
  bool hexView = false;      // hexadecimal cells instead of character cells
  bool lineDisplay = false;  // control-line chart rows (only with line monitoring)
  int displayMode = kContinuousMode;
  int lineDrawStyle = 0;      // 0 trace, 1 filled boxes
  uint32_t displayLines = 0;  // 2-bit slot codes of the live settings
};

// Which record a visible cell shows: filled while drawing, read by selection.
struct CellMapEntry {
  int32_t index = -1;
  uint8_t kind = 0;  // record kind * 16: 16 SD data, 32 RD data
};
inline constexpr int kCellMapSize = 20000;
using CellMap = std::array<CellMapEntry, kCellMapSize>;

// Highlight kinds: search hits use the first five, a mouse selection the
// selection states.
inline constexpr int kHitSd = 0x1000;
inline constexpr int kHitRd = 0x2000;
inline constexpr int kHitError = 0x3000;
inline constexpr int kHitIdle = 0x5000;
inline constexpr int kHitStamp = 0x7000;
inline constexpr int kSelectionNone = 0xA000;
inline constexpr int kSelectionSd = 0xA001;
inline constexpr int kSelectionRd = 0xA002;

struct HighlightRange {
  int startCell = -1;
  int32_t startIndex = -1;
  int endCell = -1;
  int32_t endIndex = -1;
  int kind = 0;  // 0: nothing highlighted
};

// The state the renderer shares with the data view.
struct ViewState {
  const capture::CaptureInfo* info = nullptr;
  ViewLayout layout;
  ViewOptions options;
  const RowIndex* rows = nullptr;
  int32_t topIndex = -1;          // record drawn in the top-left cell
  int32_t lastVisibleIndex = -1;  // last record drawn
  CellMap* cellMap = nullptr;     // screen only; nullptr: not kept
  // The document's line-state record, refreshed from drawn data records of
  // captures with control-line monitoring; nullptr: not kept.
  capture::LineState* lineState = nullptr;
  bool measuring = false;  // a measurement runs (cellMap is then left as is)
  // The chart rows drawn, as settings slots (see DrawnChartSlots); empty
  // without the control-line display.
  std::vector<int> chartSlots;
};

struct DrawRowsArgs {
  bool printer = false;
  int32_t start = 0;
  int64_t maxCount = 0;
  bool live = false;
  bool blankRest = false;
  HighlightRange highlight;
  int page = 1;
  CellPos startPos;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // The renderer of a protocol (0 ASYNC, 2 SPI, 3 I2C, 4 MODBUS); nullptr for
  // SYNC and unknown protocols.
  static std::unique_ptr<Renderer> ForProtocol(int32_t protocol);

  // Grid lines and the fixed labels of the visible rows (screen only).
  virtual void DrawFrame(const ViewState& state, Surface& surface) const;
  // Draws records from `args.start` at `args.startPos`; returns the position
  // after the last record drawn. Updates topIndex, lastVisibleIndex and the
  // cell map of `state`.
  CellPos DrawRows(ViewState& state, Surface& surface, const DrawRowsArgs& args);
  // Repaint of the screen while a measurement runs. `firstNotDrawn` is the
  // first record live drawing has not drawn yet and `livePos` where it goes.
  CellPos RepaintLive(ViewState& state, Surface& surface, int32_t firstNotDrawn, CellPos livePos);
  // One record into the cell at (column, row) in `style` (0 character, 2
  // hexadecimal); returns the next cell position.
  CellPos DrawRecord(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                     bool highlighted, bool printer);
  // The current idle time `idle` (units of 10 ms) as a provisional idle item
  // where the next record goes (continuous mode only).
  void DrawLiveIdle(ViewState& state, Surface& surface, int32_t firstNotDrawn, uint32_t idle);
  // MODBUS only: redraws remembered cells whose frame codes changed after
  // they were drawn; found requests are set to -1.
  virtual void RedrawModbusCells(ViewState& state, Surface& surface,
                                 std::array<int32_t, 2>& sdRequests,
                                 std::array<int32_t, 2>& rdRequests);

  // One cell of an idle item (head or continuation) at the record's place.
  void DrawIdleCell(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                    bool highlighted, bool printer);
  // One cell of a stamp item.
  void DrawStampCell(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                     bool highlighted, bool printer);
  // n + 1 blank cells from x on the data line at y, with blank chart cells
  // when the chart is shown (`chartY`: top of the chart rows, or no chart when
  // `withChart` is false).
  void BlankCells(const ViewState& state, Surface& surface, int x, int y, int n, bool withChart,
                  int chartY, bool printer) const;

 protected:
  // Draws one record's cells; returns whether it took a cell.
  virtual bool DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                         bool highlighted, bool printer) = 0;
  virtual RowRule Rule() const = 0;
  // Rows with two data lines in frame mode (SPI, I2C) or one (ASYNC, MODBUS).
  virtual bool TwoLineFrameRows() const { return false; }
  // Keeps the cell of a data record just drawn (MODBUS redraws the last ones).
  virtual void Remember(uint32_t /*kind*/, int32_t /*index*/, CellPos /*pos*/) {}

  // Shared drawing helpers.
  void DataCell(const ViewState& state, Surface& surface, int x, int y, uint16_t code, Rgb text,
                Rgb back, bool printer) const;
  int RowY(const ViewState& state, int row) const;
  int CellX(const ViewState& state, int column) const;
  int ChartTop(const ViewState& state, int rowY) const;
  void Chart(const ViewState& state, Surface& surface, int x, int rowY, uint32_t first,
             uint32_t second, bool printer, bool fourLines) const;
  void BlankChart(const ViewState& state, Surface& surface, int x, int rowY, bool printer) const;
  void CopyLineStates(ViewState& state, uint32_t lo) const;
  void RowHeader(const ViewState& state, Surface& surface, int rowY, int64_t row, int64_t record,
                 bool printer, const char* format) const;
  bool FrameMode(const ViewState& state) const { return state.options.displayMode == kFrameMode; }

  // The cell map is refilled by this draw (screen, no measurement running).
  bool fillMap_ = false;
  // The cells drawn are not remembered again (live frame drawing remembered
  // every record of the batch while it looked for the batch's last lap).
  bool rememberDone_ = false;

 private:
  // What frame-mode drawing carries from one draw to the next.
  struct FrameCarry {
    // The idle and stamp columns of the current row are still blank.
    bool idleColumnBlank = true;
    bool stampColumnBlank = true;
    // Frame-mode row state; live drawing carries it from one batch to the
    // next so that an item split over two batches stays on its row.
    FrameRowWalker walker;
    // Live frame drawing: the record the next batch continues with and the
    // row number drawn at the live position. A batch that starts there needs
    // no look-up in the row index, so a live draw costs only its own records.
    int32_t liveNext = -1;
    int64_t liveRow = 0;
    // The walker's row count is that of the capture's records before the
    // live position (it was taken from the row index and followed every
    // record since).
    bool liveCounts = false;
  };
  FrameCarry frame_;

  // The frame-mode walk's two sinks: the drawing, and the lap of a live
  // batch that draws nothing.
  struct FrameDrawing;
  struct LiveLap;

  CellPos DrawRowsContinuous(ViewState& state, Surface& surface, const DrawRowsArgs& args);
  CellPos DrawRowsFrame(ViewState& state, Surface& surface, const DrawRowsArgs& args);
  FrameWalk FrameWalkOf(const ViewState& state, const DrawRowsArgs& args, bool counts) const;
  void FrameLabel(const ViewState& state, Surface& surface, int rowY, bool sd, bool printer) const;
  void MapCell(ViewState& state, int32_t index, CellPos pos) const;
  void BlankRestContinuous(const ViewState& state, Surface& surface, CellPos pos) const;
  void BlankRestFrame(const ViewState& state, Surface& surface, CellPos pos) const;
  void BlankFrameRow(const ViewState& state, Surface& surface, int row, int fromColumn,
                     bool columns, bool printer) const;
  void BlankStampColumn(const ViewState& state, Surface& surface, int rowY, bool printer) const;
};

// The label texts of a capture's lines.
std::string DataLabel(const capture::CaptureInfo& info, int slot, bool twoLetterStyle);
std::string ChartLabel(const capture::CaptureInfo& info, int slot);

// Whether a record of `kind` at `index` is drawn highlighted for `range`.
bool Highlighted(const capture::CaptureInfo& info, const HighlightRange& range, int32_t index,
                 uint32_t kind);

}  // namespace lmr::view
