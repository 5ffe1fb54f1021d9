// The registry of Qt Test classes.
#include "Suites.h"

namespace lmr::ui::test {

std::vector<SuiteFactory>& Suites() {
  static std::vector<SuiteFactory> suites;
  return suites;
}

}  // namespace lmr::ui::test
