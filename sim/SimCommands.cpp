// The list of the simulated instrument's command groups.
#include "VirtualAnalyzer.h"

namespace lmr::sim {

void RegisterAllCommands(CommandTable& table) {
  RegisterBasicCommands(table);
  RegisterSettingsCommands(table);
  RegisterExtraCommands(table);
}

}  // namespace lmr::sim
