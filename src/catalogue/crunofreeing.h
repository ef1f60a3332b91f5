#pragma once

#include <cstdint>
#include <memory>

class CRUNOArtist;

// Frees catalogues that are let go (File New, an open over an open catalogue) on a thread of
// its own, so that the one letting go does not wait: freeing a million discs takes longer
// than reading them. One thread serves the process; it starts with the first hand-over, and
// whatever it was handed is freed before the program's static objects go (it is joined
// then), so leak checkers at exit find nothing. Where no thread can be started, the records
// are freed at once by the caller.
class CRUNOFreeing final {
 public:
  // Takes `records` (nothing for none) and frees it soon.
  static void Later(std::unique_ptr<CRUNOArtist> records);
  // Returns once everything handed over so far is freed.
  static void Wait();
  // How many catalogues were handed over and are freed by now.
  static std::uint64_t Freed();
};
