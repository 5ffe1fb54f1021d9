// Fixed byte layouts described once and visited in both directions: a writer
// and a reader answer the same calls, so one function per layout says where
// each field lies and storing and loading both follow it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lmr::platform {

// Thrown by a reader asked for a field beyond the bytes it holds.
struct LayoutTruncated {};

// Stores fields into a block in byte order `E`; a field keeps its low bytes.
template <std::endian E>
class LayoutWriter {
public:
  static constexpr bool kReads = false;
  explicit LayoutWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  void U8(size_t at, const T& v) { Put(at, 1, static_cast<uint32_t>(v)); }
  template <class T>
  void U16(size_t at, const T& v) { Put(at, 2, static_cast<uint32_t>(v)); }
  template <class T>
  void U32(size_t at, const T& v) { Put(at, 4, static_cast<uint32_t>(v)); }
  // Signed fields are stored as their low bytes too.
  template <class T>
  void S8(size_t at, const T& v) { U8(at, v); }
  template <class T>
  void S16(size_t at, const T& v) { U16(at, v); }
  template <size_t N>
  void Bytes(size_t at, const std::array<uint8_t, N>& a) {
    std::copy(a.begin(), a.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // A byte that only the other side writes: the block keeps what it held.
  template <class T>
  void Incoming8(size_t, const T&) {}

private:
  void Put(size_t at, int width, uint32_t v) {
    for (int i = 0; i < width; ++i) {
      const int shift = E == std::endian::big ? 8 * (width - 1 - i) : 8 * i;
      bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> shift);
    }
  }
  std::span<uint8_t> bytes_;
};

// Loads fields from a block in byte order `E`: unsigned fields zero-extend,
// signed ones sign-extend. A field beyond the bytes held throws
// LayoutTruncated, leaving the fields loaded before it.
template <std::endian E>
class LayoutReader {
public:
  static constexpr bool kReads = true;
  explicit LayoutReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  void U8(size_t at, T& f) const { f = static_cast<T>(Get(at, 1)); }
  template <class T>
  void U16(size_t at, T& f) const { f = static_cast<T>(Get(at, 2)); }
  template <class T>
  void U32(size_t at, T& f) const { f = static_cast<T>(Get(at, 4)); }
  template <class T>
  void S8(size_t at, T& f) const { f = static_cast<T>(static_cast<int8_t>(Get(at, 1))); }
  template <class T>
  void S16(size_t at, T& f) const { f = static_cast<T>(static_cast<int16_t>(Get(at, 2))); }
  template <size_t N>
  void Bytes(size_t at, std::array<uint8_t, N>& a) const {
    Need(at, N);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), N, a.begin());
  }
  template <class T>
  void Incoming8(size_t at, T& f) const { U8(at, f); }

  // The unsigned value of `width` bytes at `at`.
  uint32_t Get(size_t at, int width) const {
    Need(at, static_cast<size_t>(width));
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
      const int shift = E == std::endian::big ? 8 * (width - 1 - i) : 8 * i;
      v |= uint32_t{bytes_[at + static_cast<size_t>(i)]} << shift;
    }
    return v;
  }
  void Need(size_t at, size_t n) const {
    if (at + n > bytes_.size()) throw LayoutTruncated{};
  }

private:
  std::span<const uint8_t> bytes_;
};

}  // namespace lmr::platform
