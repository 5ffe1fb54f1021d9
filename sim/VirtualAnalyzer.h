// The simulated QM instrument: the device end of the USB bridge (open,
// queues, time-outs, unplugging), the instrument's command interpreter with
// one handler per command, its remote mode, screen, run state and settings
// memory, and the faults it can inject into its replies.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SimConfig.h"
#include "SimExtra.h"
#include "link/D2xxApi.h"

namespace lmr::sim {

class VirtualAnalyzer;

// A command handler gets the command's parameters (the body after the
// command letters, checksum removed) and appends its reply bytes to `reply`;
// an empty reply sends nothing.
using CommandHandler =
    std::function<void(VirtualAnalyzer& device, std::string_view args, std::string& reply)>;

struct CommandSpec {
  bool checksummed = false;  // the program appends the two-digit checksum
  bool needsRemote = true;   // refused with "NAK" outside remote mode
  CommandHandler handler;
};

// The instrument's commands by their letters; the longest matching name wins.
class CommandTable {
public:
  void Add(const std::string& name, CommandSpec spec);
  const CommandSpec* Find(std::string_view body, size_t& nameLength) const;

private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Each group of commands registers itself from its own file.
void RegisterBasicCommands(CommandTable& table);
void RegisterSettingsCommands(CommandTable& table);
// Data transfer, live measurement, stored files, screen and firmware loader (SimExtra.h).
void RegisterExtraCommands(CommandTable& table);
void InstallExtraHooks(VirtualAnalyzer& device);
// Every group; the one place that lists them.
void RegisterAllCommands(CommandTable& table);

class VirtualAnalyzer {
public:
  explicit VirtualAnalyzer(SimConfig config = {});
  VirtualAnalyzer(const VirtualAnalyzer&) = delete;
  VirtualAnalyzer& operator=(const VirtualAnalyzer&) = delete;

  // ---- The bridge as the D2XX library sees it (thread-safe).
  link::FtStatus OpenDevice(std::string_view description);
  link::FtStatus CloseDevice();
  link::FtStatus Read(uint8_t* buffer, uint32_t n, uint32_t& got);
  link::FtStatus Write(const uint8_t* data, uint32_t n, uint32_t& written);
  link::FtStatus QueueStatus(uint32_t& queued);
  link::FtStatus Purge(uint32_t mask);
  link::FtStatus SetTimeouts(uint32_t readMs, uint32_t writeMs);
  link::FtStatus ResetDevice();
  link::FtStatus SetBitMode(uint8_t mask, uint8_t mode);
  link::FtStatus Configure(const char* what);  // latency, USB sizes, baud: accepted
  // Whether the device is on the bus, and its description.
  bool Attached() const;
  std::string Description() const;
  bool IsOpen() const;

  // ---- Test and tool controls (thread-safe).
  void Unplug();
  void Replug();
  // Changes the configuration (faults, screen, ...) while running.
  void Reconfigure(const std::function<void(SimConfig&)>& change);
  // Command bodies received (without checksum and terminator), in order.
  std::vector<std::string> Received() const;
  int CountOf(std::string_view name) const;
  void ClearReceived();
  // Reply bytes waiting to be read (or still on their way), and bytes handed
  // out by Read so far.
  size_t OutputPending() const;
  uint64_t Delivered() const;
  // Holds every reply on its way, and each later one, until ReleaseReplies:
  // a test decides when the instrument's answer arrives, whatever the
  // machine's load. RepliesHeld counts the replies waiting on the line.
  void HoldReplies();
  void ReleaseReplies();
  size_t RepliesHeld() const;
  // Mode pairs (mask, mode) given to SetBitMode.
  std::vector<std::pair<uint8_t, uint8_t>> BitModes() const;

  // ---- Instrument state, for the command handlers (called with the lock held).
  const SimConfig& Config() const { return config_; }
  bool TextDialect() const { return config_.model == 100; }
  bool remote = false;
  int runState = 11;
  std::string outputLines;     // the digits of the last "GL"
  int selectedEntry = -1;      // the index of the last "GT"
  std::array<uint32_t, 4> counterResetValues{};  // what "SWC" reports per counter
  // Settings memory, one block per address.
  std::map<uint32_t, std::vector<uint8_t>> memory;
  std::vector<uint8_t> logicSamples;  // 4096 x 8 bytes, little-endian words
  std::mt19937_64& Random() { return random_; }
  // Conversations that span several commands (SimExtra.h), and the hooks of
  // the firmware loader, which reads lines instead of commands. Hooks are
  // called with the lock held; their replies are delivered in order.
  std::shared_ptr<SimExtraState> extra;
  // Takes the written bytes instead of the command parser while it returns true.
  std::function<bool(VirtualAnalyzer&, std::string& input, std::vector<std::string>& replies)>
      inputHook;
  std::function<void(VirtualAnalyzer&, std::vector<std::string>& replies)> openHook;
  // Before each read or queue query of the program (a line the instrument
  // sends by itself).
  std::function<void(VirtualAnalyzer&, std::vector<std::string>& replies)> readHook;
  std::function<void(VirtualAnalyzer&, uint8_t mask, uint8_t mode)> bitModeHook;

  // ---- Reply building.
  // The body and the terminator.
  static std::string Terminated(std::string_view body);
  // The body, its two-digit checksum and the terminator.
  static std::string WithChecksum(std::string_view body);
  // A length-prefixed frame: the code letters, the total length (4 bytes,
  // big-endian), the payload and the 16-bit checksum.
  static std::string Frame(std::string_view code, std::span<const uint8_t> payload);

private:
  void HandleCommand(std::string_view command);
  void Deliver(std::string reply);
  // Moves the replies whose time has come from the line into the bridge.
  void ReleaseArrived();
  bool Hits(FaultSpec& spec);
  bool ChecksumMatches(std::string_view body, std::string_view digits) const;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  SimConfig config_;
  CommandTable table_;
  std::mt19937_64 random_;
  bool attached_ = true;
  bool open_ = false;
  uint32_t readTimeoutMs_ = 0;
  std::string input_;
  std::vector<uint8_t> output_;
  // Replies on their way (the configured lag), with the time each arrives.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> onTheLine_;
  bool holding_ = false;  // nothing leaves the line (HoldReplies)
  size_t outputRead_ = 0;
  uint64_t delivered_ = 0;
  std::vector<std::string> received_;
  std::vector<std::pair<uint8_t, uint8_t>> bitModes_;
};

}  // namespace lmr::sim
