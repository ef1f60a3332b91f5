#pragma once

#include <cstddef>

// glibc grows the heap of a thread's own arena by just what each allocation needs, a page
// at a time, and every step is an mprotect that holds up the page faults of all the other
// threads. A worker about to make many records therefore grows its heap ahead of them: it
// takes blocks small enough to come from the heap (below malloc's mapping threshold) until
// they add up to `bytes`, and gives them back. The heap keeps the permission for the pages it
// was granted (a trim gives their memory back, not the permission), so the records that follow
// are placed without a system call; a heap that is full goes on in a new one, grown the same
// way. Only the calling thread's arena is touched: malloc's settings for the process stay as
// they are.
void RUNOGrowThreadHeap(std::size_t bytes);
