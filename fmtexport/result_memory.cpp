// The bound on the two results of an export run, and the wait for it.
#include "fmtexport/result_memory.h"

#include <algorithm>

#include "runtime/os/os.h"

namespace kova::fmtexport {

void ResultMemory::saving(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  saving_ = bytes;
  largest_ = std::max(largest_, bytes);
}

void ResultMemory::saved() {
  std::size_t freed = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    freed = saving_;
  }
  // A small table's blocks are taken again by the next one's rows; handing
  // them back would only have the next table fault them in anew.
  if (freed >= least_allowance_) os::return_free_memory();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    saving_ = 0;
  }
  freed_.notify_all();
}

std::size_t ResultMemory::bound() const { return largest_ + std::max(least_allowance_, largest_ / 8); }

void ResultMemory::make_room(const Table& retrieving) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!saving_) return;
  // Counted by capacity: what the store has mapped, which its next rows fill.
  const std::size_t bytes = retrieving.rows.memory_bytes();
  freed_.wait(lock, [&] { return !saving_ || saving_ + bytes <= bound(); });
}

}  // namespace kova::fmtexport
