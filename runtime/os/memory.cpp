// Freed memory handed back to the system.
#include "runtime/os/os.h"

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(_WIN32)
#include <malloc.h>
#endif

namespace kova::os {

// glibc keeps freed blocks below its mapping threshold (which rises as
// large blocks are freed) in its heap, and gives back only the heap's top;
// malloc_trim hands back every free page, wherever it lies. The C runtime
// of Windows does the same for its heap with _heapmin.
void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#elif defined(_WIN32)
  _heapmin();
#endif
}

}  // namespace kova::os
