// lumarest-cli: the capture, settings and instrument tools without a window.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "Commands.h"

namespace lmr::cli {

std::vector<Registry::Entry>& Registry::Setups() {
  static std::vector<Entry> setups;
  return setups;
}

void Registry::Bind(CLI::App* sub, Action action) { actions_.emplace_back(sub, std::move(action)); }

int Registry::Run() const {
  // The innermost parsed subcommand that has an action runs.
  const Action* chosen = nullptr;
  size_t depth = 0;
  for (const auto& [sub, action] : actions_) {
    if (!sub->parsed()) continue;
    size_t d = 0;
    for (auto* p = sub; p != nullptr; p = p->get_parent()) ++d;
    if (d >= depth) {
      depth = d;
      chosen = &action;
    }
  }
  if (!chosen) return kExitUsage;
  return (*chosen)();
}

void Complain(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace lmr::cli

int main(int argc, char** argv) {
  CLI::App app{"lumarest-cli: captures, settings and the QM instrument from the command line"};
  app.require_subcommand(1);
  lmr::cli::Registry registry;
  auto& setups = lmr::cli::Registry::Setups();
  std::stable_sort(setups.begin(), setups.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  for (auto& entry : setups) entry.setup(app, registry);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? 0 : lmr::cli::kExitUsage;
  }
  try {
    return registry.Run();
  } catch (const std::exception& e) {
    // Every expected failure has a message of its own; anything else still
    // says in the program's words that the work stopped, the library's text
    // only as the detail.
    lmr::cli::Complain(std::string("予期しないエラーのため処理を中止しました。(") + e.what() + ")");
    return lmr::cli::kExitFailed;
  }
}
