// The status pane's item tree, voltage texts and change-only refresh.
#include <gtest/gtest.h>

#include <algorithm>

#include "status/StatusPaneModel.h"

namespace lmr::status {
namespace {

// Builds a model 32A settings block for `protocol` and `iface`. `style` is passed to
// BuildLineTable: DescriptionsAndValues uses 0 and the other tests use the default 1. The
// availability is built after the table, as in the status bar tests.
settings::MeasurementSettings Capture(int32_t protocol, int32_t iface, int style = 1) {
  settings::MeasurementSettings s;
  s.ResetToDefaults(settings::kModel32A);
  s.protocol = protocol;
  s.lineInterface = iface;
  s.BuildLineTable(style);
  s.BuildLineAvailability();
  return s;
}

// Finds the top-level node (parent -1) named `group`, keeping the last such match. It then returns
// the names of that node's direct children in node order. The result is empty when no such group
// exists, because parent stays -1.
std::vector<std::string> ChildNames(const std::vector<PaneNode>& nodes, const std::string& group) {
  int parent = -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent == -1 && nodes[i].name == group) parent = static_cast<int>(i);
  std::vector<std::string> names;
  for (const auto& n : nodes)
    if (parent >= 0 && n.parent == parent) names.push_back(n.name);
  return names;
}

TEST(StatusPane, VoltageTexts) {
  // The cases pin the rounding at its edges: 3349 mV shows 3.3 and 3350 mV shows 3.4, 49 mV shows
  // 0.0 and 50 mV shows 0.1, and -99 mV shows 0.0 with no minus sign.
  const std::pair<int, const char*> cases[] = {
      {3349, "3.3"}, {3350, "3.4"}, {-430, "-0.4"}, {-5260, "-5.2"}, {0, "0.0"},
      {49, "0.0"},   {50, "0.1"},   {-99, "0.0"},   {12000, "12.0"}, {-1000, "-1.0"},
  };
  for (auto [mv, text] : cases) EXPECT_EQ(TenthsText(VoltageTenths(mv)), text) << mv;
}

TEST(StatusPane, TreeFollowsProtocolAndInterface) {
  auto async232 = BuildItemTree(Capture(settings::kAsync, settings::kRs232c));
  // ASYNC on RS232C has one received count for each direction and five error counters.
  EXPECT_EQ(ChildNames(async232, "受信数"), (std::vector<std::string>{"SD", "RD"}));
  EXPECT_EQ(ChildNames(async232, "エラー"),
            (std::vector<std::string>{"PE", "FE", "PF", "BR", "OE"}));
  EXPECT_EQ(ChildNames(async232, "電圧"),
            (std::vector<std::string>{"SD", "RD", "RS", "CS", "ER", "DR", "CD", "CI"}));
  EXPECT_EQ(ChildNames(async232, "トリガー").size(), 8u);
  EXPECT_EQ(ChildNames(async232, "タイマー"), (std::vector<std::string>{"1", "2", "3", "4"}));

  auto spi = BuildItemTree(Capture(settings::kSpi, settings::kTtl));
  // SPI has a single received-count child that carries the group's own name.
  EXPECT_EQ(ChildNames(spi, "受信数"), std::vector<std::string>{"受信数"});
  EXPECT_EQ(ChildNames(spi, "エラー"), std::vector<std::string>{"OE"});
  EXPECT_EQ(ChildNames(spi, "電圧"), (std::vector<std::string>{"SDO", "SDI", "SS", "SCK"}));

  auto i2c = BuildItemTree(Capture(settings::kI2c, settings::kTtl));
  EXPECT_EQ(ChildNames(i2c, "電圧"), (std::vector<std::string>{"SDA", "SCL"}));

  // A RS422 ASYNC capture and a SYNC RS232C capture both have no voltage children, so the voltage
  // group is left empty.
  EXPECT_TRUE(
      ChildNames(BuildItemTree(Capture(settings::kAsync, settings::kRs422)), "電圧").empty());
  EXPECT_TRUE(
      ChildNames(BuildItemTree(Capture(settings::kSync, settings::kRs232c)), "電圧").empty());
}

TEST(StatusPane, DescriptionsAndValues) {
  auto s = Capture(settings::kAsync, settings::kRs232c, 0);
  capture::CDevice d;
  // Values are placed in single device entries. Each is then looked up by the description of its
  // tree node, not by its position in the tree.
  d.timer.entries[1].currentValue = 77;
  d.etc.received2 = 1234;
  d.etc.triggerCounts[7] = 65535;
  d.voltage.entries[3].maximum = 3350;  // ER slot
  StatusPaneModel m;
  m.Rebuild(s, d);
  // Returns the index of the first node with that description, or -1 when there is none. The
  // ASSERT below stops the test before m.Text sees -1.
  auto find = [&](const std::string& description) {
    const auto& nodes = m.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].description == description) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(find("タイマー2 現在値"), 0);
  EXPECT_EQ(m.Text(find("タイマー2 現在値")), "77");
  EXPECT_EQ(m.Text(find("受信数 RXD")), "1234");
  EXPECT_EQ(m.Text(find("トリガー 8")), "65535");
  // The 3350 mV maximum shows 3.4, following the same rounding as the VoltageTenths cases.
  EXPECT_EQ(m.Text(find("電圧DTR最大値")), "3.4");
  EXPECT_EQ(m.Text(find("カウンタ4 設定値")), "0");
}

TEST(StatusPane, RefreshReportsOnlyChangedCells) {
  auto s = Capture(settings::kAsync, settings::kRs232c);
  capture::CDevice d;
  StatusPaneModel m;
  m.Rebuild(s, d);
  // Right after Rebuild, a device that has not changed produces no changed cells.
  EXPECT_TRUE(m.Refresh(d).empty());
  d.etc.oeCount = 3;
  d.voltage.entries[0].minimum = 3349;  // shows 3.3
  // Two device fields change, so exactly two node indices come back. Their texts are sorted
  // because the test does not fix the order of the indices.
  auto changed = m.Refresh(d);
  ASSERT_EQ(changed.size(), 2u);
  std::vector<std::string> texts;
  for (int i : changed) texts.push_back(m.Text(i));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"3", "3.3"}));
  // A change below a tenth of a volt changes no shown value.
  d.voltage.entries[0].minimum = 3340;
  // 3340 mV still shows 3.3, the same text as 3349 mV, so the cell is not reported.
  EXPECT_TRUE(m.Refresh(d).empty());
}

}  // namespace
}  // namespace lmr::status
