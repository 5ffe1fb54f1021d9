// The receive ring's producer side and the process-wide instance.
#include "link/RxRing.h"

#include <algorithm>
#include <cstring>

namespace lmr::link {

// The buffer is left uninitialised; only bytes between the read and write indices are ever read.
RxRing::RxRing() : buffer_(new uint8_t[kRxRingSize]) {}

RxRing::~RxRing() { delete[] buffer_; }

uint32_t RxRing::Available() const {
  uint32_t w = write_.load(std::memory_order_acquire);
  uint32_t r = read_.load(std::memory_order_relaxed);
  // On wrap, r = 399990 and w = 10 give 400000 - 399990 + 10 = 20 unread bytes.
  return w >= r ? w - r : kRxRingSize - r + w;
}

uint32_t RxRing::Push(const uint8_t* data, uint32_t n) {
  if (n == 0) return 0;
  uint32_t w = write_.load(std::memory_order_relaxed);
  uint32_t r = read_.load(std::memory_order_acquire);
  uint32_t used = w >= r ? w - r : kRxRingSize - r + w;
  // One slot always stays empty, so a full ring never has equal indices, which would read as
  // empty.
  uint32_t room = kRxRingSize - 1 - used;
  uint32_t take = std::min(n, room);
  // At most two runs: up to the end of the buffer, then from position 0.
  uint32_t first = std::min(take, kRxRingSize - w);
  std::memcpy(buffer_ + w, data, first);
  std::memcpy(buffer_, data + first, take - first);
  uint32_t next = w + take;
  if (next >= kRxRingSize) next -= kRxRingSize;
  write_.store(next, std::memory_order_release);
  stored_.fetch_add(take, std::memory_order_release);
  if (take < n) dropped_.fetch_add(n - take, std::memory_order_release);
  return take;
}

// Dropped and Stored are not reset.
void RxRing::Reset() {
  write_.store(0, std::memory_order_release);
  read_.store(0, std::memory_order_release);
}

void RxRing::SetIndicesForTest(uint32_t read, uint32_t write) {
  write_.store(write % kRxRingSize, std::memory_order_release);
  read_.store(read % kRxRingSize, std::memory_order_release);
}

}  // namespace lmr::link
