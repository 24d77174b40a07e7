#pragma once
// The memory of the two results an export run holds at once: the table its
// second thread saves and the next one the session retrieves meanwhile. The
// retrieval waits when the two together would take more than a bound, and
// goes on as the save frees its rows.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "runtime/data/table.h"

namespace kova::fmtexport {

class ResultMemory {
 public:
  // Two results together may hold this much beside the largest the run has
  // held (or an eighth of it, when that is more): a run's peak is that of
  // its largest result alone, writer included, and this little more, at any
  // size of district; the writer that needs the most beside its rows (Excel
  // 97-2003, about a third of them) stays within twice the largest file and
  // 32 MiB. While a table is saved, the next one mostly needs no more: the
  // save of a table is over well before a table of its size is retrieved.
  static constexpr std::size_t kLeastAllowance = std::size_t{16} << 20;

  explicit ResultMemory(std::size_t least_allowance = kLeastAllowance) : least_allowance_(least_allowance) {}

  // On the run's thread: a table of this many bytes is handed to the save.
  void saving(std::size_t bytes);
  // Once the saved table's rows are freed, whether the save succeeded or
  // not: their pages go back to the system, and a waiting retrieval goes on.
  void saved();
  // On the run's thread, after each batch of the table being retrieved:
  // waits while the table being saved and this one together pass the bound.
  void make_room(const Table& retrieving);

  // Frees the account when the save that holds it ends, however it ends;
  // made on the saving thread after the rows it frees, so that it goes last.
  class Release {
   public:
    explicit Release(ResultMemory& memory) : memory_(memory) {}
    ~Release() { memory_.saved(); }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

   private:
    ResultMemory& memory_;
  };

 private:
  std::size_t bound() const;

  const std::size_t least_allowance_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t saving_ = 0;   // the bytes of the table being saved; 0 when none is
  std::size_t largest_ = 0;  // the largest table handed to a save so far
};

}  // namespace kova::fmtexport
