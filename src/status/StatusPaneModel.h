// The status pane's model: the tree of timer, counter, received, error,
// trigger and voltage items built for a capture's settings, their value texts,
// and the change-only refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"

namespace lmr::status {

// A voltage in millivolts → tenths of a volt as the pane shows them: positive
// values round half up, negative values are cut toward zero.
int VoltageTenths(int millivolts);
// "3.3", "-0.4", "-5.2".
std::string TenthsText(int tenths);

struct PaneNode {
  std::string name;
  std::string description;  // empty for groups
  int parent = -1;          // index of the parent node, −1 for a top group
  bool isGroup = false;
  // For items: the number the value cell shows (a count, or tenths of a volt).
  std::function<int64_t(const capture::CDevice&)> value;
  bool voltage = false;
};

// The item tree for a capture with these settings, parents before children.
std::vector<PaneNode> BuildItemTree(const settings::MeasurementSettings& snapshot);

// The value text of an item for a shown number.
std::string ValueText(const PaneNode& node, int64_t shown);

class StatusPaneModel {
 public:
  // Rebuilds the tree and remembers every value shown.
  void Rebuild(const settings::MeasurementSettings& snapshot, const capture::CDevice& device);
  // The items whose values changed since they were last shown; their new
  // values are remembered.
  std::vector<int> Refresh(const capture::CDevice& device);

  const std::vector<PaneNode>& Nodes() const { return nodes_; }
  // The text currently shown for node i (empty for groups).
  const std::string& Text(int i) const { return texts_[static_cast<size_t>(i)]; }

 private:
  std::vector<PaneNode> nodes_;
  std::vector<int64_t> shown_;
  std::vector<std::string> texts_;
};

}  // namespace lmr::status
