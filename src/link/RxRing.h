// The receive ring: everything the instrument sends is copied here by the USB
// reader thread and taken out by the reply framing on the user-interface
// thread. One producer, one consumer, no lock: each index is written by one
// side only and published with release/acquire ordering.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lmr::link {

inline constexpr uint32_t kRxRingSize = 400000;
// Staging buffer of one driver read.
inline constexpr uint32_t kRxChunkSize = 16896;

class RxRing {
public:
  RxRing();
  ~RxRing();
  RxRing(const RxRing&) = delete;
  RxRing& operator=(const RxRing&) = delete;

  // The index after `i`: wraps from the last position to 0.
  static uint32_t Next(uint32_t i) { return i >= kRxRingSize - 1 ? 0 : i + 1; }

  // Producer side. Copies as many of the `n` bytes as fit (the ring holds at
  // most kRxRingSize - 1 unread bytes); the rest is lost and counted, never
  // written over unread bytes. Returns the bytes stored.
  uint32_t Push(const uint8_t* data, uint32_t n);

  // Consumer side.
  bool Empty() const {
    return read_.load(std::memory_order_relaxed) == write_.load(std::memory_order_acquire);
  }
  uint32_t Available() const;
  // Takes one byte; false when the ring is empty.
  bool Pop(uint8_t& byte) {
    uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    byte = buffer_[r];
    read_.store(Next(r), std::memory_order_release);
    return true;
  }
  // Discards every unread byte; safe while the producer runs.
  void Discard() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

  // Both indices to 0: only while no producer runs.
  void Reset();

  uint32_t ReadIndex() const { return read_.load(std::memory_order_acquire); }
  uint32_t WriteIndex() const { return write_.load(std::memory_order_acquire); }
  // Places both indices (tests of the wrap); only while no producer runs.
  void SetIndicesForTest(uint32_t read, uint32_t write);

  // Bytes lost because the ring was full, and bytes ever stored (diagnostics).
  uint64_t Dropped() const { return dropped_.load(std::memory_order_acquire); }
  uint64_t Stored() const { return stored_.load(std::memory_order_acquire); }

private:
  uint8_t* buffer_;
  std::atomic<uint32_t> write_{0};
  std::atomic<uint32_t> read_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> stored_{0};
};

}  // namespace lmr::link
