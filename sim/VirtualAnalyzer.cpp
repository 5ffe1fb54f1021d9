// The simulated instrument's bridge, command interpreter and fault injection.
#include "VirtualAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "link/Framing.h"
#include "link/SettingsImage.h"

namespace lmr::sim {
namespace {

// The four bytes that end every command and terminated reply; the explicit length is needed
// because they contain NUL bytes.
constexpr std::string_view kTerminatorText{"\xFF\x00\xFF\x00", 4};

// The settings memory of a freshly reset instrument.
std::map<uint32_t, std::vector<uint8_t>> InitialMemory(int32_t model) {
  settings::MeasurementSettings defaults;
  defaults.ResetToDefaults(model);
  // Model 100 keeps the text image and every other model the framed one; each block in the write
  // order is filled from the model's defaults.
  const auto variant = model == 100 ? link::ImageVariant::Text : link::ImageVariant::Framed;
  std::map<uint32_t, std::vector<uint8_t>> memory;
  for (uint32_t address : link::ImageWriteOrder(variant))
    memory[address] = link::ImageBlockData(variant, address, defaults);
  // The page after the transmit cells holds nothing the program keeps.
  if (variant == link::ImageVariant::Framed)
    memory[link::kImageFramedExtraPage] = std::vector<uint8_t>(1024, 0xFF);
  return memory;
}

// Builds 4096 samples of eight bytes each: the current line levels as a little-endian 32-bit word,
// then the sample index the same way. Before each sample there is a one-in-eight chance that one
// of the low 12 line bits flips.
std::vector<uint8_t> GenerateLogicSamples(std::mt19937_64& random) {
  std::vector<uint8_t> out(4096 * 8);
  uint32_t level = 0;
  for (size_t i = 0; i < 4096; ++i) {
    // Lines change now and then, as a slow serial line would.
    if (random() % 8 == 0) level ^= 1u << (random() % 12);
    const uint32_t words[2] = {level, static_cast<uint32_t>(i)};
    for (int w = 0; w < 2; ++w)
      for (int b = 0; b < 4; ++b) out[i * 8 + 4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
  return out;
}

}  // namespace

// A later Add under the same name replaces the earlier spec.
void CommandTable::Add(const std::string& name, CommandSpec spec) {
  commands_[name] = std::move(spec);
}

// Tries the longest prefix first, three characters down to one, so "WSTOP" matches "WST" and a
// shorter name matches only when no longer one does. nameLength tells the caller where the
// arguments start, and an empty body matches nothing.
const CommandSpec* CommandTable::Find(std::string_view body, size_t& nameLength) const {
  for (size_t n = std::min<size_t>(body.size(), 3); n >= 1; --n) {
    auto it = commands_.find(body.substr(0, n));
    if (it != commands_.end()) {
      nameLength = n;
      return &it->second;
    }
  }
  return nullptr;
}

VirtualAnalyzer::VirtualAnalyzer(SimConfig config)
    : config_(std::move(config)), random_(config_.seed) {
  // Order matters here. The command table and the reset memory come first. The logic samples then
  // take the first draws of random_, so they depend only on the seed. The hooks go last because
  // installing them adjusts the settings memory just built.
  RegisterAllCommands(table_);
  memory = InitialMemory(config_.model);
  logicSamples = GenerateLogicSamples(random_);
  InstallExtraHooks(*this);
}

std::string VirtualAnalyzer::Terminated(std::string_view body) {
  std::string out(body);
  out += kTerminatorText;
  return out;
}

std::string VirtualAnalyzer::WithChecksum(std::string_view body) {
  return link::ChecksummedCommand(body);
}

// Builds the code, a big-endian 32-bit total length, the payload, then a 16-bit checksum of
// everything before it, high byte first. The total counts all four parts: "BL" with 10 payload
// bytes gives 2 + 4 + 10 + 2 = 18.
std::string VirtualAnalyzer::Frame(std::string_view code, std::span<const uint8_t> payload) {
  const uint32_t total = static_cast<uint32_t>(code.size() + 4 + payload.size() + 2);
  std::string out(code);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(total >> shift));
  out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  const uint16_t sum =
      link::FrameChecksum(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
  out.push_back(static_cast<char>(sum >> 8));
  out.push_back(static_cast<char>(sum & 0xFF));
  return out;
}

link::FtStatus VirtualAnalyzer::OpenDevice(std::string_view description) {
  std::lock_guard lock(mutex_);
  // An unplugged device and one with another description are both reported as not found.
  if (!attached_ || description != config_.description) return link::kFtDeviceNotFound;
  // The bridge is opened exclusively.
  if (open_) return link::kFtDeviceNotOpened;
  open_ = true;
  // What arrived while nobody had the device open is gone; what is still on
  // its way arrives after the opening.
  ReleaseArrived();
  input_.clear();
  output_.clear();
  outputRead_ = 0;
  // Replies from the open hook go through Deliver, so they take the configured lag and faults like
  // any other reply.
  if (openHook) {
    std::vector<std::string> replies;
    openHook(*this, replies);
    for (auto& r : replies) Deliver(std::move(r));
  }
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::CloseDevice() {
  std::lock_guard lock(mutex_);
  if (!open_) return link::kFtInvalidHandle;
  // Replies still on their way are kept; the notify wakes a blocked Read so it returns
  // kFtDeviceNotOpened.
  open_ = false;
  input_.clear();
  output_.clear();
  outputRead_ = 0;
  arrived_.notify_all();
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::Read(uint8_t* buffer, uint32_t n, uint32_t& got) {
  got = 0;
  std::unique_lock lock(mutex_);
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  // The read hook runs before any waiting, so each call counts as one read for it, even one that
  // returns nothing.
  if (readHook) {
    std::vector<std::string> replies;
    readHook(*this, replies);
    for (auto& r : replies) Deliver(std::move(r));
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  // Like the driver: back when `n` bytes are there or the read time-out passed.
  for (;;) {
    ReleaseArrived();
    // Stops waiting once `n` bytes are ready or the device is gone or closed. At the time-out,
    // whatever part has arrived is returned with kFtOk.
    if (output_.size() - outputRead_ >= n || !attached_ || !open_) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto until = deadline;
    // Wakes when the next reply on its way falls due, unless replies are held, so lagged replies
    // land without anyone notifying.
    if (!onTheLine_.empty() && !holding_) until = std::min(until, onTheLine_.front().first);
    arrived_.wait_until(lock, until);
  }
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  const size_t take = std::min<size_t>(n, output_.size() - outputRead_);
  std::copy_n(output_.begin() + static_cast<std::ptrdiff_t>(outputRead_), take, buffer);
  outputRead_ += take;
  delivered_ += take;
  // The buffer is emptied once it is fully read, which keeps outputRead_ an offset into the unread
  // bytes only.
  if (outputRead_ == output_.size()) {
    output_.clear();
    outputRead_ = 0;
  }
  got = static_cast<uint32_t>(take);
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::Write(const uint8_t* data, uint32_t n, uint32_t& written) {
  written = 0;
  std::lock_guard lock(mutex_);
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  // A stalled device swallows the write: kFtOk with zero bytes written and nothing kept.
  if (config_.stall) return link::kFtOk;
  input_.append(reinterpret_cast<const char*>(data), n);
  written = n;
  if (inputHook) {
    std::vector<std::string> replies;
    // When the input hook takes the input (the loader is running), the bytes are left to it and no
    // command is parsed.
    const bool taken = inputHook(*this, input_, replies);
    for (auto& r : replies) Deliver(std::move(r));
    if (taken) return link::kFtOk;
  }
  // A command ends at the terminator, which needs at least one byte before it.
  for (size_t end; (end = input_.find(kTerminatorText, 1)) != std::string::npos;) {
    const std::string command = input_.substr(0, end);
    input_.erase(0, end + kTerminatorText.size());
    HandleCommand(command);
    // A fault in Deliver can unplug the device, and the rest of the input is then left unparsed.
    if (!attached_) break;
  }
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::QueueStatus(uint32_t& queued) {
  std::lock_guard lock(mutex_);
  queued = 0;
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  // Runs the read hook as Read does, so queue queries also count toward the loader's repeated
  // announcements.
  if (readHook) {
    std::vector<std::string> replies;
    readHook(*this, replies);
    for (auto& r : replies) Deliver(std::move(r));
  }
  ReleaseArrived();
  queued = static_cast<uint32_t>(output_.size() - outputRead_);
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::Purge(uint32_t mask) {
  std::lock_guard lock(mutex_);
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  // Purging the receive side first moves due replies into the buffer, so they are discarded too;
  // replies not yet due, or held, still arrive later. The transmit purge drops unparsed command
  // bytes.
  if (mask & link::kFtPurgeRx) {
    ReleaseArrived();
    output_.clear();
    outputRead_ = 0;
  }
  if (mask & link::kFtPurgeTx) input_.clear();
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::SetTimeouts(uint32_t readMs, uint32_t /*writeMs*/) {
  std::lock_guard lock(mutex_);
  // Only whether the device is open is checked; the write time-out is ignored.
  if (!open_) return link::kFtDeviceNotOpened;
  readTimeoutMs_ = readMs;
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::ResetDevice() {
  std::lock_guard lock(mutex_);
  if (!attached_) return link::kFtIoError;
  return open_ ? link::kFtOk : link::kFtDeviceNotOpened;
}

link::FtStatus VirtualAnalyzer::SetBitMode(uint8_t mask, uint8_t mode) {
  std::lock_guard lock(mutex_);
  if (!attached_) return link::kFtIoError;
  if (!open_) return link::kFtDeviceNotOpened;
  bitModes_.emplace_back(mask, mode);
  if (bitModeHook) bitModeHook(*this, mask, mode);
  return link::kFtOk;
}

link::FtStatus VirtualAnalyzer::Configure(const char* /*what*/) {
  std::lock_guard lock(mutex_);
  if (!attached_) return link::kFtIoError;
  return open_ ? link::kFtOk : link::kFtDeviceNotOpened;
}

bool VirtualAnalyzer::Attached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}

std::string VirtualAnalyzer::Description() const {
  std::lock_guard lock(mutex_);
  return config_.description;
}

bool VirtualAnalyzer::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void VirtualAnalyzer::Unplug() {
  std::lock_guard lock(mutex_);
  // Drops everything in flight, including replies on their way, and wakes readers, which then
  // return kFtIoError. open_ keeps its value until Replug.
  attached_ = false;
  output_.clear();
  outputRead_ = 0;
  onTheLine_.clear();
  arrived_.notify_all();
}

void VirtualAnalyzer::Replug() {
  std::lock_guard lock(mutex_);
  attached_ = true;
  // A device that comes back is a fresh device: nobody has it open.
  open_ = false;
  // Replug also leaves remote mode, so commands that need it get "NAK" until remote is set again.
  remote = false;
}

void VirtualAnalyzer::Reconfigure(const std::function<void(SimConfig&)>& change) {
  std::lock_guard lock(mutex_);
  // Runs under the lock, so a change never lands in the middle of a command.
  change(config_);
}

std::vector<std::string> VirtualAnalyzer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

int VirtualAnalyzer::CountOf(std::string_view name) const {
  std::lock_guard lock(mutex_);
  // Counts received commands by prefix: CountOf("B") counts "BA", "BB", "BS" and every other
  // command starting with B.
  return static_cast<int>(std::count_if(received_.begin(), received_.end(),
                                        [&](const std::string& c) { return c.starts_with(name); }));
}

void VirtualAnalyzer::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

size_t VirtualAnalyzer::OutputPending() const {
  std::lock_guard lock(mutex_);
  size_t pending = output_.size() - outputRead_;
  // Counts the unread bytes plus every reply still on its way, held or not.
  for (const auto& held : onTheLine_) pending += held.second.size();
  return pending;
}

void VirtualAnalyzer::HoldReplies() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void VirtualAnalyzer::ReleaseReplies() {
  std::lock_guard lock(mutex_);
  holding_ = false;
  // What was held past its time arrives now; the rest at its time.
  ReleaseArrived();
  arrived_.notify_all();
}

size_t VirtualAnalyzer::RepliesHeld() const {
  std::lock_guard lock(mutex_);
  return onTheLine_.size();
}

uint64_t VirtualAnalyzer::Delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::vector<std::pair<uint8_t, uint8_t>> VirtualAnalyzer::BitModes() const {
  std::lock_guard lock(mutex_);
  return bitModes_;
}

bool VirtualAnalyzer::ChecksumMatches(std::string_view body, std::string_view digits) const {
  // Recomputes the checksummed form of `body` and compares its two characters after the body with
  // `digits`.
  const std::string expected = link::ChecksummedCommand(body);
  return digits.size() == 2 && expected.compare(body.size(), 2, digits) == 0;
}

void VirtualAnalyzer::HandleCommand(std::string_view command) {
  // received_ keeps the body without its checksum when the checksum is good, and the whole command
  // otherwise. Unknown commands are recorded too, before their "NAK".
  size_t nameLength = 0;
  const CommandSpec* spec = table_.Find(command, nameLength);
  std::string_view body = command;
  bool good = spec != nullptr;
  if (good && spec->checksummed) {
    // The two checksum characters close the body.
    good = command.size() >= nameLength + 2 &&
           ChecksumMatches(command.substr(0, command.size() - 2), command.substr(command.size() - 2));
    if (good) body = command.substr(0, command.size() - 2);
  }
  received_.emplace_back(body);
  // Unknown names, bad checksums and remote-only commands outside remote mode all get the same
  // terminated "NAK".
  if (!good || (spec->needsRemote && !remote)) {
    Deliver(Terminated("NAK"));
    return;
  }
  std::string reply;
  spec->handler(*this, body.substr(nameLength), reply);
  // An empty reply sends nothing, which handlers use to end a conversation silently.
  if (!reply.empty()) Deliver(std::move(reply));
}

bool VirtualAnalyzer::Hits(FaultSpec& spec) {
  // A fault first hits its next `count` uses, then each further use with probability `rate`. With
  // rate zero no random number is drawn, so the sequence of draws stays unchanged.
  if (spec.count > 0) {
    --spec.count;
    return true;
  }
  return spec.rate > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < spec.rate;
}

void VirtualAnalyzer::Deliver(std::string reply) {
  // Faults are tried in this order: unplug (drops this reply and all in flight), silent,
  // replacement by "NAK", one flipped top bit, one dropped byte. The last two can both hit the
  // same reply, including a substituted "NAK".
  if (Hits(config_.unplug)) {
    attached_ = false;
    output_.clear();
    outputRead_ = 0;
    onTheLine_.clear();
    arrived_.notify_all();
    return;
  }
  if (Hits(config_.silent)) return;
  if (Hits(config_.nak)) reply = Terminated("NAK");
  if (Hits(config_.corrupt)) {
    // The top bit flips: no longer a letter, a digit or a terminator byte.
    const size_t at = std::uniform_int_distribution<size_t>(0, reply.size() - 1)(random_);
    reply[at] = static_cast<char>(reply[at] ^ 0x80);
  }
  if (Hits(config_.drop)) {
    const size_t at = std::uniform_int_distribution<size_t>(0, reply.size() - 1)(random_);
    reply.erase(at, 1);
  }
  const auto now = std::chrono::steady_clock::now();
  // Even with lagMs 0, a reply is queued when another is still on its way, and it falls due at
  // that one's time.
  auto due = now + std::chrono::milliseconds(config_.lagMs);
  // A reply never overtakes one still on its way.
  if (!onTheLine_.empty()) due = std::max(due, onTheLine_.back().first);
  // A reply goes straight to the buffer only when it is due now and replies are not held.
  if (due > now || holding_) {
    onTheLine_.emplace_back(due, std::move(reply));
    arrived_.notify_all();
    return;
  }
  output_.insert(output_.end(), reply.begin(), reply.end());
  arrived_.notify_all();
}

void VirtualAnalyzer::ReleaseArrived() {
  // Nothing moves while replies are held. Otherwise due replies move from the front in order, and
  // since due times never decrease along the queue, the loop stops at the first one not yet due.
  if (holding_) return;
  const auto now = std::chrono::steady_clock::now();
  bool moved = false;
  while (!onTheLine_.empty() && onTheLine_.front().first <= now) {
    const std::string& reply = onTheLine_.front().second;
    output_.insert(output_.end(), reply.begin(), reply.end());
    onTheLine_.pop_front();
    moved = true;
  }
  if (moved) arrived_.notify_all();
}

}  // namespace lmr::sim
