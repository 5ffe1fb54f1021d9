// Settings summary and line lamps of the main window's status bar.
#include "status/StatusBarModel.h"

#include <fmt/format.h>

namespace lmr::status {

using settings::MeasurementSettings;

namespace {

enum class Side { kSd, kRd, kExt };

// Per line pane (in line-state order): its settings slot and line-name index.
struct LinePane {
  int slot;
  int nameIndex;
};
// Indexed by line-state entry: `slot` is the entry's position in the display-line and availability
// codes, and `nameIndex` picks its name from the line table. Entry 0 (SD) shows line-table name 1,
// for example.
constexpr std::array<LinePane, 12> kLinePanes{{
    {settings::kSlotSd, 1},
    {settings::kSlotRs, 2},
    {settings::kSlotEr, 4},
    {settings::kSlotRd, 0},
    {settings::kSlotCs, 3},
    {settings::kSlotDr, 5},
    {settings::kSlotCd, 6},
    {settings::kSlotCi, 7},
    {settings::kSlotEx1, 8},
    {settings::kSlotEx2, 9},
    {settings::kSlotEx3, 10},
    {settings::kSlotEx4, 11},
}};

bool SerialLike(int32_t protocol) {
  return protocol == settings::kAsync || protocol == settings::kModbus;
}

// The side that colours a pane's background.
Side BackgroundSide(int entry, int32_t protocol) {
  // Relies on the line-state order: entries from Ext1 on are external, entries up to Er are SD
  // side, and the rest are RD side. CS counts as SD side only under SPI.
  if (entry >= capture::kLineStateExt1) return Side::kExt;
  if (entry == capture::kLineStateCs) return protocol == settings::kSpi ? Side::kSd : Side::kRd;
  if (entry <= capture::kLineStateEr) return Side::kSd;
  return Side::kRd;
}

// The side whose lamp set a pane uses.
Side LampSide(int entry, int32_t protocol) {
  // Under I2C the CS lamp uses the SD set, while its background stays RD side.
  if (entry == capture::kLineStateCs)
    return protocol == settings::kSpi || protocol == settings::kI2c ? Side::kSd : Side::kRd;
  return BackgroundSide(entry, protocol);
}

// State 1 gives the red lamp, state 2 the green one, and any other value the grey one of the side.
Lamp LampFor(Side side, int32_t state) {
  switch (side) {
    case Side::kSd:
      return state == 1 ? Lamp::kSdRed : state == 2 ? Lamp::kSdGreen : Lamp::kSdGrey;
    case Side::kRd:
      return state == 1 ? Lamp::kRdRed : state == 2 ? Lamp::kRdGreen : Lamp::kRdGrey;
    case Side::kExt:
      return state == 1 ? Lamp::kExtRed : state == 2 ? Lamp::kExtGreen : Lamp::kExtGrey;
  }
  return Lamp::kPlain;
}

// Whether a line pane's lamp is updated for this capture.
bool LineConsidered(int entry, const MeasurementSettings& s, uint32_t displayLines) {
  // External panes follow only the display selection. For ASYNC and MODBUS, RS232C always includes
  // SD and RD plus any displayed line, RS422 only SD and RD, and TTL adds RS and CS when
  // displayed. SPI over TTL uses SD, RD, RS and CS. I2C over TTL uses SD and CS. Every other
  // combination is left out.
  const int slot = kLinePanes[static_cast<size_t>(entry)].slot;
  const bool displayed = settings::SlotCode(displayLines, slot) == 1;
  if (entry >= capture::kLineStateExt1) return displayed;
  const bool sdOrRd = entry == capture::kLineStateSd || entry == capture::kLineStateRd;
  if (SerialLike(s.protocol)) {
    switch (s.lineInterface) {
      case settings::kRs232c:
        return sdOrRd || displayed;
      case settings::kRs422:
        return sdOrRd;
      case settings::kTtl:
        return sdOrRd ||
               ((entry == capture::kLineStateRs || entry == capture::kLineStateCs) && displayed);
      default:
        return false;
    }
  }
  if (s.protocol == settings::kSpi && s.lineInterface == settings::kTtl)
    return sdOrRd || entry == capture::kLineStateRs || entry == capture::kLineStateCs;
  if (s.protocol == settings::kI2c && s.lineInterface == settings::kTtl)
    return entry == capture::kLineStateSd || entry == capture::kLineStateCs;
  return false;
}

std::string TtlLevelText(uint8_t level) {
  // The level is in tenths of a volt: 33 gives "3.3V". Any unlisted level gives an empty string.
  switch (level) {
    case 50:
      return "5.0V";
    case 33:
      return "3.3V";
    case 25:
      return "2.5V";
    case 18:
      return "1.8V";
    default:
      return "";
  }
}

}  // namespace

std::string ProtocolSummary(const MeasurementSettings& s) {
  static const char* const kProtocols[] = {"ASYNC", "SYNC", "SPI", "I2C", "MODBUS"};
  // A protocol code outside 0 to 4 gives an empty name.
  std::string protocol = s.protocol >= 0 && s.protocol <= 4 ? kProtocols[s.protocol] : "";
  std::string iface;
  if (s.lineInterface == settings::kRs232c) iface = "RS232C";
  if (s.lineInterface == settings::kRs422) iface = "RS422/485";
  if (s.lineInterface == settings::kTtl) iface = "TTL " + TtlLevelText(s.ttlLevel);
  std::string mode = s.operatingMode == 1 ? "ﾓﾆﾀ" : s.operatingMode == 2 ? "ｼﾐｭﾚｰｼｮﾝ" : "";
  // Parts are joined with single spaces even when empty: an SPI setting with an unknown interface
  // and no mode yields "SPI" followed by two spaces.
  return protocol + " " + iface + " " + mode;
}

StatusBarModel::StatusBarModel() {
  for (size_t i = 0; i < kPaneWidths.size(); ++i) panes_[i].width = kPaneWidths[i];
}

void StatusBarModel::Setup(const MeasurementSettings& snapshot, uint32_t displayLines) {
  if (firstSetup_) {
    // Panes 2 to 7 show "---" only until the first update writes them. A pane that update leaves
    // unset keeps "---", such as the data-bits pane when the data bits are neither 7 nor 8.
    for (int i = 2; i <= 7; ++i) panes_[static_cast<size_t>(i)].text = "---";
  }
  firstSetup_ = false;
  // Passing false for connected hides every line pane until a connected update.
  UpdateSettingsPanes(snapshot, displayLines, false);
}

void StatusBarModel::UpdateSettingsPanes(const MeasurementSettings& s, uint32_t displayLines,
                                         bool connected) {
  connected_ = connected;
  panes_[2].text = settings::ModelName(s.model);
  panes_[3].text = ProtocolSummary(s);
  // Example: 0x98 is data bits 8, stop code 1 and parity code 2, which shows "８bit", "EVEN" and
  // "１Stop".
  const uint16_t f = s.charFormat;
  // The character format word: bits 0-3 data bits, 4-5 stop bits, 6-8 parity.
  const int dataBits = f & 0x0F;
  const int stopBits = (f >> 4) & 0x03;
  const int parity = (f >> 6) & 0x07;
  auto parityText = [](int code, bool allowMp) -> const char* {
    switch (code) {
      case 0:
        return "NONE";
      case 2:
        return "EVEN";
      case 3:
        return "ODD";
      case 4:
        return allowMp ? "MP" : nullptr;
      default:
        return nullptr;
    }
  };
  // A value with no text leaves the pane's previous text in place.
  if (s.protocol == settings::kAsync) {
    panes_[4].text = fmt::format("{}", s.baudRate);
    if (dataBits == 7) panes_[5].text = "７bit";
    if (dataBits == 8) panes_[5].text = "８bit";
    if (const char* p = parityText(parity, true)) panes_[6].text = p;
    if (stopBits == 1) panes_[7].text = "１Stop";
    if (stopBits == 2) panes_[7].text = "２Stop";
  } else if (s.protocol == settings::kModbus) {
    panes_[4].text = fmt::format("{}", s.baudRate);
    // MODBUS takes parity from bits 2 to 4 of its options and rejects the MP code. The data-bits
    // and stop panes keep their earlier text.
    if (const char* p = parityText((s.modbusOptions >> 2) & 0x07, false)) panes_[6].text = p;
  } else if (s.protocol == settings::kSync || s.protocol == settings::kSpi ||
             s.protocol == settings::kI2c) {
    for (int i = 4; i <= 7; ++i) panes_[static_cast<size_t>(i)].text.clear();
  }
  // A line pane shows only while connected and when its slot is available. SD and RD show whatever
  // the display selection says; the other lines must also be selected.
  for (int e = 0; e < capture::kLineStateCount; ++e) {
    const LinePane& lp = kLinePanes[static_cast<size_t>(e)];
    PaneState& pane = panes_[static_cast<size_t>(kFirstLinePane + e)];
    const bool special = e == capture::kLineStateSd || e == capture::kLineStateRd;
    const bool shown = connected && settings::SlotCode(s.lineAvailability, lp.slot) == 1 &&
                       (special || settings::SlotCode(displayLines, lp.slot) == 1);
    pane.hasPicture = true;
    if (shown) {
      pane.picture = Lamp::kPlain;
      pane.width = kLinePaneWidth;
      pane.text = s.lineTable[static_cast<size_t>(lp.nameIndex)].name;
      Side side = BackgroundSide(e, s.protocol);
      pane.background = side == Side::kSd   ? PaneColour::kSdSide
                        : side == Side::kRd ? PaneColour::kRdSide
                                            : PaneColour::kMenu;
    } else {
      // A hidden pane gets width 0 and no text, so it takes no space in the bar.
      pane.picture = Lamp::kBlank;
      pane.width = 0;
      pane.text.clear();
      pane.background = PaneColour::kMenu;
    }
  }
}

// Returns the indices of the panes whose lamp changed. When disconnected, every line pane is set
// to plain and reported.
std::vector<int> StatusBarModel::UpdateLinePanes(const MeasurementSettings& s,
                                                 uint32_t displayLines, bool connected,
                                                 const capture::LineState& lines, bool force) {
  std::vector<int> touched;
  for (int e = 0; e < capture::kLineStateCount; ++e) {
    PaneState& pane = panes_[static_cast<size_t>(kFirstLinePane + e)];
    if (!connected) {
      pane.picture = Lamp::kPlain;
      touched.push_back(kFirstLinePane + e);
      continue;
    }
    if (!LineConsidered(e, s, displayLines)) continue;
    const int32_t state = lines[e];
    int32_t& last = lastDrawn_[static_cast<size_t>(e)];
    // A lamp is redrawn only when the state differs from the last one drawn for that line, unless
    // `force` is set. `lastDrawn_` is not touched while disconnected.
    if (state == last && !force) continue;
    last = state;
    pane.picture = LampFor(LampSide(e, s.protocol), state);
    touched.push_back(kFirstLinePane + e);
  }
  return touched;
}

}  // namespace lmr::status
