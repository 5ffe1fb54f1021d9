// Decoding a capture away from the window: a worker thread decodes the
// records and then builds the time checkpoints of the message times, handing
// the messages over in batches that the window thread takes when it likes,
// so that it never waits for the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/TimeIndex.h"
#include "decode/Decoder.h"
#include "decode/Message.h"

namespace lmr::decode {

class MessageJob {
 public:
  // What the worker is doing.
  enum class Phase { kDecoding, kTiming, kDone, kStopped };

  // The records from `info.first` to `info.last` must not change while the
  // job runs: the owner of the capture stops it (Stop) before writing.
  MessageJob(const capture::CaptureInfo& info, const DecodeSettings& settings);
  // Stops the worker and waits for it.
  ~MessageJob();
  MessageJob(const MessageJob&) = delete;
  MessageJob& operator=(const MessageJob&) = delete;

  void Start();
  // Asks the worker to end and waits until it has: at most one chunk of
  // records (kChunk) or one time checkpoint's walk.
  void Stop();

  // Moves the messages decoded since the last call to the end of `out`.
  void Take(std::vector<Message>& out);
  Phase phase() const { return phase_.load(std::memory_order_acquire); }
  // Records read so far by the phase that runs, of `total()`.
  int64_t done() const;
  int64_t total() const { return total_; }
  // Once the phase is kDone: the capture's time checkpoints (null when
  // taken already).
  std::unique_ptr<capture::TimeIndex> TakeTimes();

  // Records decoded between two looks at the stop request and two batches.
  static constexpr int64_t kChunk = int64_t{1} << 16;

 private:
  void Run();

  const capture::CaptureInfo& info_;
  const DecodeSettings settings_;
  const int64_t total_;
  std::atomic<Phase> phase_{Phase::kDecoding};
  std::atomic<int64_t> done_{0};
  std::atomic<bool> stop_{false};
  capture::TimeIndex::Control timeControl_;
  std::mutex mutex_;
  std::vector<Message> pending_;  // guarded by mutex_
  std::unique_ptr<capture::TimeIndex> times_;
  std::thread thread_;
};

}  // namespace lmr::decode
