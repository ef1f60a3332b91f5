#include "catalogue/crunothreadheap.h"

#include <cstdlib>

namespace {

constexpr std::size_t kHeapStep = std::size_t{120} << 10;

}  // namespace

void RUNOGrowThreadHeap(std::size_t bytes) {
  // The blocks are chained through their first bytes, newest first; the volatile store keeps
  // the compiler, which may drop an allocation that is never used, from dropping these.
  void* newest = nullptr;
  for (std::size_t taken = 0; taken < bytes; taken += kHeapStep) {
    void* block = std::malloc(kHeapStep);
    if (!block) break;
    *static_cast<void* volatile*>(block) = newest;
    newest = block;
  }
  // The last block taken lies next to the top of the heap: given back first, each one merges
  // into the top.
  while (newest) {
    void* next = *static_cast<void* volatile*>(newest);
    std::free(newest);
    newest = next;
  }
}
