// The retrieval beside a save: it goes on while the two results fit, and a
// save that fails frees a retrieval that waits on it as one that succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "fmtexport/result_memory.h"

namespace kova::fmtexport {
namespace {

Table rows_of_text(std::size_t rows) {
  Table t;
  t.columns = {Column{"name"}};
  for (std::size_t r = 0; r < rows; ++r) t.rows.push_back({Value(std::string(40, 'x'))});
  return t;
}

TEST(ResultMemory, TheNextTableWaitsPastTheBoundUntilTheSaveEndsEvenWhenItFails) {
  ResultMemory memory(0);  // no least allowance: the largest result and an eighth of it
  const Table saved = rows_of_text(20000), small = rows_of_text(100), as_large = rows_of_text(20000);
  memory.saving(saved.rows.memory_bytes());
  memory.make_room(small);  // fits: returns with the save still in flight

  std::atomic<bool> ended{false};
  auto failing_save = std::async(std::launch::async, [&] {
    const ResultMemory::Release release(memory);
    ended = true;
    throw std::runtime_error("No space left on device");
  });
  memory.make_room(as_large);  // past the bound: back only once the save is over
  EXPECT_TRUE(ended);
  EXPECT_THROW(failing_save.get(), std::runtime_error);

  // Beside a smaller save, a table as large as the largest so far fits.
  memory.saving(small.rows.memory_bytes());
  memory.make_room(as_large);
  memory.saved();
}

}  // namespace
}  // namespace kova::fmtexport
