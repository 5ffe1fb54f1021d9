// The message index of a capture: every decoded message in number order, in
// fixed blocks so that growing never moves what is already stored.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decode/Message.h"

namespace lmr::decode {

class MessageIndex {
 public:
  static constexpr int kBlockShift = 16;
  static constexpr int64_t kBlockSize = int64_t{1} << kBlockShift;  // 1 MiB of messages

  void Append(std::span<const Message> messages);
  int64_t Size() const { return size_; }
  const Message& operator[](int64_t number) const {
    return blocks_[static_cast<size_t>(number >> kBlockShift)].get()[number & (kBlockSize - 1)];
  }
  // Empties the index; the blocks stay for the next pass.
  void Clear() { size_ = 0; }

 private:
  struct Free {
    void operator()(Message* p) const { ::operator delete(p); }
  };
  std::vector<std::unique_ptr<Message, Free>> blocks_;
  int64_t size_ = 0;
};

}  // namespace lmr::decode
