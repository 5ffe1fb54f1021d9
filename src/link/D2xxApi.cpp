// Loading the D2XX library with dlopen and resolving its entry points.
#include "link/D2xxApi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lmr::link {
namespace {

// Looks up `name` in `handle` and, only on success, copies the address into `slot`; on failure
// `slot` keeps its previous value, which for a fresh D2xxApi is nullptr.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& slot) {
  void* p = dlsym(handle, name);
  if (p == nullptr) return false;
  // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
  std::memcpy(&slot, &p, sizeof slot);
  return true;
}

// Resolves in the fixed order; the first missing name is returned.
const char* ResolveAll(void* handle, D2xxApi& api) {
  // No name after the first missing one is looked up, so those entries stay null even if the
  // library has them. For example, a missing FT_Open leaves write and read filled but openEx
  // through setBitMode empty.
  if (!Resolve(handle, "FT_Write", api.write)) return "FT_Write";
  if (!Resolve(handle, "FT_Read", api.read)) return "FT_Read";
  if (!Resolve(handle, "FT_Open", api.open)) return "FT_Open";
  if (!Resolve(handle, "FT_OpenEx", api.openEx)) return "FT_OpenEx";
  if (!Resolve(handle, "FT_ListDevices", api.listDevices)) return "FT_ListDevices";
  if (!Resolve(handle, "FT_Close", api.close)) return "FT_Close";
  if (!Resolve(handle, "FT_ResetDevice", api.resetDevice)) return "FT_ResetDevice";
  if (!Resolve(handle, "FT_Purge", api.purge)) return "FT_Purge";
  if (!Resolve(handle, "FT_SetTimeouts", api.setTimeouts)) return "FT_SetTimeouts";
  if (!Resolve(handle, "FT_GetQueueStatus", api.getQueueStatus)) return "FT_GetQueueStatus";
  if (!Resolve(handle, "FT_SetLatencyTimer", api.setLatencyTimer)) return "FT_SetLatencyTimer";
  if (!Resolve(handle, "FT_SetBaudRate", api.setBaudRate)) return "FT_SetBaudRate";
  if (!Resolve(handle, "FT_SetUSBParameters", api.setUsbParameters)) return "FT_SetUSBParameters";
  if (!Resolve(handle, "FT_SetBitMode", api.setBitMode)) return "FT_SetBitMode";
  return nullptr;
}

}  // namespace

std::string BundledBackendPath() {
  std::error_code ec;
  // /proc/self/exe names the running binary on Linux; if it cannot be read, no bundled backend is
  // offered.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path here = program.parent_path();
  // Installed: the program's library folder. Build tree: the programs sit two
  // (lumarest-cli) or four (lumarest) levels below the backend's folder.
  for (const std::filesystem::path& relative :
       {std::filesystem::path("..") / LMR_INSTALL_LIBDIR / "lumarest",
        std::filesystem::path("../lib/lumarest"), std::filesystem::path("../usb"),
        std::filesystem::path("../../../usb")}) {
    // The folders are tried in the listed order and the first regular file found wins;
    // weakly_canonical folds the ".." steps into an absolute path.
    const std::filesystem::path candidate = here / relative / kBundledBackendName;
    if (std::filesystem::is_regular_file(candidate, ec))
      return std::filesystem::weakly_canonical(candidate, ec).string();
  }
  return {};
}

D2xxSources DefaultD2xxSources(const std::string& configuredPath) {
  D2xxSources sources;
  // An unset variable leaves the field empty, and D2xxCandidates then drops it; a variable set to
  // an empty string is dropped the same way.
  if (const char* env = std::getenv(kD2xxEnvVariable); env != nullptr) sources.environment = env;
  sources.configured = configuredPath;
  sources.bundled = BundledBackendPath();
  return sources;
}

std::vector<std::string> D2xxCandidates(const D2xxSources& sources) {
  std::vector<std::string> out;
  // Empty paths are skipped and a repeat keeps only its first, higher-priority place. For example,
  // an environment path equal to "libftd2xx.so" appears once, at the front, and the vendor entry
  // adds nothing.
  for (const std::string* path :
       {&sources.environment, &sources.configured, &sources.vendor, &sources.bundled})
    if (!path->empty() && std::find(out.begin(), out.end(), *path) == out.end())
      out.push_back(*path);
  return out;
}

std::shared_ptr<D2xxLibrary> D2xxLibrary::Load(const std::string& configuredPath,
                                               platform::Prompter& prompter) {
  return LoadFirst(D2xxCandidates(DefaultD2xxSources(configuredPath)), prompter);
}

std::shared_ptr<D2xxLibrary> D2xxLibrary::LoadFile(const std::string& path,
                                                   platform::Prompter& prompter) {
  return LoadFirst({path}, prompter);
}

std::shared_ptr<D2xxLibrary> D2xxLibrary::LoadFirst(const std::vector<std::string>& candidates,
                                                    platform::Prompter& prompter) {
  // The object is created before any candidate is tried, so a caller always gets a library; after
  // a failed load it reports Loaded() false.
  std::shared_ptr<D2xxLibrary> lib(new D2xxLibrary);
  // Each attempt overwrites handle_, which is safe because a failed dlopen returns null and leaves
  // nothing open. RTLD_NOW makes a library with unresolvable dependencies fail here rather than at
  // its first call.
  for (const auto& path : candidates) {
    // A bare name is searched on the system library path only; dlopen never
    // looks in the current directory for it.
    lib->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib->handle_ != nullptr) {
      lib->path_ = path;
      break;
    }
  }
  // The message names only the vendor library, whichever candidates were tried.
  if (lib->handle_ == nullptr) {
    prompter.Message("Error: Can't Load " + std::string(kD2xxSystemLibrary), kAppCaption,
                     platform::Icon::Error);
    return lib;
  }
  D2xxApi api;
  // A missing entry point does not close the handle. The partial table is still stored below and
  // Loaded() stays true, so callers must test each pointer before calling it.
  if (const char* missing = ResolveAll(lib->handle_, api)) {
    prompter.Message(std::string("Error: Can't Find ") + missing, kAppCaption,
                     platform::Icon::Error);
  }
  lib->api_ = api;
  return lib;
}

std::shared_ptr<D2xxLibrary> D2xxLibrary::None() {
  return std::shared_ptr<D2xxLibrary>(new D2xxLibrary);
}

std::shared_ptr<D2xxLibrary> D2xxLibrary::FromTable(const D2xxApi& api) {
  std::shared_ptr<D2xxLibrary> lib(new D2xxLibrary);
  lib->api_ = api;
  // fromTable_ makes Loaded() true without a handle, so the destructor closes nothing for an
  // in-process table.
  lib->fromTable_ = true;
  return lib;
}

D2xxLibrary::~D2xxLibrary() {
  // Once the handle is closed, every pointer in api_ is dangling. Holders of the shared_ptr
  // therefore keep the library mapped for as long as they use Api().
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace lmr::link
