// The list of Qt Test classes; each suite file registers its class.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace lmr::ui::test {

using SuiteFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<SuiteFactory>& Suites();

template <typename T>
struct RegisterSuite {
  RegisterSuite() {
    Suites().push_back([] { return std::unique_ptr<QObject>(new T); });
  }
};

}  // namespace lmr::ui::test
