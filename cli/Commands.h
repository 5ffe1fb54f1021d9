// How the command groups of lumarest-cli register themselves: each CmdXxx.cpp
// defines one static `Registrar` that adds its subcommands to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace lmr::cli {

// Exit codes: 0 ok, 1 refused or failed input, 2 usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A subcommand's action returns the exit code.
using Action = std::function<int()>;

class Registry {
 public:
  using Setup = std::function<void(CLI::App& app, Registry& registry)>;
  // Setups run in ascending order; a group that adds subcommands to another
  // group's command takes a later order than the file that creates it.
  struct Entry {
    int order;
    Setup setup;
  };
  static std::vector<Entry>& Setups();
  // Binds an action to a subcommand; the one that ran is remembered.
  void Bind(CLI::App* sub, Action action);
  int Run() const;

 private:
  std::vector<std::pair<CLI::App*, Action>> actions_;
};

struct Registrar {
  explicit Registrar(Registry::Setup setup, int order = 0) {
    Registry::Setups().push_back({order, std::move(setup)});
  }
};

// Writes a message (UTF-8) to standard error with a line end.
void Complain(const std::string& text);

}  // namespace lmr::cli
