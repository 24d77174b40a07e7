#pragma once
// Raw growable memory for the result store's columns, and the pool of
// buffers a cleared store keeps for its next fill.
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace kova {

class SpareBuffers;

// Bytes of trivially copyable data. It grows by realloc, so that a large
// block is moved by remapping its pages instead of copied beside itself.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer& other);
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer other) noexcept {
    swap(other);
    return *this;
  }
  ~ByteBuffer();

  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Room for `more` bytes past the end; a buffer of the pool takes the place
  // of this one when it is large enough.
  void reserve_more(std::size_t more, SpareBuffers* spares) {
    if (capacity_ - size_ < more) grow(size_ + more, spares);
  }
  // The end moved by n bytes, which reserve_more made room for.
  void advance(std::size_t n) { size_ += n; }
  void append(const void* p, std::size_t n, SpareBuffers* spares) {
    reserve_more(n, spares);
    if (n) std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  // Grows to n bytes, the new ones zero.
  void resize_zeroed(std::size_t n, SpareBuffers* spares);
  void clear() { size_ = 0; }
  // Inline: the pool's sorted vector moves its buffers by swapping them.
  void swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void grow(std::size_t needed, SpareBuffers* spares);

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Buffers of a cleared store, emptied, by capacity: a column that outgrows
// its buffer takes the smallest one that holds what it needs, so the pages
// of the last result are written again instead of mapped anew.
class SpareBuffers {
 public:
  // A copy of a store starts with no spares of its own.
  SpareBuffers() = default;
  SpareBuffers(const SpareBuffers&) {}
  SpareBuffers& operator=(const SpareBuffers&) { return *this; }
  SpareBuffers(SpareBuffers&&) = default;
  SpareBuffers& operator=(SpareBuffers&&) = default;

  void give(ByteBuffer&& buffer);
  // The smallest spare of at least n bytes, or false; none much larger, which
  // a column that stays small would keep from the one that needs it.
  bool take(std::size_t n, ByteBuffer& into);
  void release() { spares_.clear(); }
  std::size_t bytes() const;

 private:
  std::vector<ByteBuffer> spares_;  // ascending capacity
};

}  // namespace kova
