// What the main window's status bar shows: the settings summary of the current
// capture (model; protocol, interface and mode; speed; data length; parity;
// stop bits) and the twelve line panes with their lamps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/LineState.h"
#include "settings/MeasurementSettings.h"

namespace lmr::status {

// The lamp pictures of the line panes.
enum class Lamp {
  kPlain,    // shown, no state drawn yet: grey lamp on grey D8 D8 D8
  kSdGreen,  // SD side, line off (state 2)
  kSdRed,    // SD side, line on (state 1)
  kSdGrey,
  kRdGreen,  // on aquamarine 7F FF D4
  kRdRed,    // on cyan 00 FF FF
  kRdGrey,
  kExtGreen,  // on grey C3 C3 C3
  kExtRed,
  kExtGrey,
  kBlank,  // a hidden pane
};

// Background of a pane.
enum class PaneColour { kMenu, kSdSide, kRdSide };
inline constexpr uint32_t kSdSideRgb = 0x46FF46;
inline constexpr uint32_t kRdSideRgb = 0x20F4F4;

inline constexpr int kPaneCount = 20;
inline constexpr int kFirstLinePane = 8;
inline constexpr int kLinePaneWidth = 44;
// Widths of panes 0 to 7.
inline constexpr std::array<int, 8> kPaneWidths{180, 150, 45, 150, 45, 30, 35, 40};

struct PaneState {
  std::string text;
  int width = 0;
  PaneColour background = PaneColour::kMenu;
  Lamp picture = Lamp::kBlank;
  bool hasPicture = false;
};

class StatusBarModel {
 public:
  StatusBarModel();

  // Widths, "---" texts, then the settings panes for a disconnected state.
  void Setup(const settings::MeasurementSettings& snapshot, uint32_t displayLines);
  // Rewrites panes 2 to 19. `displayLines` comes from the document's live
  // settings; everything else from the capture's snapshot.
  void UpdateSettingsPanes(const settings::MeasurementSettings& snapshot, uint32_t displayLines,
                           bool connected);
  // Sets the lamps from the line-state record; returns the panes whose picture
  // was set. Unless forced, only lines whose state changed are touched.
  std::vector<int> UpdateLinePanes(const settings::MeasurementSettings& snapshot,
                                   uint32_t displayLines, bool connected,
                                   const capture::LineState& lines, bool force);

  const PaneState& Pane(int i) const { return panes_[static_cast<size_t>(i)]; }
  bool Connected() const { return connected_; }

 private:
  std::array<PaneState, kPaneCount> panes_{};
  std::array<int32_t, capture::kLineStateCount> lastDrawn_{};
  bool firstSetup_ = true;
  bool connected_ = false;
};

// The summary texts of panes 2 and 3.
std::string ProtocolSummary(const settings::MeasurementSettings& s);

}  // namespace lmr::status
