// libqmsim.so: the simulated instrument behind the same FT_* entry points as
// the vendor's D2XX library, so the program loads it exactly as it would
// load libftd2xx.so. It is configured by the QMSIM environment variable.
#include <string>

#include "../SimD2xx.h"
#include "link/D2xxExports.h"

LMR_D2XX_EXPORTS(lmr::sim::d2xx)

// Not part of the D2XX library: replaces the simulated instrument by one
// configured from `config` (QMSIM syntax). Returns 0, or 1 for a bad text.
LMR_D2XX_EXPORT int qmsim_configure(const char* config) {
  std::string error;
  auto parsed = lmr::sim::SimConfig::Parse(config != nullptr ? config : "", error);
  if (!parsed) return 1;
  lmr::sim::ResetBusDevice(*parsed);
  return 0;
}
