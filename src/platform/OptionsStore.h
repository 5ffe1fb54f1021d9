// Persistent program options: a small key/value profile (the desktop keeps it in
// QSettings under "VornakLMR"/"Lumarest", group "Settings").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace lmr::platform {

class OptionsStore {
public:
  virtual ~OptionsStore() = default;
  virtual std::optional<int64_t> ReadInt(const std::string& key) = 0;
  virtual void WriteInt(const std::string& key, int64_t value) = 0;
  virtual std::optional<std::string> ReadString(const std::string& key) = 0;
  virtual void WriteString(const std::string& key, const std::string& value) = 0;
};

// Options kept in memory only: used by the command-line tool and by tests.
class MemoryOptionsStore final : public OptionsStore {
public:
  std::optional<int64_t> ReadInt(const std::string& key) override;
  void WriteInt(const std::string& key, int64_t value) override;
  std::optional<std::string> ReadString(const std::string& key) override;
  void WriteString(const std::string& key, const std::string& value) override;

  std::map<std::string, int64_t> ints;
  std::map<std::string, std::string> strings;
};

}  // namespace lmr::platform
