// The USB transport: opening the instrument's bridge, the reader thread that
// fills the receive ring, timed writes, and the device listing.
#include "link/CAnalyzerLink.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lmr::link {

namespace {

// Driver time-outs and transfer sizes used while the device is open.
constexpr FtUlong kDriverTimeoutMs = 5;
constexpr FtUchar kLatencyMs = 5;
constexpr FtUlong kUsbInSize = 8192;
constexpr FtUlong kUsbOutSize = 66560;
constexpr FtDword kFixedReadSize = 1000;
constexpr FtDword kDrainReadSize = 16640;
constexpr int kDrainReads = 100;
constexpr uint32_t kWriteBudgetMs = 500;
constexpr int kMaxListedDevices = 63;
constexpr size_t kDescriptionBufferSize = 64;

// The reader asks for the highest priority the process may take; without the
// right to do so it keeps the priority it has.
void RaiseReaderPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  }
}

}  // namespace

uint32_t ElapsedSince(uint32_t& start, uint32_t now) {
  if (now < start) {
    start = now;
    return 0;
  }
  return now - start;
}

CAnalyzerLink::CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                             platform::Clock& clock)
    : CAnalyzerLink(std::move(library), prompter, clock, std::make_unique<RxRing>(), nullptr) {}

CAnalyzerLink::CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                             platform::Clock& clock, RxRing& ring)
    : CAnalyzerLink(std::move(library), prompter, clock, nullptr, &ring) {}

CAnalyzerLink::CAnalyzerLink(std::shared_ptr<D2xxLibrary> library, platform::Prompter& prompter,
                             platform::Clock& clock, std::unique_ptr<RxRing> own, RxRing* lent)
    : library_(std::move(library)),
      prompter_(&prompter),
      clock_(clock),
      ownRing_(std::move(own)),
      ring_(lent ? *lent : *ownRing_),
      chunk_(kRxChunkSize),
      frame_(new uint8_t[kReplyBufferSize]()),
      text_(std::make_unique<CTextCommandSet>(*this)),
      framed_(std::make_unique<CFramedCommandSet>(*this)) {}

CAnalyzerLink::CAnalyzerLink(LibraryChoice choice, platform::Prompter& prompter,
                             platform::Clock& clock)
    : CAnalyzerLink(D2xxLibrary::None(), prompter, clock) {
  choice_ = std::move(choice);
}

CAnalyzerLink::CAnalyzerLink(LibraryChoice choice, platform::Prompter& prompter,
                             platform::Clock& clock, RxRing& ring)
    : CAnalyzerLink(D2xxLibrary::None(), prompter, clock, ring) {
  choice_ = std::move(choice);
}

CAnalyzerLink::~CAnalyzerLink() {
  if (open_) Close();
}

void CAnalyzerLink::ReportInvalid(const char* shownName) {
  prompter_->Message(std::string(shownName) + " is not valid!", kAppCaption, platform::Icon::Error);
}

CommandSet& CAnalyzerLink::CommandsFor(int32_t model) {
  if (model == settings::kModel10A) return *text_;
  return *framed_;
}

void CAnalyzerLink::ResetFrame() {
  framePosition = 0;
  text_->ResetReply();
  framed_->ResetReply();
}

void CAnalyzerLink::ReportOpenFailure() {
  if (openFailure_ == OpenFailure::kNoLibrary) return;
  prompter_->Message(openFailure_ == OpenFailure::kNoPermission ? kMsgNoPermission : kMsgNoAnalyzer,
                    platform::kCaptionConfirm, platform::Icon::Warning);
}

void CAnalyzerLink::ChooseLibraries(std::vector<std::string> candidates) {
  std::lock_guard lock(handedMutex_);
  handed_ = std::move(candidates);
}

std::optional<std::vector<std::string>> CAnalyzerLink::ChosenLibraries() const {
  std::lock_guard lock(handedMutex_);
  return handed_;
}

void CAnalyzerLink::FollowLibraryChoice() {
  if (!choice_) return;
  std::vector<std::string> candidates = ChosenLibraries().value_or(std::vector<std::string>());
  if (!ChosenLibraries()) candidates = choice_();
  if (library_->Loaded() && candidates == chosen_) return;
  // Released first: two libraries are never loaded at once.
  library_ = D2xxLibrary::None();
  library_ = D2xxLibrary::LoadFirst(candidates, *prompter_);
  chosen_ = std::move(candidates);
}

bool CAnalyzerLink::Open() {
  if (open_) Close();
  ring_.Reset();
  description_ = kDeviceDescription;
  FollowLibraryChoice();
  // A library that could not be loaded has been reported by the loader.
  if (!library_->Loaded()) {
    openFailure_ = OpenFailure::kNoLibrary;
    return false;
  }
  const D2xxApi& api = Api();
  openFailure_ = OpenFailure::kNoDevice;
  if (!Usable(api.openEx, "FT_OpenEx")) return false;
  FtHandle handle = nullptr;
  const FtStatus status = api.openEx(description_.data(), kFtOpenByDescription, &handle);
  if (status != kFtOk) {
    if (status == kFtAccessDenied) openFailure_ = OpenFailure::kNoPermission;
    return false;
  }
  openFailure_ = OpenFailure::kNone;
  handle_ = handle;
  // The statuses of the set-up calls are not needed: a device that does not
  // take them shows itself through missing replies.
  if (Usable(api.resetDevice, "FT_ResetDevice"))
    api.resetDevice(handle_);
  if (Usable(api.setTimeouts, "FT_SetTimeouts"))
    api.setTimeouts(handle_, kDriverTimeoutMs, kDriverTimeoutMs);
  if (Usable(api.purge, "FT_Purge")) api.purge(handle_, kFtPurgeRx);
  if (api.setTimeouts != nullptr) api.setTimeouts(handle_, kDriverTimeoutMs, kDriverTimeoutMs);
  if (Usable(api.setLatencyTimer, "FT_SetLatencyTimer"))
    api.setLatencyTimer(handle_, kLatencyMs);
  if (Usable(api.setUsbParameters, "FT_SetUSBParameters"))
    api.setUsbParameters(handle_, kUsbInSize, kUsbOutSize);
  open_ = true;
  DrainInput();
  StartReader();
  return true;
}

void CAnalyzerLink::StartReader() {
  // The reader's entry points are checked here, on this thread, so that a
  // missing one is reported once instead of on every pass of the reader.
  Usable(Api().read, "FT_Read");
  Usable(Api().getQueueStatus, "FT_GetQueueStatus");
  stop_.store(false, std::memory_order_release);
  reader_ = std::thread([this] { ReaderLoop(); });
}

void CAnalyzerLink::StopReader() {
  stop_.store(true, std::memory_order_release);
  if (reader_.joinable()) reader_.join();
}

void CAnalyzerLink::ReaderLoop() {
  RaiseReaderPriority();
  const D2xxApi& api = Api();
  uint8_t* chunk = chunk_.data();
  while (!stop_.load(std::memory_order_acquire)) {
    FtDword got = 0;
    FtStatus status = kFtOtherError;
    const int mode = readMode_.load(std::memory_order_relaxed);
    if (mode == kReadFixed && api.read != nullptr) {
      status = api.read(handle_, chunk, kFixedReadSize, &got);
    } else if (mode == kReadQueued && api.read != nullptr && api.getQueueStatus != nullptr) {
      FtDword queued = 0;
      api.getQueueStatus(handle_, &queued);
      if (queued != 0) {
        const FtDword n = std::min<FtDword>(queued, kRxChunkSize);
        status = api.read(handle_, chunk, n, &got);
      } else {
        // Nothing queued: give the processor away briefly instead of asking
        // the driver again at once.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
    }
    if (status == kFtOk && got != 0) {
      ring_.Push(chunk, std::min<FtDword>(got, kRxChunkSize));
    } else if (status != kFtOk) {
      // A failing device (unplugged, or an entry point missing) is retried
      // without burning a processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void CAnalyzerLink::Close() {
  StopReader();
  const D2xxApi& api = Api();
  if (handle_ != nullptr) {
    if (Usable(api.resetDevice, "FT_ResetDevice"))
      api.resetDevice(handle_);
    if (Usable(api.close, "FT_Close")) api.close(handle_);
    handle_ = nullptr;
  }
  open_ = false;
}

void CAnalyzerLink::DrainInput() {
  const D2xxApi& api = Api();
  if (open_ && Usable(api.read, "FT_Read")) {
    for (int i = 0; i < kDrainReads; ++i) {
      FtDword got = 0;
      api.read(handle_, chunk_.data(), kDrainReadSize, &got);
      if (got == 0) break;
    }
  }
  // The indices may only be reset while no reader runs; otherwise the unread
  // bytes are dropped from the consumer side.
  if (reader_.joinable())
    ring_.Discard();
  else
    ring_.Reset();
}

void CAnalyzerLink::WriteBytes(const uint8_t* data, size_t length) {
  writeStart_ = clock_.NowMs();
  writeBudget_ = kWriteBudgetMs;
  if (length == 0) return;
  // Without an open device there is nobody to write to; the reply wait then
  // fails at once instead of spending the budget.
  if (!open_) return;
  const D2xxApi& api = Api();
  if (!Usable(api.write, "FT_Write")) return;
  size_t remaining = length;
  const uint8_t* p = data;
  for (;;) {
    FtDword written = 0;
    const FtDword ask = static_cast<FtDword>(std::min<size_t>(remaining, 0xFFFFFFFFu));
    api.write(handle_, const_cast<uint8_t*>(p), ask, &written);
    written = std::min<FtDword>(written, ask);
    p += written;
    remaining -= written;
    const uint32_t elapsed = ElapsedSince(writeStart_, clock_.NowMs());
    if (elapsed > writeBudget_ || remaining == 0) break;
    if (written == 0) clock_.SleepMs(1);
  }
}

void CAnalyzerLink::WriteText(std::string_view text) {
  WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool CAnalyzerLink::IsDeviceAttached() {
  if (handle_ == nullptr) FollowLibraryChoice();
  // Without a library there is nothing to list; the loader has said so.
  if (!library_->Loaded()) return false;
  const D2xxApi& api = Api();
  // Listing needs the device closed. A running reader is stopped first so
  // that no read is in flight on the handle being closed; the next command
  // opens the link again.
  if (reader_.joinable()) {
    Close();
  } else if (handle_ != nullptr && Usable(api.close, "FT_Close")) {
    api.close(handle_);
    handle_ = nullptr;
  }
  description_ = kDeviceDescription;
  auto debug = [this](const std::string& line) {
    if (debugOutput) debugOutput(line);
  };
  if (!Usable(api.listDevices, "FT_ListDevices")) return false;
  FtDword count = 0;
  if (api.listDevices(&count, nullptr, kFtListNumberOnly) != kFtOk) {
    debug("FT_ListDevices failed\r\n");
    return false;
  }
  debug(std::to_string(count) + " device(s) attached:\r\n");
  if (count == 0) return false;
  const auto names = ListDescriptions();
  if (!names) return false;
  bool found = false;
  for (const std::string& name : *names) {
    debug(name + "\r\n");
    if (description_ == name) found = true;
  }
  return found;
}

std::optional<std::vector<std::string>> CAnalyzerLink::ListDescriptions() {
  const D2xxApi& api = Api();
  if (api.listDevices == nullptr) return std::nullopt;
  FtDword count = 0;
  if (api.listDevices(&count, nullptr, kFtListNumberOnly) != kFtOk) return std::nullopt;
  const size_t n = std::min<size_t>(count, kMaxListedDevices);
  std::vector<std::string> out;
  if (n == 0) return out;
  std::vector<std::array<char, kDescriptionBufferSize>> names(n);
  std::vector<char*> list(n + 1, nullptr);
  for (size_t i = 0; i < n; ++i) {
    names[i].fill('\0');
    list[i] = names[i].data();
  }
  FtDword listed = static_cast<FtDword>(n);
  if (api.listDevices(list.data(), &listed, kFtListAll | kFtOpenByDescription) != kFtOk) {
    if (debugOutput) debugOutput("ListDevices failed\r\n");
    return std::nullopt;
  }
  for (size_t i = 0; i < std::min<size_t>(listed, n); ++i) {
    names[i].back() = '\0';
    out.emplace_back(names[i].data());
  }
  return out;
}

void CAnalyzerLink::PulseCbusLine() {
  platform::BusyScope busy(*prompter_);
  const D2xxApi& api = Api();
  if (!Usable(api.setBitMode, "FT_SetSetBitMode")) return;
  // CBUS bit-bang: CBUS1 an output driven high, the other CBUS pins inputs.
  api.setBitMode(handle_, 0x22, kFtBitModeCbusBitbang);
  clock_.SleepMs(200);
  api.setBitMode(handle_, 0x00, kFtBitModeReset);
  clock_.SleepMs(200);
}

}  // namespace lmr::link
