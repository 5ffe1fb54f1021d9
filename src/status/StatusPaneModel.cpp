// Item tree and value texts of the status pane.
#include "status/StatusPaneModel.h"

#include <fmt/format.h>

#include <cstdlib>

namespace lmr::status {

using capture::CDevice;
using settings::MeasurementSettings;

int VoltageTenths(int millivolts) {
  int t = millivolts / 100;
  // Integer division truncates toward zero, so only positive values get the round-up: 3250 gives
  // 32, plus one for the remainder 50, so 33; -450 gives -4 because its remainder -50 is never
  // tested.
  if (millivolts >= 0 && millivolts % 100 >= 50) ++t;
  return t;
}

std::string TenthsText(int tenths) {
  // For -9 to -1 the quotient is 0 and carries no sign, so the minus is written by hand: -4 gives
  // "-0.4". Other negatives take their sign from the quotient, so -52 gives "-5" and "2".
  if (tenths < 0 && tenths / 10 == 0) return fmt::format("-0.{}", std::abs(tenths % 10));
  return fmt::format("{}.{}", tenths / 10, std::abs(tenths % 10));
}

namespace {

// Indices of the line-name table.
constexpr int kNameRd = 0, kNameSd = 1, kNameRs = 2, kNameCs = 3, kNameEr = 4, kNameDr = 5,
              kNameCd = 6, kNameCi = 7;

// Appends nodes in call order; the index Group returns is the new node's position, which children
// store as their parent, so every parent precedes its children.
class Builder {
 public:
  int Group(std::string name, int parent = -1) {
    PaneNode n;
    n.name = std::move(name);
    n.parent = parent;
    n.isGroup = true;
    nodes.push_back(std::move(n));
    return static_cast<int>(nodes.size()) - 1;
  }
  void Item(int parent, std::string name, std::string description,
            std::function<int64_t(const CDevice&)> value, bool voltage = false) {
    PaneNode n;
    n.name = std::move(name);
    n.description = std::move(description);
    n.parent = parent;
    n.value = std::move(value);
    n.voltage = voltage;
    nodes.push_back(std::move(n));
  }
  std::vector<PaneNode> nodes;
};

// Pairs an index into the settings' line table, which supplies the name, with the index of the
// device voltage entry read for that line.
struct VoltageLine {
  int nameIndex;
  int entry;
};

// Async and Modbus over RS-232C list eight lines and over TTL four; SPI lists four and I2C two;
// any other combination yields none, which leaves the voltage group with no children.
std::vector<VoltageLine> VoltageLines(const MeasurementSettings& s) {
  const bool asyncLike = s.protocol == settings::kAsync || s.protocol == settings::kModbus;
  if (asyncLike && s.lineInterface == settings::kRs232c)
    return {{kNameSd, 0}, {kNameRd, 1}, {kNameRs, 2}, {kNameCs, 4},
            {kNameEr, 3}, {kNameDr, 5}, {kNameCd, 6}, {kNameCi, 7}};
  if (asyncLike && s.lineInterface == settings::kTtl)
    return {{kNameSd, 0}, {kNameRd, 1}, {kNameRs, 2}, {kNameCs, 4}};
  if (s.protocol == settings::kSpi) return {{kNameSd, 0}, {kNameRd, 1}, {kNameRs, 2}, {kNameCs, 4}};
  if (s.protocol == settings::kI2c) return {{kNameSd, 0}, {kNameCs, 4}};
  return {};
}

}  // namespace

// Top groups in order: timers and counters (four numbered subgroups, each with a set value and a
// current value), received counts, errors, eight trigger counts and one voltage subgroup per line.
std::vector<PaneNode> BuildItemTree(const MeasurementSettings& s) {
  Builder b;
  for (const char* kind : {"タイマー", "カウンタ"}) {
    // Compares contents because kind is a pointer into the literal list; the lambdas capture the
    // flag and k by value, so they stay valid after the loop ends.
    const bool timer = std::string_view(kind) == "タイマー";
    int group = b.Group(kind);
    for (int k = 0; k < 4; ++k) {
      int sub = b.Group(fmt::format("{}", k + 1), group);
      b.Item(sub, "設定値", fmt::format("{}{} 設定値", kind, k + 1),
             [timer, k](const CDevice& d) -> int64_t {
               return timer ? d.timer.entries[k].setValue : d.counter.entries[k].setValue;
             });
      b.Item(sub, "現在値", fmt::format("{}{} 現在値", kind, k + 1),
             [timer, k](const CDevice& d) -> int64_t {
               return timer ? d.timer.entries[k].currentValue : d.counter.entries[k].currentValue;
             });
    }
  }
  const bool asyncLike = s.protocol == settings::kAsync || s.protocol == settings::kModbus;
  int received = b.Group("受信数");
  // Async and Modbus get one received count per direction, labelled with the SD and RD line names;
  // other protocols get a single count read from received1.
  if (asyncLike) {
    const std::string& sd = s.lineTable[kNameSd].name;
    const std::string& rd = s.lineTable[kNameRd].name;
    b.Item(received, sd, "受信数 " + sd,
           [](const CDevice& d) -> int64_t { return d.etc.received1; });
    b.Item(received, rd, "受信数 " + rd,
           [](const CDevice& d) -> int64_t { return d.etc.received2; });
  } else {
    b.Item(received, "受信数", "受信数",
           [](const CDevice& d) -> int64_t { return d.etc.received1; });
  }
  int errors = b.Group("エラー");
  // PE, FE, PF and BR exist only for async-like protocols; OE is listed for every protocol.
  if (asyncLike) {
    b.Item(errors, "PE", "エラー PE", [](const CDevice& d) -> int64_t { return d.etc.peCount; });
    b.Item(errors, "FE", "エラー FE", [](const CDevice& d) -> int64_t { return d.etc.feCount; });
    b.Item(errors, "PF", "エラー PF", [](const CDevice& d) -> int64_t { return d.etc.pfCount; });
    b.Item(errors, "BR", "エラー BR", [](const CDevice& d) -> int64_t { return d.etc.brCount; });
  }
  b.Item(errors, "OE", "エラー OE", [](const CDevice& d) -> int64_t { return d.etc.oeCount; });
  int triggers = b.Group("トリガー");
  for (int k = 0; k < 8; ++k) {
    b.Item(triggers, fmt::format("{}", k + 1), fmt::format("トリガー {}", k + 1),
           [k](const CDevice& d) -> int64_t { return d.etc.triggerCounts[k]; });
  }
  int voltage = b.Group("電圧");
  for (const VoltageLine& line : VoltageLines(s)) {
    const std::string& name = s.lineTable[line.nameIndex].name;
    int sub = b.Group(name, voltage);
    const int e = line.entry;
    // The value is already in tenths, so Refresh reports a voltage as changed only when its shown
    // tenth changes, not on every millivolt.
    b.Item(
        sub, "最小値", "電圧" + name + "最小値",
        [e](const CDevice& d) -> int64_t { return VoltageTenths(d.voltage.entries[e].minimum); },
        true);
    b.Item(
        sub, "最大値", "電圧" + name + "最大値",
        [e](const CDevice& d) -> int64_t { return VoltageTenths(d.voltage.entries[e].maximum); },
        true);
  }
  return std::move(b.nodes);
}

std::string ValueText(const PaneNode& node, int64_t shown) {
  // Voltage items hold the int tenths from VoltageTenths and print as "3.3"; all other items print
  // as plain decimal counts.
  if (node.voltage) return TenthsText(static_cast<int>(shown));
  return fmt::format("{}", shown);
}

void StatusPaneModel::Rebuild(const MeasurementSettings& snapshot, const CDevice& device) {
  nodes_ = BuildItemTree(snapshot);
  // Groups keep 0 and an empty text; both vectors are indexed like nodes_, so Text(i) and the
  // indices Refresh returns match Nodes().
  shown_.assign(nodes_.size(), 0);
  texts_.assign(nodes_.size(), std::string());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].isGroup) continue;
    shown_[i] = nodes_[i].value(device);
    texts_[i] = ValueText(nodes_[i], shown_[i]);
  }
}

// Meant to follow Rebuild: with an empty tree it reports nothing. Each value is recomputed and
// compared with the number last shown, not with its text.
std::vector<int> StatusPaneModel::Refresh(const CDevice& device) {
  std::vector<int> changed;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].isGroup) continue;
    int64_t v = nodes_[i].value(device);
    if (v == shown_[i]) continue;
    shown_[i] = v;
    texts_[i] = ValueText(nodes_[i], v);
    changed.push_back(static_cast<int>(i));
  }
  return changed;
}

}  // namespace lmr::status
