// Start-up steps that need no window: the per-user data folder.
#pragma once

#include <filesystem>

namespace lmr::app {

// Makes sure <documents>/Vornak/Lumarest2 exists (failures are ignored: the
// program runs without it and reports when it cannot write there) and returns it.
std::filesystem::path PrepareDataFolder(const std::filesystem::path& documents);

}  // namespace lmr::app
