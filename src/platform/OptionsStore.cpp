// The in-memory options store.
#include "platform/OptionsStore.h"

namespace lmr::platform {

// Looks the key up with find rather than operator[], so a read never inserts an entry. A missing
// key gives nullopt, which callers can tell apart from a stored zero.
std::optional<int64_t> MemoryOptionsStore::ReadInt(const std::string& key) {
  auto it = ints.find(key);
  if (it == ints.end()) return std::nullopt;
  return it->second;
}

// Overwrites any earlier value of the key. Integers and strings live in separate maps, so one key
// can hold one of each.
void MemoryOptionsStore::WriteInt(const std::string& key, int64_t value) { ints[key] = value; }

std::optional<std::string> MemoryOptionsStore::ReadString(const std::string& key) {
  auto it = strings.find(key);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

void MemoryOptionsStore::WriteString(const std::string& key, const std::string& value) {
  strings[key] = value;
}

}  // namespace lmr::platform
