// Raw growable memory and the pool of spare buffers, every allocation checked.
#include "runtime/data/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace kova {

ByteBuffer::ByteBuffer(const ByteBuffer& other) {
  if (!other.size_) return;
  data_ = static_cast<unsigned char*>(std::malloc(other.size_));
  if (!data_) throw std::bad_alloc();
  std::memcpy(data_, other.data_, other.size_);
  size_ = capacity_ = other.size_;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::grow(std::size_t needed, SpareBuffers* spares) {
  // Doubling keeps appends linear; small buffers start at a size malloc
  // serves without waste.
  std::size_t target = std::max({needed, capacity_ * 2, std::size_t{64}});
  ByteBuffer spare;
  if (spares && spares->take(target, spare)) {
    if (size_) std::memcpy(spare.data_, data_, size_);
    spare.size_ = size_;
    swap(spare);
    spares->give(std::move(spare));
    return;
  }
  void* p = std::realloc(data_, target);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(p);
  capacity_ = target;
}

void ByteBuffer::resize_zeroed(std::size_t n, SpareBuffers* spares) {
  if (n <= size_) return;
  reserve_more(n - size_, spares);
  std::memset(data_ + size_, 0, n - size_);
  size_ = n;
}

void SpareBuffers::give(ByteBuffer&& buffer) {
  if (!buffer.capacity()) return;
  buffer.clear();
  auto at = std::lower_bound(spares_.begin(), spares_.end(), buffer.capacity(),
                             [](const ByteBuffer& b, std::size_t n) { return b.capacity() < n; });
  spares_.insert(at, std::move(buffer));
}

bool SpareBuffers::take(std::size_t n, ByteBuffer& into) {
  auto at = std::lower_bound(spares_.begin(), spares_.end(), n,
                             [](const ByteBuffer& b, std::size_t k) { return b.capacity() < k; });
  constexpr std::size_t kLargest = 4;
  if (at == spares_.end() || at->capacity() / kLargest > n) return false;
  into = std::move(*at);
  spares_.erase(at);
  return true;
}

std::size_t SpareBuffers::bytes() const {
  std::size_t n = 0;
  for (const auto& b : spares_) n += b.capacity();
  return n;
}

}  // namespace kova
