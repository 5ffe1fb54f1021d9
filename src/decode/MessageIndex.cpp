// Appending to the block-wise message index.
#include "decode/MessageIndex.h"

#include <algorithm>
#include <cstring>

namespace lmr::decode {

void MessageIndex::Append(std::span<const Message> messages) {
  while (!messages.empty()) {
    const size_t block = static_cast<size_t>(size_ >> kBlockShift);
    if (block == blocks_.size()) {
      // Raw storage: every slot is written before it is read.
      blocks_.emplace_back(static_cast<Message*>(::operator new(kBlockSize * sizeof(Message))));
    }
    const int64_t at = size_ & (kBlockSize - 1);
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(kBlockSize - at, static_cast<int64_t>(messages.size())));
    std::memcpy(blocks_[block].get() + at, messages.data(), n * sizeof(Message));
    size_ += static_cast<int64_t>(n);
    messages = messages.subspan(n);
  }
}

}  // namespace lmr::decode
