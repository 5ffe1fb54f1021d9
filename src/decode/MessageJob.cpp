// The message decoding worker.
#include "decode/MessageJob.h"

#include <algorithm>

namespace lmr::decode {

// An empty capture gives total_ 0, so Run skips the decoding loop and goes straight to Finish and
// the timing.
MessageJob::MessageJob(const capture::CaptureInfo& info, const DecodeSettings& settings)
    : info_(info),
      settings_(settings),
      total_(info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last)) {}

// The worker thread reads this object's members, so it must be joined before they are destroyed.
MessageJob::~MessageJob() { Stop(); }

int64_t MessageJob::done() const {
  // In kTiming the count is the time index's walk counter, not the decoded records, so progress
  // starts again from its own count.
  return phase() == Phase::kTiming ? timeControl_.walked.load(std::memory_order_relaxed)
                                   : done_.load(std::memory_order_relaxed);
}

void MessageJob::Start() {
  // A second call while the thread exists does nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void MessageJob::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  // Both flags are set: stop_ ends decoding between chunks, and timeControl_.stop ends the time
  // walk inside Build.
  timeControl_.stop.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void MessageJob::Take(std::vector<Message>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

std::unique_ptr<capture::TimeIndex> MessageJob::TakeTimes() {
  // times_ is assigned before the release store of kDone, so the acquire in phase() makes it
  // visible here; a second call gets null.
  if (phase() != Phase::kDone) return nullptr;
  return std::move(times_);
}

void MessageJob::Run() {
  std::unique_ptr<Decoder> decoder = MakeDecoder(settings_);
  std::vector<Message> batch;
  batch.reserve(static_cast<size_t>(kChunk / 8));
  auto handOver = [&] {
    if (batch.empty()) return;
    std::lock_guard lock(mutex_);
    pending_.insert(pending_.end(), batch.begin(), batch.end());
    batch.clear();
  };
  int32_t at = info_.first;
  for (int64_t done = 0; done < total_;) {
    if (stop_.load(std::memory_order_relaxed)) {
      phase_.store(Phase::kStopped, std::memory_order_release);
      return;
    }
    const int64_t n = std::min(kChunk, total_ - done);
    decoder->Feed(info_, at, n, batch);
    done += n;
    // Record indices wrap at the ring's capacity.
    at = static_cast<int32_t>((at + n) % capture::kCaptureCapacity);
    handOver();
    done_.store(done, std::memory_order_relaxed);
  }
  // Finish may add messages to batch, so a last handover follows it.
  decoder->Finish(batch);
  handOver();

  // The times come second: the rows are useful before them.
  phase_.store(Phase::kTiming, std::memory_order_release);
  auto times = std::make_unique<capture::TimeIndex>();
  // Build returns false when asked to stop; times_ then stays null.
  if (!times->Build(info_, &timeControl_)) {
    phase_.store(Phase::kStopped, std::memory_order_release);
    return;
  }
  times_ = std::move(times);
  phase_.store(Phase::kDone, std::memory_order_release);
}

}  // namespace lmr::decode
